# The Nginx manager: discovery, the profile, version and architecture,
# install and uninstall of the protected build with its backup, start, stop
# and restart.
target_sources(web_server_manager_impl PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/CNginxManager.cpp
  ${CMAKE_CURRENT_LIST_DIR}/nginx_discovery.cpp
)
