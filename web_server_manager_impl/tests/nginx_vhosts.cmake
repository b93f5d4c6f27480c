# The Nginx server block enumeration, over one block's lines, small trees
# written by the tests and Debian's tree beside what Debian's server prints
# of it. Own main: the binary moves into a private /etc, /var/log and
# network before any test. The Debian case needs /usr/sbin/nginx and the
# shared fixtures beside the sources; it is skipped with the reason
# otherwise.
get_filename_component(nginx_debian_fixture
  "${PROJECT_SOURCE_DIR}/../shared/fixtures/nginx-debian/nginx" ABSOLUTE)
add_executable(nginx_vhosts_test ${CMAKE_CURRENT_LIST_DIR}/nginx_vhosts_test.cpp)
target_link_libraries(nginx_vhosts_test PRIVATE agent_settings test_support
                      web_server_manager_impl base_linux host_objects GTest::gtest)
target_compile_definitions(nginx_vhosts_test PRIVATE
  NGINX_DEBIAN_FIXTURE="${nginx_debian_fixture}")
add_test(NAME nginx_vhosts_test COMMAND nginx_vhosts_test)
set_tests_properties(nginx_vhosts_test PROPERTIES LABELS "unit" TIMEOUT 120)
