# The Nginx manager: its text rules, and the manager on temporary install
# trees with a stand-in Nginx executable. Own main: the binary moves into a
# private mount namespace before any test.
add_executable(fake_nginx ${CMAKE_CURRENT_LIST_DIR}/fake_nginx.cpp)
add_executable(nginx_manager_test
  ${CMAKE_CURRENT_LIST_DIR}/nginx_main.cpp
  ${CMAKE_CURRENT_LIST_DIR}/nginx_discovery_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/nginx_manager_test.cpp
)
target_link_libraries(nginx_manager_test PRIVATE agent_settings test_support
                      web_server_manager_impl host_objects base_linux GTest::gtest
                      Threads::Threads)
target_compile_definitions(nginx_manager_test PRIVATE FAKE_NGINX="$<TARGET_FILE:fake_nginx>")
add_dependencies(nginx_manager_test fake_nginx)
agent_gbk_texts(nginx_manager_test)
add_test(NAME nginx_manager_test COMMAND nginx_manager_test)
set_tests_properties(nginx_manager_test PROPERTIES LABELS "unit;root-required" TIMEOUT 300)
