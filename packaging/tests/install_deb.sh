#!/bin/sh
# Installs, upgrades, removes and purges the Debian package on a throw-away
# root: an overlay of / whose changes go to a tmpfs, in private mount, PID,
# network and IPC namespaces, entered with chroot. The machine's own files
# (its dpkg database, /var/log/version_control, /usr/local/zelmor_agent)
# are never written. /run is an empty tmpfs there, so the package's scripts
# see no systemd and leave services alone.
#   install_deb.sh CPACK CPACK_CONFIG FAKE_WEB_PLUGIN
# Cases (each on its own overlay):
#   upgrade  no /var/log/version_control: install writes it; settings the
#            agent changed and its data (blacklist rule file, databases,
#            logs) survive an upgrade and a remove; purge leaves nothing
#            but the Nginx backup (no agent took its protection out).
#   foreign  an existing /var/log/version_control (another directory, or
#            ours with an administrator's edit) is kept by install and
#            purge, and so is an administrator's own file in the install
#            directory.
#   systemd  with /run/systemd/system present, install enables and starts
#            the service, an upgrade stops it before starting it again,
#            and purge stops it. The systemd tools are stand-ins that record
#            their calls; in the other cases nothing starts or stops.
#   web      with the agent running (the host started by the test, with
#            the stand-in web server manager in place of the real one),
#            remove takes the protection out of exactly the servers that
#            have it, and warns about one whose uninstall fails; purge then
#            deletes the agent's Nginx backup. With no agent running,
#            remove warns that protections were left, and purge keeps that
#            backup: it may be the only copy of the original executable.
#            The removal succeeds in both.
# Needs root; exit status 77 (skipped) when a tool or overlayfs is missing.
set -eu

