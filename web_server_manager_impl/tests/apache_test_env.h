// Shared by the Apache manager tests and their main.
#ifndef WEB_SERVER_MANAGER_IMPL_TESTS_APACHE_TEST_ENV_H_
#define WEB_SERVER_MANAGER_IMPL_TESTS_APACHE_TEST_ENV_H_

namespace apache_test {

// Whether main entered the private mounts; without them the tests that
// touch /etc or /var/log are skipped.
extern bool g_private_mounts;

}  // namespace apache_test

#endif  // WEB_SERVER_MANAGER_IMPL_TESTS_APACHE_TEST_ENV_H_
