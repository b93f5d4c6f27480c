# The monitor engine: its loop arithmetic and texts, and the threads in-process
# against fake host objects.
agent_test(NAME system_rad_engine_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/engine_state_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/engine_test.cpp
  LIBS system_rad base_linux
  LABELS "unit;threaded")
agent_gbk_texts(system_rad_engine_test)
