# The Nginx server block enumeration: the main configuration file from the
# profile, the main file's include lines, server blocks and their listen,
# server name and root lines.
target_sources(web_server_manager_impl PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/CNginxVhosts.cpp
)
