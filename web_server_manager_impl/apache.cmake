# The Apache manager: discovery, version, install and uninstall of the
# filter module, restart and service control.
target_sources(web_server_manager_impl PRIVATE ${CMAKE_CURRENT_LIST_DIR}/CApacheManager.cpp)
