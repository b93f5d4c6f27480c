// Shared by the Nginx manager tests and their main.
#ifndef WEB_SERVER_MANAGER_IMPL_TESTS_NGINX_TEST_ENV_H_
#define WEB_SERVER_MANAGER_IMPL_TESTS_NGINX_TEST_ENV_H_

namespace nginx_test {

// Whether main entered the private mounts; without them the tests that
// touch /var/log or mount file systems are skipped.
extern bool g_private_mounts;

}  // namespace nginx_test

#endif  // WEB_SERVER_MANAGER_IMPL_TESTS_NGINX_TEST_ENV_H_
