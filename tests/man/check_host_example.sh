#!/usr/bin/env bash
# Runs the request that torvin(1) shows under "HOW A HOST CALLS IT" on a
# copy of the sample host, and compares the answer with the one shown.
#
#   check_host_example.sh PAGE TORVIN SAMPLE_HOST
#
# The section's second .EX block is the request file and its third the
# answer, in which a line "..." stands for one or more lines left out. The
# run must end with exit status 0.
set -euo pipefail

if [ $# -ne 3 ]; then
  echo "usage: $0 PAGE TORVIN SAMPLE_HOST" >&2
  exit 2
fi
page=$1
torvin=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
host=$(mktemp -d)
trap 'rm -rf "$host"' EXIT
cp -R "$3/." "$host/"

# Block N of the section, as plain text.
block() {
  sed -n '/^\.SH "HOW A HOST CALLS IT"/,/^\.SH /p' "$page" |
    awk -v want="$1" '/^\.EX/ { n++; inside = 1; next } /^\.EE/ { inside = 0 } inside && n == want' |
    sed -e 's/^\\&//' -e 's/\\-/-/g' -e 's/\\e/\\/g'
}

block 2 >"$host/request.man"
block 3 >"$host/answer.man"
[ -s "$host/request.man" ] && [ -s "$host/answer.man" ] || {
  echo "FAILED: no request and answer in $page" >&2
  exit 1
}
rm -f "$host/import.txt"
(cd "$host" && TZ=UTC "$torvin" request.man) || {
  echo "FAILED: torvin ended with status $?" >&2
  exit 1
}

# Every shown line in its order, "..." for one or more lines between.
if ! awk '
    NR == FNR { want[++n] = $0; next }
    { got[++m] = $0 }
    END {
      j = 1
      for (i = 1; i <= n; i++) {
        if (want[i] == "...") { gap = 1; continue }
        if (gap) { j++; while (j <= m && got[j] != want[i]) j++ }
        if (j > m || got[j] != want[i]) { print "not found: " want[i]; exit 1 }
        j++; gap = 0
      }
      if (!gap && j <= m) { print "more lines than shown: " got[j]; exit 1 }
      if (gap && j > m) { print "nothing where the dots stand"; exit 1 }
    }' "$host/answer.man" "$host/import.txt" >&2; then
  echo "FAILED: the answer differs from the one in $page; it was:" >&2
  cat "$host/import.txt" >&2
  exit 1
fi
echo "the host example of $(basename "$page") checked"
