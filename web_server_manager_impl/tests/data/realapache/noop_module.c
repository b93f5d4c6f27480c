/* A filter module that does nothing: it only has to load under the name
 * the agent's LoadModule line gives, so that the real server accepts the
 * configuration the agent writes. */
#include "httpd.h"
#include "http_config.h"

module AP_MODULE_DECLARE_DATA zelmor_apache_filter = {
    STANDARD20_MODULE_STUFF,
    NULL, /* per-directory configuration */
    NULL, /* merge per-directory configuration */
    NULL, /* per-server configuration */
    NULL, /* merge per-server configuration */
    NULL, /* directives */
    NULL  /* hooks */
};
