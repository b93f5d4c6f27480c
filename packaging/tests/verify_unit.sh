#!/bin/sh
# Checks the service unit with systemd-analyze verify. The unit names the
# installed agent_host, which a build machine need not have, so a copy is
# verified with every install path pointing at the build's agent_host and
# a temporary install directory. Warnings fail the check too: systemd
# ignores keys it cannot parse and still exits 0.
#   verify_unit.sh UNIT AGENT_HOST
# Exit status 77 (skipped) when systemd-analyze is missing.
set -eu
unit=$1
agent_host=$2
if ! command -v systemd-analyze >/dev/null 2>&1; then
  echo "skipped: systemd-analyze is not installed"
  exit 77
fi
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
mkdir "$dir/install"
sed -e "s#/usr/local/zelmor_agent/bin/agent_host#$agent_host#" \
    -e "s#/usr/local/zelmor_agent#$dir/install#g" "$unit" >"$dir/zelmor-agent.service"
if grep -n /usr/local/zelmor_agent "$dir/zelmor-agent.service"; then
  echo "FAIL: the copy still names the machine's install directory"
  exit 1
fi
if ! systemd-analyze verify "$dir/zelmor-agent.service" >"$dir/report" 2>&1; then
  cat "$dir/report"
  echo "FAIL: systemd-analyze verify refused the unit"
  exit 1
fi
if [ -s "$dir/report" ]; then
  cat "$dir/report"
  echo "FAIL: systemd-analyze verify warned about the unit"
  exit 1
fi
echo "systemd-analyze verify: no complaint"
