# The monitor engine and its alarms.
target_sources(system_rad PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/CSystemRADImpl.cpp
  ${CMAKE_CURRENT_LIST_DIR}/rad_agent_config.cpp
)
target_sources(system_rad PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/EngineState.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CSystemRadAlarm.cpp
  ${CMAKE_CURRENT_LIST_DIR}/IObj_LogProvide.cpp
)
