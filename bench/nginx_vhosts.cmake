# ---- Nginx server blocks: our enumeration beside "nginx -T" on trees of
# 1,000 and 10,000 blocks (bench_nginx_vhosts). Needs /usr/sbin/nginx at run
# time, and the test helpers for its private namespaces.
if(TARGET web_server_manager_impl AND TARGET test_support AND TARGET host_objects)
  add_executable(bench_nginx_vhosts ${CMAKE_CURRENT_LIST_DIR}/bench_nginx_vhosts.cpp)
  target_link_libraries(bench_nginx_vhosts PRIVATE agent_settings test_support
                        web_server_manager_impl base_linux host_objects)
endif()
# ---- end of bench_nginx_vhosts ----
