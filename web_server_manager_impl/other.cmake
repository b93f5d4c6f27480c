# The other web server manager: the control program's commands, the
# redirect.cfg test and the remembered web sites.
target_sources(web_server_manager_impl PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/COtherManager.cpp
  ${CMAKE_CURRENT_LIST_DIR}/other_files.cpp
)
target_link_libraries(web_server_manager_impl PUBLIC webserver_monitor)
# The stand-in for the outside control program, installed at the top of the
# install directory (the command directory of a default install).
install(PROGRAMS ${CMAKE_CURRENT_LIST_DIR}/tools/Restart DESTINATION .)
