#!/bin/bash
# Drives the agentctl completion as bash does (COMP_WORDS, COMP_CWORD) for
# a table of command lines: the fixed words of each subcommand, and the
# interface and method names of `call` from a private agent_host that
# loads only the test interface. Against an unreachable agent it must offer
# nothing and print nothing.
#   complete_agentctl.sh COMPLETION AGENTCTL AGENT_HOST PLUGIN_DIR
set -u
completion=$1
agentctl=$2
agent_host=$3
plugin_dir=$4
bash -n "$completion" || { echo "FAIL: bash -n"; exit 1; }
# shellcheck source=/dev/null
source "$completion"

dir=$(mktemp -d)
host_pid=
cleanup() {
  [ -n "$host_pid" ] && kill "$host_pid" 2>/dev/null && wait "$host_pid" 2>/dev/null
  rm -rf "$dir"
}
trap cleanup EXIT
mkdir -p "$dir/install/tmp" "$dir/install/runlog"
socket=$dir/install/tmp/agent.sock
"$agent_host" --install-dir "$dir/install" --plugin-dir "$plugin_dir" --plugins test_iface \
  --socket "$socket" >"$dir/host.log" 2>&1 &
host_pid=$!
for ((i = 0; i < 100; i++)); do
  [ -S "$socket" ] && break
  sleep 0.1
done
[ -S "$socket" ] || { cat "$dir/host.log"; echo "FAIL: agent_host did not open $socket"; exit 1; }

failures=0
# expect "WORDS OF THE LINE" "EXPECTED OFFERS, SORTED, SPACE-SEPARATED"
# The last word of the line is the one being completed ("" for a new word).
expect() {
  read -r -a COMP_WORDS <<<"$1"
  [ "${1: -1}" = " " ] && COMP_WORDS+=("")
  COMP_WORDS[0]=$agentctl
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  _agentctl 2>"$dir/err"
  local got
  got=$(printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' ')
  got=${got% }
  if [ "$got" != "$2" ] || [ -s "$dir/err" ]; then
    echo "FAIL: \"$1\" offered \"$got\", expected \"$2\"; stderr: $(cat "$dir/err")"
    failures=$((failures + 1))
  fi
}

expect "agentctl " "--help --install-dir --socket blacklist call list logs monitor status web"
expect "agentctl --socket $socket we" "web"
expect "agentctl web " "--help install reload restart sites-dir status uninstall vhosts"
expect "agentctl web install n" "nginx"
expect "agentctl web vhosts " "apache nginx tomcat"
expect "agentctl web vhosts tomcat " "--json"
expect "agentctl blacklist filter " "off on"
expect "agentctl blacklist list --" "--persis --temp"
expect "agentctl monitor config get " "cpu disk mem net"
expect "agentctl monitor config set disk --po" "--power"
expect "agentctl monitor config set disk --power " "off on"
expect "agentctl monitor history net " "--json --limit"
expect "agentctl status " "--help --text"
# From the running agent.
expect "agentctl --socket $socket call " "ITestIface"
expect "agentctl --socket $socket call ITestIface echo_" \
  "echo_flag echo_record echo_text echo_u32"
expect "agentctl --socket $socket call ITestIface echo_text " ""
expect "agentctl --socket $socket call NoSuchIface " ""
# Unreachable: quiet.
expect "agentctl --socket $dir/absent.sock call " ""
expect "agentctl --install-dir $dir/absent call ITestIface " ""

if ((failures > 0)); then
  echo "$failures completion(s) wrong"
  exit 1
fi
echo "completion: every line offered what it should"
