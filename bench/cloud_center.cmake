# ---- cloud center: the join tool beside curl, a 20 MiB upload ----
# (bench_cloud_join, bench_cloud_upload). Both run the scripted test center
# of the test helpers, so they need those too.
if(TARGET cloud_join AND TARGET test_support)
  add_executable(bench_cloud_join ${CMAKE_CURRENT_LIST_DIR}/bench_cloud_join.cpp)
  target_link_libraries(bench_cloud_join PRIVATE agent_settings test_support)
  add_dependencies(bench_cloud_join cloud_join)

  add_executable(bench_cloud_upload ${CMAKE_CURRENT_LIST_DIR}/bench_cloud_upload.cpp)
  target_link_libraries(bench_cloud_upload PRIVATE agent_settings test_support cloud_center)
endif()
# ---- end of bench_cloud_center ----