steps() {
  case_name=$1
  token=$2
  # Never run outside the throw-away root: the marker exists only there.
  [ "$(cat /.zelmor_pkg_test 2>/dev/null)" = "$token" ] || {
    echo "FAIL: not inside the throw-away root"
    exit 1
  }
  prefix=/usr/local/zelmor_agent
  version_file=/var/log/version_control
  log=/tmp/dpkg.log
  fail() {
    echo "FAIL [$case_name]: $*"
    [ ! -f "$log" ] || tail -n 30 "$log"
    exit 1
  }
  dpkg_run() {
    echo "+ dpkg $*" >>"$log"
    dpkg "$@" </dev/null >>"$log" 2>&1 || fail "dpkg $* failed"
  }
  status() { dpkg-query -W -f='${Status} ${Version}' zelmor-agent 2>/dev/null || true; }
  calls=/tmp/service_calls
  called() { grep -qx "$1 zelmor-agent.service" "$calls" 2>/dev/null; }
  # Line number of the first call given, or nothing.
  line_of() { grep -nx "$1 zelmor-agent.service" "$calls" | head -n1 | cut -d: -f1; }
  shipped="$prefix/bin/agent_host $prefix/bin/agentctl $prefix/bin/cloud_join
    $prefix/lib/libbase_linux.so $prefix/lib/libip_blacklist_linux.so
    $prefix/lib/libweb_server_manager_linux.so $prefix/tool/file $prefix/Restart
    /lib/systemd/system/zelmor-agent.service
    /usr/share/bash-completion/completions/agentctl
    /usr/share/doc/zelmor-agent/copyright"
  settings="$prefix/config.xml $prefix/config/other/zelmor_config_other.xml
    $prefix/config/other/statistical.xml $prefix/config/other/other_websites.txt
    $prefix/config/system_resource_anomaly_detect/zelmor_system_resource_anomaly_detect.xml
    $prefix/config/webscan/webscan.xml /etc/logrotate.d/zelmor-agent"
  # What the agent writes while it runs, relative to the install directory.
  data="sec_policy/ip_blacklist.pol sec_policy/ip_filter.state runlog/agent_logs.db
    runlog/agent_run.log runlog/agent_run.log.1.gz runlog/ip_blacklist.txt
    config/other/other_website.db config/other/zelmor_apache_plugin.conf
    config/other/cloud_center_uuid
    config/system_resource_anomaly_detect/system_resource_anomaly_detect.db
    nginx/backup/nginx.bak tmp/system_monitor.lock"

  # A machine with the agent installed or laid out by `make run` shows it
  # through the overlay: start from a root without it.
  if dpkg-query -W zelmor-agent >/dev/null 2>&1; then
    dpkg_run --purge zelmor-agent
  fi
  rm -rf "$prefix" "$version_file"

  case $case_name in
    upgrade)
      dpkg_run -i /tmp/pkg/v1.deb
      [ "$(status)" = "install ok installed $(cat /tmp/pkg/v1.version)" ] ||
        fail "not installed: $(status)"
      for f in $shipped; do [ -f "$f" ] || fail "$f was not installed"; done
      printf '%s\n' "$prefix" | cmp -s - "$version_file" ||
        fail "$version_file does not name $prefix alone"
      [ "$(stat -c %a "$prefix/sec_policy")" = 700 ] || fail "sec_policy/ is not root's alone"
      [ -d "$prefix/runlog" ] && [ -d "$prefix/tmp" ] || fail "runlog/ or tmp/ missing"
      conffiles=$(dpkg-query -W -f='${Conffiles}' zelmor-agent)
      for f in $settings; do
        echo "$conffiles" | grep -q "^ $f [0-9a-f]" || fail "$f is not a registered conffile"
      done

      # The agent at work: a changed setting, a persistent blacklist
      # entry, database rows, logs.
      sed -i 's#name="cloud_center" value=""#name="cloud_center" value="center.example:443"#' \
        "$prefix/config.xml"
      grep -q center.example "$prefix/config.xml" || fail "could not change config.xml"
      cd "$prefix"
      for f in $data; do
        mkdir -p "${f%/*}"
        printf 'written by the agent: %s\n' "$f" >"$f"
      done
      printf '203.0.113.7\n198.51.100.1-198.51.100.9\n' >sec_policy/ip_blacklist.pol
      md5sum $data >/tmp/data.md5

      dpkg_run -i /tmp/pkg/v2.deb
      [ "$(status)" = "install ok installed $(cat /tmp/pkg/v2.version)" ] ||
        fail "not upgraded: $(status)"
      grep -q center.example "$prefix/config.xml" || fail "the upgrade replaced the changed config.xml"
      grep -q 'upgraded default' "$prefix/config/webscan/webscan.xml" ||
        fail "the upgrade did not bring the new webscan.xml the administrator left alone"
      md5sum -c --quiet /tmp/data.md5 || fail "the upgrade lost data"

      cd /
      dpkg_run -r zelmor-agent
      case $(status) in
        "deinstall ok config-files"*) ;;
        *) fail "not removed: $(status)" ;;
      esac
      for f in $prefix/bin/agent_host $prefix/lib/libbase_linux.so \
               /lib/systemd/system/zelmor-agent.service; do
        [ ! -e "$f" ] || fail "remove left $f"
      done
      (cd "$prefix" && md5sum -c --quiet /tmp/data.md5) || fail "remove lost data"
      grep -q center.example "$prefix/config.xml" || fail "remove lost the changed settings"
      [ -f "$version_file" ] || fail "remove deleted $version_file"

      dpkg_run -P zelmor-agent
      [ -z "$(status)" ] || case $(status) in
        "unknown ok not-installed"* | "purge ok not-installed"*) ;;
        *) fail "not purged: $(status)" ;;
      esac
      # No agent took the protection out of Nginx at the removal: the
      # backup of its original executable stays, alone.
      left=$(find "$prefix" ! -type d 2>/dev/null || true)
      [ "$left" = "$prefix/nginx/backup/nginx.bak" ] ||
        fail "purge should keep the Nginx backup alone: $left"
      grep -q 'nginx/backup/nginx.bak$' /tmp/data.md5 &&
        (cd "$prefix" && grep 'nginx/backup/nginx.bak$' /tmp/data.md5 | md5sum -c --quiet) ||
        fail "purge changed the Nginx backup"
      for f in "$version_file" /lib/systemd/system/zelmor-agent.service \
               /etc/logrotate.d/zelmor-agent /usr/share/doc/zelmor-agent \
               /usr/share/bash-completion/completions/agentctl \
               /usr/share/lintian/overrides/zelmor-agent; do
        [ ! -e "$f" ] || fail "purge left $f: $(find "$f" | head -n 5)"
      done
      ;;
    foreign)
      first=1
      for content in '/opt/other_agent\n' "$prefix\n# moved here by the administrator\n"; do
        printf "$content" >"$version_file"
        cp "$version_file" /tmp/version_control.before
        dpkg_run -i /tmp/pkg/v1.deb
        cmp -s /tmp/version_control.before "$version_file" ||
          fail "install rewrote the administrator's $version_file"
        if [ "$first" = 1 ]; then
          echo "notes of the administrator" >"$prefix/site-notes.txt"
          first=0
        fi
        dpkg_run -P zelmor-agent
        cmp -s /tmp/version_control.before "$version_file" ||
          fail "purge changed or deleted the administrator's $version_file"
        left=$(find "$prefix" | sort | tr '\n' ' ')
        [ "$left" = "$prefix $prefix/site-notes.txt " ] ||
          fail "purge should keep the administrator's file and nothing else: $left"
      done
      ;;
    systemd)
      mkdir -p /run/systemd/system
      dpkg_run -i /tmp/pkg/v1.deb
      called "deb-systemd-helper enable" || fail "install did not enable the service"
      called "deb-systemd-invoke restart" || fail "install did not start the service"
      : >"$calls"
      dpkg_run -i /tmp/pkg/v2.deb
      stop=$(line_of "deb-systemd-invoke stop")
      start=$(line_of "deb-systemd-invoke restart")
      [ -n "$stop" ] && [ -n "$start" ] && [ "$stop" -lt "$start" ] ||
        fail "the upgrade did not stop the service, then start it: $(cat "$calls")"
      : >"$calls"
      dpkg_run -P zelmor-agent
      called "deb-systemd-invoke stop" || fail "purge did not stop the service"
      [ ! -e "$prefix" ] || fail "purge left $prefix"
      ;;
    web)
      backup=$prefix/nginx/backup/nginx.bak
      # The agent's copy of the original Nginx executable, as it keeps it.
      keep_nginx_backup() {
        mkdir -p "${backup%/*}"
        echo 'the original nginx' >"$backup"
      }
      removal() {
        echo "+ dpkg -r zelmor-agent ($1)" >>"$log"
        dpkg -r zelmor-agent </dev/null >/tmp/remove.out 2>/tmp/remove.err ||
          fail "dpkg -r failed ($1): $(cat /tmp/remove.out /tmp/remove.err)"
      }
      purge() {
        echo "+ dpkg -P zelmor-agent ($1)" >>"$log"
        dpkg -P zelmor-agent </dev/null >/tmp/purge.out 2>/tmp/purge.err ||
          fail "dpkg -P failed ($1): $(cat /tmp/purge.out /tmp/purge.err)"
      }

      dpkg_run -i /tmp/pkg/v1.deb
      keep_nginx_backup
      cp /tmp/pkg/libfake_web_linux.so "$prefix/lib/"
      # Protection on in apache, nginx and tomcat, not in other; the
      # uninstall of tomcat fails.
      printf 'apache\nnginx\ntomcat\n' >"$prefix/tmp/fake_web.protected"
      echo tomcat >"$prefix/tmp/fake_web.failing"
      "$prefix/bin/agent_host" --install-dir "$prefix" --plugins fake_web \
        </dev/null >/tmp/agent_host.log 2>&1 &
      host=$!
      tries=0
      until [ -S "$prefix/tmp/agent.sock" ] && "$prefix/bin/agentctl" status >/dev/null 2>&1; do
        tries=$((tries + 1))
        [ "$tries" -lt 300 ] || fail "the agent did not start: $(tail -n 20 /tmp/agent_host.log)"
        kill -0 "$host" 2>/dev/null || fail "the agent exited: $(tail -n 20 /tmp/agent_host.log)"
        sleep 0.1
      done
      removal "agent running"
      kill "$host"
      wait "$host" || true
      asked=$(cat "$prefix/tmp/fake_web.calls" 2>/dev/null || true)
      [ "$asked" = "$(printf 'uninstall_%s_module\n' apache nginx tomcat)" ] ||
        fail "remove should uninstall from apache, nginx and tomcat, asked: '$asked'"
      [ "$(grep '^zelmor-agent' /tmp/remove.out)" = \
        "$(printf 'zelmor-agent: took the protection out of %s\n' apache nginx)" ] ||
        fail "stdout should name apache and nginx as done: $(cat /tmp/remove.out)"
      grep 'could not take the protection out of tomcat' /tmp/remove.err |
        grep '0x18200014' | grep -q 'web.xml' ||
        fail "no warning naming tomcat, the agent's answer and what remains: $(cat /tmp/remove.err)"
      [ "$(grep -c 'zelmor-agent: warning' /tmp/remove.err)" = 1 ] ||
        fail "warnings for servers that were done: $(cat /tmp/remove.err)"
      # Nginx runs its original executable again: purge takes the backup.
      rm "$prefix/lib/libfake_web_linux.so"
      purge "protection out of nginx"
      [ ! -e "$prefix" ] || fail "purge left $(find "$prefix" | head -n 5)"

      # No agent: the removal still succeeds and says
      # what was left, and purge keeps the backup of the original Nginx
      # executable, alone.
      dpkg_run -i /tmp/pkg/v1.deb
      keep_nginx_backup
      removal "no agent"
      grep -q 'the agent does not answer: any protection .* was left in place' /tmp/remove.err &&
        grep -q 'web uninstall' /tmp/remove.err ||
        fail "no warning that protections were left: $(cat /tmp/remove.err)"
      purge "no agent"
      [ "$(cat "$backup" 2>/dev/null)" = 'the original nginx' ] ||
        fail "purge deleted the only copy of the original Nginx executable"
      grep -q "kept $backup" /tmp/purge.err || fail "purge did not say it kept $backup"
      left=$(find "$prefix" ! -type d 2>/dev/null || true)
      [ "$left" = "$backup" ] || fail "purge should keep $backup alone: $left"
      ;;
  esac
  if [ "$case_name" != systemd ] &&
     grep -E ' (start|restart|stop|enable) ' "$calls" 2>/dev/null; then
    fail "the service was touched without systemd"
  fi
  echo "$case_name: as expected"
}

