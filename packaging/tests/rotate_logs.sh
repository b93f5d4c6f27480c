#!/bin/sh
# Rotates the agent's logs with the logrotate file, in a temporary install
# directory (the paths of a copy are rewritten), and checks what the agent
# relies on: each non-empty log is copied into its rotated, compressed file
# and emptied in place (same inode), a writer that keeps its descriptor
# goes on at the start of the emptied file, empty logs and the databases
# stay as they are.
#   rotate_logs.sh LOGROTATE_FILE
# The logrotate program is $LOGROTATE, else logrotate from PATH; exit
# status 77 (skipped) when there is none.
set -eu
conf=$1
logrotate=${LOGROTATE:-$(command -v logrotate || command -v /usr/sbin/logrotate || true)}
if [ -z "$logrotate" ]; then
  echo "skipped: logrotate is not installed (set LOGROTATE to use another copy)"
  exit 77
fi
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fail() {
  echo "FAIL: $*"
  exit 1
}
runlog=$dir/install/runlog
mkdir -p "$runlog"
sed "s#/usr/local/zelmor_agent#$dir/install#g" "$conf" >"$dir/agent.conf"
if grep -n /usr/local/zelmor_agent "$dir/agent.conf"; then
  fail "the copy still names the machine's install directory"
fi
for name in agent_run.log cloud_center.log ip_blacklist.txt; do
  printf '%s line 1\n%s line 2\n' "$name" "$name" >"$runlog/$name"
done
: >"$runlog/empty.log"
printf 'SQLite format 3' >"$runlog/agent_logs.db"
inode_before=$(stat -c %i "$runlog/agent_run.log")
# A writer that holds its descriptor across the rotation, as the loggers do.
exec 3>>"$runlog/agent_run.log"

"$logrotate" -f -s "$dir/state" "$dir/agent.conf" || fail "logrotate failed"
echo "after rotation" >&3
exec 3>&-

for name in agent_run.log cloud_center.log ip_blacklist.txt; do
  [ -f "$runlog/$name.1.gz" ] || fail "$name was not rotated into $name.1.gz"
  expected=$(printf '%s line 1\n%s line 2' "$name" "$name")
  [ "$(gzip -dc "$runlog/$name.1.gz")" = "$expected" ] || fail "$name.1.gz lost lines"
done
[ "$(stat -c %i "$runlog/agent_run.log")" = "$inode_before" ] ||
  fail "agent_run.log was replaced, not truncated in place"
[ "$(cat "$runlog/agent_run.log")" = "after rotation" ] ||
  fail "the held descriptor did not write at the start of the emptied log (no O_APPEND?)"
[ ! -s "$runlog/cloud_center.log" ] || fail "cloud_center.log was not emptied"
[ ! -e "$runlog/empty.log.1.gz" ] || fail "an empty log was rotated"
[ "$(ls "$runlog" | grep -c agent_logs)" = 1 ] || fail "the database was rotated"
echo "logrotate: every log copied, compressed and emptied in place"
