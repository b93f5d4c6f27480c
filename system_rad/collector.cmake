# The resource info collector, its reserve settings and the data service client.
target_sources(system_rad PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/CResourceInfoCollector.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CSystemResourceReserveSetting.cpp
)
