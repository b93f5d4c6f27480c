# The Nginx manager against Debian's real server, run in private namespaces.
# Needs root and nginx (scripts/install-deps); skipped with the reason
# otherwise. Its configuration comes from Debian's tree in the shared
# fixtures beside the sources, or from a copy of the machine's /etc/nginx
# when those are not there.
get_filename_component(real_nginx_fixture
  "${PROJECT_SOURCE_DIR}/../shared/fixtures/nginx-debian/nginx" ABSOLUTE)
# The world (the server in the namespaces, the install directory with its
# test updater, the helpers that watch the server), shared with the
# end-to-end tests.
add_library(real_nginx_world STATIC ${CMAKE_CURRENT_LIST_DIR}/real_nginx_world.cpp)
target_link_libraries(real_nginx_world PUBLIC web_server_manager_impl test_support GTest::gtest)
target_compile_definitions(real_nginx_world PRIVATE
  REAL_NGINX_FIXTURE="${real_nginx_fixture}"
  REAL_NGINX_SETTINGS="${PROJECT_SOURCE_DIR}/dist/config/other/zelmor_config_other.xml"
  REAL_NGINX_TOOLS="${PROJECT_SOURCE_DIR}/web_server_manager_impl/tools")
agent_test(NAME real_nginx_test
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/real_nginx_main.cpp
    ${CMAKE_CURRENT_LIST_DIR}/real_nginx_test.cpp
  LIBS real_nginx_world web_server_manager_impl host_objects base_linux
  LABELS "integration;root-required")
target_compile_definitions(real_nginx_test PRIVATE
  REAL_NGINX_TOOLS="${PROJECT_SOURCE_DIR}/web_server_manager_impl/tools")
