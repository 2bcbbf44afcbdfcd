#!/usr/bin/env bash
# Runs lintian on the Debian package of torvin.
#
#   check_lintian.sh PACKAGE|FOLDER NOTES
#
# FOLDER stands for the one torvin_*.deb in it. lintian must report no
# error and no warning, and every informational tag it reports must be one
# that NOTES lists (a line "- `TAG`: why"). Exits 77 (skipped) when lintian
# or the package is missing, unless CI is set: there that is a failure.
set -euo pipefail

if [ $# -ne 2 ]; then
  echo "usage: $0 PACKAGE|FOLDER NOTES" >&2
  exit 2
fi
skip() {
  if [ -n "${CI:-}" ]; then
    echo "FAILED: $*" >&2
    exit 1
  fi
  echo "skipped: $*"
  exit 77
}
package=$1
if [ -d "$package" ]; then
  shopt -s nullglob
  found=("$package"/torvin_*.deb)
  [ ${#found[@]} -le 1 ] || { echo "FAILED: more than one package in $package" >&2; exit 1; }
  [ ${#found[@]} -eq 1 ] || skip "no package in $package (cpack --preset deb makes it)"
  package=${found[0]}
fi
[ -f "$package" ] || skip "no package $package (cpack --preset deb makes it)"
command -v lintian >/dev/null || skip "lintian is not installed"

report=$(mktemp)
trap 'rm -f "$report"' EXIT
# lintian warns when it runs as root, as CI does: no finding; "N:" lines are
# the reasons of the overrides.
lintian --display-info --show-overrides --color never "$package" 2>&1 |
  grep -v -e '^running with root privileges is not recommended!$' -e '^N: ' >"$report" || true
cat "$report"
if grep -q '^[EW]: ' "$report"; then
  echo "FAILED: lintian reports errors or warnings" >&2
  exit 1
fi
# Informational tags, and overridden ones ("O:"), each named in NOTES.
for tag in $(sed -n 's/^[IO]: [^ ]* \([a-z0-9-]*\).*/\1/p' "$report" | sort -u); do
  grep -q -- "^- \`$tag\`: " "$2" || {
    echo "FAILED: lintian reports $tag, which $(basename "$2") does not list with its reason" >&2
    exit 1
  }
done
if grep -qv '^[IO]: ' "$report"; then
  echo "FAILED: lintian printed something else" >&2
  exit 1
fi
echo "lintian: no error, no warning: $(basename "$package")"
