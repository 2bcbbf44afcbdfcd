#!/usr/bin/env bash
# Rotates a run log with examples/logrotate.torvin, its placeholders filled
# in, as root for the account nobody, and reports over the rotated files.
#
#   check_logrotate.sh EXAMPLE BIN_DIR
#
# The log's folder TORVIN/ is the account's and its group's to write, as on
# a host: without the example's "su" logrotate refuses it. Two rotations
# leave the new empty log (owned and moded as "create" says), last week's
# plain and the week before compressed; "torvin-host report" reads them
# all. Exits 77 (skipped) when not run as root or without logrotate, unless
# CI is set: there a missing logrotate is a failure.
set -euo pipefail

if [ $# -ne 2 ]; then
  echo "usage: $0 EXAMPLE BIN_DIR" >&2
  exit 2
fi
example=$1
host_tool="$(cd "$2" && pwd)/torvin-host"
skip() {
  echo "skipped: $*"
  exit 77
}
[ "$(id -u)" -eq 0 ] || skip "needs root, to rotate as the account nobody"
if ! command -v logrotate >/dev/null; then
  [ -z "${CI:-}" ] || { echo "FAILED: logrotate is missing" >&2; exit 1; }
  skip "logrotate is missing"
fi
group=$(id -gn nobody)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"
mkdir -p "$work/bbs/TORVIN"
chown nobody:"$group" "$work/bbs/TORVIN"
chmod 775 "$work/bbs/TORVIN"
log=$work/bbs/TORVIN/torvin.log
line() { echo "time=2026-12-2${1}T08:00:00Z request=m$1.txt sender=Q${1}ABC title=1 answer=help status=0 ms=1"; }
fail() {
  echo "FAILED: $*" >&2
  exit 1
}

sed -e "s|HOSTDIR|$work/bbs|" -e "s/BBSUSER/nobody/g" -e "s/BBSGROUP/$group/g" "$example" >"$work/torvin.conf"
grep -v "^#" "$work/torvin.conf" | grep -q "HOSTDIR\|BBSUSER\|BBSGROUP" && fail "placeholders left in the example"

line 1 >"$log"
chown nobody:"$group" "$log"
# Without su, logrotate refuses the folder that the account's group can write.
grep -v '^ *su ' "$work/torvin.conf" >"$work/without-su.conf"
if logrotate -f -s "$work/state0" "$work/without-su.conf" 2>"$work/err"; then
  fail "logrotate rotated without su"
fi
grep -q 'insecure permissions' "$work/err" || fail "logrotate without su: $(cat "$work/err")"

logrotate -f -s "$work/state" "$work/torvin.conf" || fail "the first rotation"
line 2 >>"$log"
logrotate -f -s "$work/state" "$work/torvin.conf" || fail "the second rotation"
line 3 >>"$log"

[ "$(stat -c '%U:%G %a' "$log")" = "nobody:$group 664" ] || fail "the new log is $(stat -c '%U:%G %a' "$log")"
[ "$(cat "$log.1")" = "$(line 2)" ] || fail "last week's log holds: $(cat "$log.1")"
[ "$(zcat "$log.2.gz")" = "$(line 1)" ] || fail "the compressed log holds: $(zcat "$log.2.gz")"

# The report over all three, the compressed one from standard input.
runs=$(zcat "$log".*.gz | "$host_tool" report --log - "$log.1" "$log" | sed -n 's/^Runs:  *//p')
[ "$runs" = "3 from 3 senders, 0 listing lines sent" ] || fail "the report over the rotated logs: $runs"
echo "logrotate example checked"
