# The Tomcat filter: the web.xml entries, properties file and jar, and the
# hosts of server.xml on copies of Debian's tomcat10 files (tests skipped
# with the reason when the shared fixtures are not beside the sources).
get_filename_component(tomcat_fixture
  "${PROJECT_SOURCE_DIR}/../shared/fixtures/tomcat10-debian/tomcat10" ABSOLUTE)
agent_test(NAME tomcat_filter_test
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tomcat_filter_test.cpp
  LIBS web_server_manager_impl host_objects base_linux
  LABELS "unit")
target_compile_definitions(tomcat_filter_test PRIVATE TOMCAT_FIXTURE="${tomcat_fixture}")
# The manager itself, on temporary trees; own main: the binary moves into a
# private /var/log before any test.
add_executable(tomcat_manager_test
  ${CMAKE_CURRENT_LIST_DIR}/tomcat_main.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tomcat_manager_test.cpp
)
target_link_libraries(tomcat_manager_test PRIVATE agent_settings test_support
                      web_server_manager_impl host_objects base_linux GTest::gtest
                      Threads::Threads)
agent_gbk_texts(tomcat_manager_test)
add_test(NAME tomcat_manager_test COMMAND tomcat_manager_test)
set_tests_properties(tomcat_manager_test PROPERTIES LABELS "unit;root-required"
                     TIMEOUT 300)
