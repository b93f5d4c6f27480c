# The request documents and bodies; the HTTPS client against the scripted
# test center (python3 and openssl).
agent_test(NAME cloud_exchange_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/exchange_test.cpp
  LIBS cloud_center PkgConfig::JSONCPP)
agent_test(NAME cloud_exchange_client_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/exchange_client_test.cpp
  LIBS cloud_center
  LABELS e2e)
