#!/bin/sh
# Checks the Debian package built from the build tree (into a temporary
# directory, so `make deb`'s own package is left alone).
#   check_deb.sh content CPACK CPACK_CONFIG
#     every file the package must hold, with its mode, and nothing else
#     (no test program, no placeholder, no runtime data); the conffiles;
#     Depends as dpkg-shlibdeps computes it; the maintainer scripts.
#   check_deb.sh lintian CPACK CPACK_CONFIG
#     lintian finds no error, and every override still matches a tag.
# Exit status 77 (skipped) when dpkg-deb, dpkg-shlibdeps or lintian is missing.
set -eu
mode=$1
cpack=$2
config=$3
. "$(dirname "$0")/deb_lib.sh"
need_tools dpkg-deb dpkg-shlibdeps
[ "$mode" != lintian ] || need_tools lintian

dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
deb=$(build_deb "$cpack" "$config" "$dir") || exit 1
prefix=usr/local/zelmor_agent

if [ "$mode" = lintian ]; then
  # -I: the informational tags include unused or mismatched overrides.
  if ! lintian -I --tag-display-limit 0 --fail-on error "$deb" >"$dir/lintian" 2>&1; then
    cat "$dir/lintian"
    fail "lintian reports errors"
  fi
  cat "$dir/lintian"
  if grep -E 'unused-override|mismatched-override' "$dir/lintian"; then
    fail "a lintian override no longer matches what the package holds"
  fi
  echo "lintian: no error"
  exit 0
fi

# Mode and path of every file the package holds.
cat >"$dir/expected" <<LIST
-rwxr-xr-x $prefix/bin/agent_host
-rwxr-xr-x $prefix/bin/agentctl
-rwxr-xr-x $prefix/bin/cloud_join
-rw-r--r-- $prefix/lib/libbase_linux.so
-rw-r--r-- $prefix/lib/libcloud_center_linux.so
-rw-r--r-- $prefix/lib/libip_blacklist_linux.so
-rw-r--r-- $prefix/lib/libipfilter_linux.so
-rw-r--r-- $prefix/lib/liblitexml_linux.so
-rw-r--r-- $prefix/lib/libsystem_rad_linux.so
-rw-r--r-- $prefix/lib/libweb_server_manager_linux.so
-rwxr-xr-x $prefix/Restart
-rwxr-xr-x $prefix/ZMUpdate
-rwxr-xr-x $prefix/apache_restart.sh
-rwxr-xr-x $prefix/resolve_php_path
-rwxr-xr-x $prefix/tool/file
-rw-r--r-- $prefix/config.xml
-rw-r--r-- $prefix/config/other/other_websites.txt
-rw-r--r-- $prefix/config/other/statistical.xml
-rw-r--r-- $prefix/config/other/zelmor_config_other.xml
-rw-r--r-- $prefix/config/system_resource_anomaly_detect/zelmor_system_resource_anomaly_detect.xml
-rw-r--r-- $prefix/config/webscan/webscan.xml
-rw-r--r-- lib/systemd/system/zelmor-agent.service
-rw-r--r-- etc/logrotate.d/zelmor-agent
-rw-r--r-- usr/share/bash-completion/completions/agentctl
-rw-r--r-- usr/share/doc/zelmor-agent/changelog.gz
-rw-r--r-- usr/share/doc/zelmor-agent/copyright
-rw-r--r-- usr/share/lintian/overrides/zelmor-agent
LIST
dpkg-deb -c "$deb" >"$dir/listing"
awk '$1 !~ /^d/ { sub(/^\.\//, "", $6); print $1, $6 }' "$dir/listing" | sort >"$dir/actual"
sort "$dir/expected" >"$dir/expected.sorted"
if ! diff -u "$dir/expected.sorted" "$dir/actual"; then
  fail "the package's files differ from the list above (-: missing or other mode, +: not expected)"
fi
if awk '$2 != "root/root" { print; bad = 1 } END { exit !bad }' "$dir/listing"; then
  fail "files not owned by root"
fi
for data in runlog sec_policy tmp; do
  if grep -q " \./$prefix/$data/" "$dir/listing"; then
    fail "the package ships the runtime directory $data/, which postinst makes"
  fi
done

dpkg-deb -e "$deb" "$dir/control"
cat >"$dir/conffiles.expected" <<LIST
/etc/logrotate.d/zelmor-agent
/$prefix/config.xml
/$prefix/config/other/other_websites.txt
/$prefix/config/other/statistical.xml
/$prefix/config/other/zelmor_config_other.xml
/$prefix/config/system_resource_anomaly_detect/zelmor_system_resource_anomaly_detect.xml
/$prefix/config/webscan/webscan.xml
LIST
sort "$dir/control/conffiles" >"$dir/conffiles.actual"
if ! diff -u "$dir/conffiles.expected" "$dir/conffiles.actual"; then
  fail "conffiles differ: the settings files and the logrotate file, no data"
fi

# dpkg-shlibdeps gives every library package a minimal version; a
# hand-written list would not, nor would it follow the libraries linked.
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
[ -n "$depends" ] || fail "Depends is empty"
echo "$depends" | tr ',' '\n' | sed 's/^ *//' >"$dir/depends"
if grep -v '(>= ' "$dir/depends"; then
  fail "a dependency above carries no minimal version: not computed by dpkg-shlibdeps"
fi
for library in libc6 libstdc++6 libace- libcurl libjsoncpp libsqlite3- libpugixml \
               libboost-filesystem; do
  grep -q "^$library" "$dir/depends" || fail "Depends names no $library package"
done
if grep -E '_linux|zelmor' "$dir/depends"; then
  fail "Depends names the package's own libraries"
fi

for script in postinst prerm postrm; do
  file=$dir/control/$script
  [ -x "$file" ] || fail "$script is missing or not executable"
  [ "$(head -n1 "$file")" = "#!/bin/sh" ] || fail "$script is not a /bin/sh script"
  grep -qx 'set -e' "$file" || fail "$script does not stop at the first failing command"
  sh -n "$file" || fail "$script: syntax error"
done
echo "package content, conffiles, Depends and maintainer scripts as expected"
