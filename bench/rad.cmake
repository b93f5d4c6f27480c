# ---- resource monitoring: idle footprint beside collectd (bench_rad_idle) ----
# Runs two agent_host processes in namespaces of their own and collectd.
if(TARGET system_rad_linux)
  add_executable(bench_rad_idle
    ${CMAKE_CURRENT_SOURCE_DIR}/bench_rad_idle.cpp
    ${PROJECT_SOURCE_DIR}/test_support/CHostProcess.cpp
    ${PROJECT_SOURCE_DIR}/test_support/PrivateEtc.cpp
    ${PROJECT_SOURCE_DIR}/test_support/CPrivateNamespaces.cpp
    ${PROJECT_SOURCE_DIR}/test_support/TempDir.cpp)
  target_link_libraries(bench_rad_idle PRIVATE agent_settings)
  target_compile_definitions(bench_rad_idle PRIVATE
    AGENT_BIN_DIR="${CMAKE_RUNTIME_OUTPUT_DIRECTORY}"
    AGENT_LIB_DIR="${CMAKE_LIBRARY_OUTPUT_DIRECTORY}")
  add_dependencies(bench_rad_idle agent_host system_rad_linux ip_blacklist_linux
                   cloud_center_linux)
endif()
# ---- end of bench_rad_idle ----
# ---- resource monitoring: one engine cycle beside its floor (bench_rad_engine) ----
if(TARGET system_rad AND TARGET host_objects)
  add_executable(bench_rad_engine
    ${CMAKE_CURRENT_SOURCE_DIR}/bench_rad_engine.cpp
    ${PROJECT_SOURCE_DIR}/test_support/TempDir.cpp)
  target_link_libraries(bench_rad_engine PRIVATE agent_settings system_rad host_objects base_linux
                        SQLite::SQLite3)
endif()
# ---- end of bench_rad_engine ----
