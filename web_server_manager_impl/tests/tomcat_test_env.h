// Shared by the Tomcat manager tests and their main.
#ifndef WEB_SERVER_MANAGER_IMPL_TESTS_TOMCAT_TEST_ENV_H_
#define WEB_SERVER_MANAGER_IMPL_TESTS_TOMCAT_TEST_ENV_H_

namespace tomcat_test {

// Whether main entered the private mounts; without them the tests that
// write /var/log/version_control are skipped.
extern bool g_private_mounts;

}  // namespace tomcat_test

#endif  // WEB_SERVER_MANAGER_IMPL_TESTS_TOMCAT_TEST_ENV_H_
