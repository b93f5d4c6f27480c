# The Apache manager against Debian's real server, run in private
# namespaces. Needs root, apache2 and apache2-dev (scripts/install-deps);
# skipped with the reason otherwise. Its configuration comes from Debian's
# tree in the shared fixtures beside the sources, or from a copy of the
# machine's /etc/apache2 when those are not there.
get_filename_component(real_apache_fixture
  "${PROJECT_SOURCE_DIR}/../shared/fixtures/apache2-debian/apache2" ABSOLUTE)
# The world (the server in the namespaces, the install directory, the
# helpers that watch the server), shared with the end-to-end tests.
add_library(real_apache_world STATIC ${CMAKE_CURRENT_LIST_DIR}/real_apache_world.cpp)
target_link_libraries(real_apache_world PUBLIC web_server_manager_impl test_support GTest::gtest)
target_compile_definitions(real_apache_world PRIVATE
  REAL_APACHE_DATA="${CMAKE_CURRENT_LIST_DIR}/data/realapache"
  REAL_APACHE_FIXTURE="${real_apache_fixture}"
  REAL_APACHE_SETTINGS="${PROJECT_SOURCE_DIR}/dist/config/other/zelmor_config_other.xml"
  REAL_APACHE_TOOLS="${PROJECT_SOURCE_DIR}/web_server_manager_impl/tools")
agent_test(NAME real_apache_test
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/real_apache_main.cpp
    ${CMAKE_CURRENT_LIST_DIR}/real_apache_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/real_apache_vhosts_test.cpp
  LIBS real_apache_world web_server_manager_impl host_objects base_linux
  LABELS "integration;root-required")
