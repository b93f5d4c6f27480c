# The Apache virtual host enumeration, over fixture trees in
# data/vhosts_*/ and trees made by the tests. Own main: the binary moves into
# a private /etc and /var/log before any test.
add_executable(apache_vhosts_test
  vhosts_main.cpp
  vhosts_enum_test.cpp
)
target_link_libraries(apache_vhosts_test PRIVATE agent_settings test_support
                      web_server_manager_impl base_linux host_objects GTest::gtest)
add_test(NAME apache_vhosts_test COMMAND apache_vhosts_test)
set_tests_properties(apache_vhosts_test PROPERTIES LABELS "unit" TIMEOUT 120)