# In the new namespaces: the overlay root, then the steps inside it.
inside() {
  case_name=$1
  dir=$2
  token=$$-$(date +%s%N)
  root=$dir/$case_name
  mkdir "$root"
  mount -t tmpfs -o mode=0755 tmpfs "$root"
  mkdir "$root/upper" "$root/work" "$root/merged"
  if ! mount -t overlay overlay -o "lowerdir=/,upperdir=$root/upper,workdir=$root/work" \
       "$root/merged" 2>"$root/mount.err"; then
    cat "$root/mount.err"
    echo "skipped: no overlay of / here"
    exit 77
  fi
  merged=$root/merged
  mount -t proc proc "$merged/proc"
  mount --rbind /dev "$merged/dev"
  mount --make-rslave "$merged/dev"
  mount -t tmpfs tmpfs "$merged/run"
  mount -t tmpfs -o mode=1777 tmpfs "$merged/tmp"
  mkdir "$merged/tmp/pkg"
  cp "$dir"/v1.* "$dir"/v2.* "$dir/libfake_web_linux.so" "$merged/tmp/pkg/"
  cp "$0" "$merged/tmp/install_deb.sh"
  echo "$token" >"$merged/.zelmor_pkg_test"
  # Stand-ins for the systemd tools, first on PATH: they record each call.
  mkdir "$merged/tmp/fakebin"
  for tool in systemctl deb-systemd-helper deb-systemd-invoke; do
    printf '#!/bin/sh\necho "${0##*/} $*" >>/tmp/service_calls\n' >"$merged/tmp/fakebin/$tool"
    chmod 0755 "$merged/tmp/fakebin/$tool"
  done
  chroot "$merged" /usr/bin/env -i PATH=/tmp/fakebin:/usr/sbin:/usr/bin:/sbin:/bin LC_ALL=C \
    /bin/sh /tmp/install_deb.sh --steps "$case_name" "$token"
}

