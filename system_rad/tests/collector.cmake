# The reserve settings over settings files of their own.
agent_test(NAME system_rad_reserve_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/reserve_setting_test.cpp
  LIBS system_rad)

# The data service documents, and the collector's four threads in-process
# against the test data service, stepped through their pauses.
agent_test(NAME system_rad_collector_test
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/send_data_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/collector_test.cpp
  LIBS system_rad PkgConfig::JSONCPP
  LABELS "unit;threaded")
target_compile_definitions(system_rad_collector_test PRIVATE
  SYSTEM_RAD_FIXTURES="${CMAKE_CURRENT_LIST_DIR}/fixtures")
