# The Apache manager: the pure discovery helpers, and the manager on
# temporary install trees. Own main: the binary moves into a private mount
# namespace before any test.
add_executable(apache_manager_test
  ${CMAKE_CURRENT_LIST_DIR}/apache_main.cpp
  ${CMAKE_CURRENT_LIST_DIR}/apache_discovery_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/apache_manager_test.cpp
)
target_link_libraries(apache_manager_test PRIVATE agent_settings test_support
                      web_server_manager_impl host_objects base_linux GTest::gtest
                      Threads::Threads)
add_test(NAME apache_manager_test COMMAND apache_manager_test)
set_tests_properties(apache_manager_test PROPERTIES LABELS "unit;threaded;root-required"
                     TIMEOUT 300)
