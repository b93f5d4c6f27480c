# The Apache manager against Debian's real server, run in private
# namespaces. Needs root, apache2 and apache2-dev (scripts/install-deps);
# skipped with the reason otherwise. Its configuration comes from Debian's
# tree in the shared fixtures beside the sources, or from a copy of the
# machine's /etc/apache2 when those are not there.
get_filename_component(real_apache_fixture
  "${PROJECT_SOURCE_DIR}/../shared/fixtures/apache2-debian/apache2" ABSOLUTE)
agent_test(NAME real_apache_test
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/real_apache_main.cpp
    ${CMAKE_CURRENT_LIST_DIR}/real_apache_world.cpp
    ${CMAKE_CURRENT_LIST_DIR}/real_apache_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/real_apache_vhosts_test.cpp
  LIBS web_server_manager_impl host_objects base_linux
  LABELS "integration;root-required")
target_compile_definitions(real_apache_test PRIVATE
  REAL_APACHE_DATA="${CMAKE_CURRENT_LIST_DIR}/data/realapache"
  REAL_APACHE_FIXTURE="${real_apache_fixture}"
  REAL_APACHE_SETTINGS="${PROJECT_SOURCE_DIR}/dist/config/other/zelmor_config_other.xml"
  REAL_APACHE_TOOLS="${PROJECT_SOURCE_DIR}/web_server_manager_impl/tools")
