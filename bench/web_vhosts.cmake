# ---- agentctl web vhosts apache end to end (bench_web_vhosts): agent_host
# with the web server manager plug-in in namespaces of its own, beside
# apache2ctl -S and apache2 -S on trees of 1,000 and 10,000 hosts. Needs the
# Apache programs at run time, and the test helpers.
if(TARGET web_server_manager_linux AND TARGET test_support AND TARGET host_objects)
  add_executable(bench_web_vhosts ${CMAKE_CURRENT_LIST_DIR}/bench_web_vhosts.cpp
                                  ${CMAKE_CURRENT_LIST_DIR}/ApacheTree.cpp)
  target_link_libraries(bench_web_vhosts PRIVATE agent_settings test_support host_objects
                        base_linux)
  target_compile_definitions(bench_web_vhosts PRIVATE AGENT_DIST_DIR="${PROJECT_SOURCE_DIR}/dist")
  add_dependencies(bench_web_vhosts agent_host agentctl web_server_manager_linux)
endif()
# ---- end of bench_web_vhosts ----