case ${1:-} in
  --steps) steps "$2" "$3"; exit 0 ;;
  --inside) inside "$2" "$3"; exit $? ;;
esac

cpack=$1
config=$2
fake_web=$3
. "$(dirname "$0")/deb_lib.sh"
need_tools dpkg-deb dpkg-shlibdeps unshare chroot
if [ "$(id -u)" -ne 0 ]; then
  echo "skipped: needs root (namespaces, overlay mount, chroot)"
  exit 77
fi
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
mkdir "$dir/build"
deb=$(build_deb "$cpack" "$config" "$dir/build") || exit 1
cp "$deb" "$dir/v1.deb"
dpkg-deb -f "$deb" Version >"$dir/v1.version"
echo "$(cat "$dir/v1.version")+1" >"$dir/v2.version"
# The next version: the same package with a higher version and a new
# default in a settings file nobody changed.
dpkg-deb -R "$deb" "$dir/v2"
sed -i "s/^Version: .*/Version: $(cat "$dir/v2.version")/" "$dir/v2/DEBIAN/control"
echo '<!-- upgraded default -->' >>"$dir/v2/usr/local/zelmor_agent/config/webscan/webscan.xml"
(cd "$dir/v2" && find . -path ./DEBIAN -prune -o -type f -printf '%P\0' |
  xargs -0 md5sum >DEBIAN/md5sums)
dpkg-deb -b "$dir/v2" "$dir/v2.deb" >/dev/null
cp "$fake_web" "$dir/libfake_web_linux.so"

status=0
for case_name in upgrade foreign systemd web; do
  unshare -m -p -f -n -i --propagation private "$0" --inside "$case_name" "$dir" || status=$?
  [ "$status" -eq 0 ] || break
done
exit "$status"
