# Machine id, host name and description, network interface, IPv4 helpers.
# Own main: the binary moves into a private /etc overlay and a network
# namespace of its own before any test.
add_executable(cloud_identity_test
  identity_main.cpp
  identity_ip_range_test.cpp
  identity_machine_id_test.cpp
  identity_network_test.cpp
  identity_pc_info_test.cpp
)
target_link_libraries(cloud_identity_test PRIVATE agent_settings test_support cloud_center
                      GTest::gtest)
add_test(NAME cloud_identity_test COMMAND cloud_identity_test)
set_tests_properties(cloud_identity_test PROPERTIES LABELS "unit" TIMEOUT 120)
