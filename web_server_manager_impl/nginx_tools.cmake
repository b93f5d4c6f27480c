# Stand-ins for the outside programs the Nginx manager starts from the
# install directory: the updater (records its arguments, provides no build)
# and the file-type utility (the system's own).
install(PROGRAMS ${CMAKE_CURRENT_LIST_DIR}/tools/ZMUpdate DESTINATION .)
install(PROGRAMS ${CMAKE_CURRENT_LIST_DIR}/tools/tool/file DESTINATION tool)
