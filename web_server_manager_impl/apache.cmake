# The Apache manager: discovery, version, install and uninstall of the
# filter module, restart and service control.
target_sources(web_server_manager_impl PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/CApacheManager.cpp
  ${CMAKE_CURRENT_LIST_DIR}/program.cpp
  ${CMAKE_CURRENT_LIST_DIR}/global_config.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CLineReader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/apache_discovery.cpp
)
# Stand-ins for the outside programs the manager starts, installed at the
# top of the install directory and replaced on every install.
install(PROGRAMS
  ${CMAKE_CURRENT_LIST_DIR}/tools/apache_restart.sh
  ${CMAKE_CURRENT_LIST_DIR}/tools/resolve_php_path
  DESTINATION .)
