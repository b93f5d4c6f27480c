#!/bin/sh
# Restarts Apache for the agent after its configuration changed. The
# configuration is checked first; only when the check passes is Apache
# restarted, gracefully. Otherwise the check's output goes to standard
# error, the running Apache is left alone and the exit status is 1.
#
# The control program: apache2ctl on hosts laid out with /etc/apache2 as
# the stored configuration directory, else the stored directory's
# bin/apachectl, else apachectl from PATH.
here=$(cd -- "$(dirname -- "$0")" && pwd) || exit 1
settings="$here/config/other/zelmor_config_other.xml"
conf_dir=
if [ -r "$settings" ]; then
  conf_dir=$(sed -n 's:.*<apache_path>\(.*\)</apache_path>.*:\1:p' "$settings" | head -n 1)
fi
if [ -x /usr/sbin/apache2ctl ] && [ "$conf_dir" = /etc/apache2 ]; then
  control=/usr/sbin/apache2ctl
elif [ -n "$conf_dir" ] && [ -x "$conf_dir/bin/apachectl" ]; then
  control="$conf_dir/bin/apachectl"
elif command -v apachectl >/dev/null 2>&1; then
  control=$(command -v apachectl)
else
  echo "apache_restart.sh: no apachectl found, Apache not restarted" >&2
  exit 1
fi
if ! output=$("$control" configtest 2>&1); then
  printf 'apache_restart.sh: configuration check failed, Apache not restarted:\n%s\n' \
    "$output" >&2
  exit 1
fi
exec "$control" graceful
