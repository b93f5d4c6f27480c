# The Tomcat manager: the filter entries of web.xml, the properties file and
# the jar, the virtual hosts of server.xml and the setup file.
target_sources(web_server_manager_impl PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/CTomcatManager.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CTomIun.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TomcatXML.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tomcat_web_xml_text.cpp
)
