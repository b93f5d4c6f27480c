# The Tomcat manager: the filter entries, properties file and jar, and the
# hosts of server.xml on copies of Debian's tomcat10 files (tests skipped
# with the reason when the shared fixtures are not beside the sources).
get_filename_component(tomcat_fixture
  "${PROJECT_SOURCE_DIR}/../shared/fixtures/tomcat10-debian/tomcat10" ABSOLUTE)
agent_test(NAME tomcat_manager_test
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tomcat_filter_test.cpp
  LIBS web_server_manager_impl host_objects base_linux
  LABELS "unit")
target_compile_definitions(tomcat_manager_test PRIVATE TOMCAT_FIXTURE="${tomcat_fixture}")
