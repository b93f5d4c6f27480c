# Machine id, host name and description, network interface, IPv4 helpers.
target_sources(cloud_center PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/ip_range.cpp
  ${CMAKE_CURRENT_LIST_DIR}/machine_id.cpp
  ${CMAKE_CURRENT_LIST_DIR}/network.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pc_info.cpp)
