# The resource info collector, its reserve settings and the data service client.
pkg_check_modules(CURL REQUIRED IMPORTED_TARGET libcurl)
target_sources(system_rad PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/CResourceInfoCollector.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CSendData.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CSystemResourceReserveSetting.cpp
)
target_link_libraries(system_rad PUBLIC PkgConfig::CURL PkgConfig::JSONCPP)
