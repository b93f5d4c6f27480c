# ---- agentctl logs benchmark (bench_console) ----
add_executable(bench_console
  ${CMAKE_CURRENT_LIST_DIR}/bench_console.cpp
  ${PROJECT_SOURCE_DIR}/test_support/TempDir.cpp)
target_link_libraries(bench_console PRIVATE agent_settings console_core host_objects)
# ---- end of bench_console ----
