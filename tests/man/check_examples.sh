#!/usr/bin/env bash
# Runs the examples of a manual page, or of a README section, and compares
# what they print.
#
#   check_examples.sh PAGE BIN_DIR
#   check_examples.sh README.md BIN_DIR "SECTION TITLE"
#
# Takes the .EX blocks of the EXAMPLES section of the manual page PAGE, or
# the indented blocks of the README's section "## SECTION TITLE". A line
# that starts with "$ " is a command (with the lines after a trailing "\"
# or "|"); the lines up to the next command are what it prints. Every
# command runs in one fresh folder, which is also HOME, with the programs
# of BIN_DIR first on PATH and TZ=UTC, and must succeed; a command shown
# with output must print exactly that.
set -euo pipefail

if [ $# -ne 2 ] && [ $# -ne 3 ]; then
  echo "usage: $0 PAGE BIN_DIR [SECTION]" >&2
  exit 2
fi
page=$1
bin=$(cd "$2" && pwd)

parts=$(mktemp -d)
work=$(mktemp -d)
trap 'rm -rf "$parts" "$work"' EXIT

# The examples as plain text.
examples() {
  if [ $# -eq 3 ]; then
    awk -v title="## $3" '$0 == title { on = 1; next } /^## / { on = 0 } on' "$page" |
      sed -n 's/^    //p'
  else
    sed -n '/^\.SH EXAMPLES/,/^\.SH /p' "$page" |
      sed -n '/^\.EX/,/^\.EE/p' | grep -v '^\.E[XE]' |
      sed -e 's/\\-/-/g' -e 's/\\(aq/'"'"'/g' -e 's/\\(dq/"/g' -e 's/\\e/\\/g' -e 's/\\&//g'
  fi
}

# Split into cmd.N and want.N.
examples "$@" |
  awk -v dir="$parts" '
    /^\$ / { n++; cmd = dir "/cmd." n; want = dir "/want." n
             printf "" > want; print substr($0, 3) > cmd
             more = /[\\|]$/; next }
    more   { print > cmd; more = /[\\|]$/; next }
    n      { print > want }
    END    { if (n == 0) { print "no examples" > "/dev/stderr"; exit 1 } }'

cd "$work"
export PATH="$bin:$PATH" TZ=UTC HOME="$work"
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
