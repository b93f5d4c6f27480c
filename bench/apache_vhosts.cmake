# ---- Apache virtual hosts: our enumeration beside "apache2 -S" on trees of
# 1,000 and 10,000 hosts (bench_apache_vhosts). Needs /usr/sbin/apache2 at
# run time, and the test helpers for its private mounts.
if(TARGET web_server_manager_impl AND TARGET test_support AND TARGET host_objects)
  add_executable(bench_apache_vhosts ${CMAKE_CURRENT_LIST_DIR}/bench_apache_vhosts.cpp
                                     ${CMAKE_CURRENT_LIST_DIR}/ApacheTree.cpp)
  target_link_libraries(bench_apache_vhosts PRIVATE agent_settings test_support
                        web_server_manager_impl base_linux host_objects)
endif()
# ---- end of bench_apache_vhosts ----
