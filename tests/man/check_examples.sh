#!/usr/bin/env bash
# Runs the examples of a manual page and compares what they print.
#
#   check_examples.sh PAGE BIN_DIR
#
# Takes the .EX blocks of the EXAMPLES section of PAGE. A line that starts
# with "$ " is a command (with the lines after a trailing "\" or "|"); the
# lines up to the next command are what it prints. Every command runs in
# one fresh folder, with the programs of BIN_DIR first on PATH and TZ=UTC,
# and must succeed; a command shown with output must print exactly that.
set -euo pipefail

if [ $# -ne 2 ]; then
  echo "usage: $0 PAGE BIN_DIR" >&2
  exit 2
fi
page=$1
bin=$(cd "$2" && pwd)

parts=$(mktemp -d)
work=$(mktemp -d)
trap 'rm -rf "$parts" "$work"' EXIT

# The examples as plain text, split into cmd.N and want.N.
sed -n '/^\.SH EXAMPLES/,/^\.SH /p' "$page" |
  sed -n '/^\.EX/,/^\.EE/p' | grep -v '^\.E[XE]' |
  sed -e 's/\\-/-/g' -e 's/\\(aq/'"'"'/g' -e 's/\\(dq/"/g' -e 's/\\e/\\/g' |
  awk -v dir="$parts" '
    /^\$ / { n++; cmd = dir "/cmd." n; want = dir "/want." n
             printf "" > want; print substr($0, 3) > cmd
             more = /[\\|]$/; next }
    more   { print > cmd; more = /[\\|]$/; next }
    n      { print > want }
    END    { if (n == 0) { print "no examples" > "/dev/stderr"; exit 1 } }'

cd "$work"
export PATH="$bin:$PATH" TZ=UTC
count=$(ls "$parts" | grep -c '^cmd\.')
for ((i = 1; i <= count; i++)); do
  if ! bash -e -o pipefail "$parts/cmd.$i" >"$parts/got.$i" 2>"$parts/err.$i"; then
    echo "FAILED: example $i failed:" >&2
    cat "$parts/cmd.$i" "$parts/err.$i" >&2
    exit 1
  fi
  if [ -s "$parts/want.$i" ] && ! cmp -s "$parts/want.$i" "$parts/got.$i"; then
    echo "FAILED: example $i printed something else (expected, got):" >&2
    cat "$parts/cmd.$i" >&2
    diff "$parts/want.$i" "$parts/got.$i" >&2 || true
    exit 1
  fi
done
echo "$count examples of $(basename "$page") checked"
