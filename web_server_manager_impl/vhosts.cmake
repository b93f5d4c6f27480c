# The Apache virtual host enumeration: include collection, <VirtualHost>
# blocks, the main server and the resolution of document roots.
target_sources(web_server_manager_impl PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/CApacheVhosts.cpp
  ${CMAKE_CURRENT_LIST_DIR}/apache_vhosts_text.cpp)
