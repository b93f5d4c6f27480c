# The other web server manager on temporary install trees, with a fake
# control program that records its arguments. The manager is built with its
# places in the test's directory, so nothing of the machine is read or run.
agent_test(NAME other_manager_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/other_manager_test.cpp
  LIBS web_server_manager_impl host_objects base_linux)
agent_gbk_texts(other_manager_test)
