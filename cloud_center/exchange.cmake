# Request documents and bodies, the endpoint table and the HTTPS client.
target_sources(cloud_center PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/CCenterClient.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CReplyBuffer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CReplyParser.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CRequestDocument.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CUploadBody.cpp
  ${CMAKE_CURRENT_LIST_DIR}/endpoints.cpp
  ${CMAKE_CURRENT_LIST_DIR}/request_body.cpp)
