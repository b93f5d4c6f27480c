# The cloud-center object, the plug-in and the join tool. Own main: the
# binary moves into a private mount namespace before any test.
add_executable(cloud_center_test
  ${CMAKE_CURRENT_LIST_DIR}/main.cpp
  ${CMAKE_CURRENT_LIST_DIR}/object_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/object_center_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/join_test.cpp
)
target_link_libraries(cloud_center_test PRIVATE agent_settings test_support cloud_center
                      base_linux GTest::gtest Threads::Threads ${CMAKE_DL_LIBS})
add_dependencies(cloud_center_test cloud_center_linux cloud_join)
agent_gbk_texts(cloud_center_test)
add_test(NAME cloud_center_test COMMAND cloud_center_test)
set_tests_properties(cloud_center_test PROPERTIES LABELS "unit;threaded" TIMEOUT 300)
