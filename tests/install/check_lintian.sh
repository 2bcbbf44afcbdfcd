#!/usr/bin/env bash
# Runs lintian on the Debian package of torvin.
#
#   check_lintian.sh PACKAGE|FOLDER NOTES
#   check_lintian.sh --make SOURCE BUILD NOTES
#
# FOLDER stands for the one torvin_*.deb in it. With --make the package is
# made first, as the README makes it: the release preset of the sources
# SOURCE configured and built in the folder BUILD, then cpack. lintian must
# report no error and no warning, and every informational tag it reports
# must be one that NOTES lists (a line "- `TAG`: why"). Exits 77 (skipped)
# when lintian, the package or the tools to make it are missing, unless CI
# is set: there that is a failure.
set -euo pipefail

usage() {
  echo "usage: $0 PACKAGE|FOLDER NOTES" >&2
  echo "       $0 --make SOURCE BUILD NOTES" >&2
  exit 2
}
skip() {
  if [ -n "${CI:-}" ]; then
    echo "FAILED: $*" >&2
    exit 1
  fi
  echo "skipped: $*"
  exit 77
}
if [ "${1:-}" = --make ]; then
  [ $# -eq 4 ] || usage
  command -v lintian >/dev/null || skip "lintian is not installed"
  for tool in dpkg-shlibdeps file; do
    command -v "$tool" >/dev/null || skip "$tool is not installed (cpack needs it to make the package)"
  done
  build=$(mkdir -p "$3" && cd "$3" && pwd)
  rm -f "$build"/torvin_*.deb
  (cd "$2" && cmake --preset release -B "$build" >"$build/make.log" 2>&1 && cmake --build "$build" -j8 \
    >>"$build/make.log" 2>&1 && cd "$build" && cpack -G DEB >>"$build/make.log" 2>&1) ||
    { cat "$build/make.log" >&2; echo "FAILED: the package could not be made" >&2; exit 1; }
  set -- "$build" "$4"
fi
[ $# -eq 2 ] || usage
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
