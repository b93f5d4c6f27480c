# The cloud-center object and the join tool's flows, then the two
# deliverables: the plug-in (entry.cpp only) and the program (main.cpp only).
target_sources(cloud_center PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/CCloudCenter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CCloudCenterImpl.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CObjRegCloudCenter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/join.cpp)
# The object's files use the framework (libbase_linux), which the plug-in
# links; the join tool has no framework and never pulls them in.

agent_plugin(NAME cloud_center SOURCES ${CMAKE_CURRENT_LIST_DIR}/entry.cpp LIBS cloud_center)

add_executable(cloud_join ${CMAKE_CURRENT_LIST_DIR}/main.cpp)
target_link_libraries(cloud_join PRIVATE agent_settings cloud_center)
agent_gbk_texts(cloud_join)
install(TARGETS cloud_join RUNTIME DESTINATION bin)
