#!/usr/bin/env bash
# Checks an installation of torvin in a scratch root, as a sysop gets it.
#
#   check_installation.sh --build BUILD_DIR   installs BUILD_DIR with
#                                             "cmake --install" (DESTDIR)
#   check_installation.sh --deb PACKAGE       unpacks the Debian package
#
# Either way the scratch root must hold exactly the expected files under
# /usr (the package's own files, the lintian overrides and
# changelog.Debian.gz, only in the package), the manual pages must format without a warning, and the installed
# torvin-host must make a host folder with the installed help text, post a
# message and print the installed torvin's answers, byte for byte.
set -euo pipefail

if [ $# -ne 2 ] || { [ "$1" != --build ] && [ "$1" != --deb ]; }; then
  echo "usage: $0 --build BUILD_DIR | --deb PACKAGE" >&2
  exit 2
fi

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
if [ "$1" = --build ]; then
  DESTDIR="$root" cmake --install "$2" --prefix /usr >/dev/null
else
  dpkg-deb -x "$2" "$root"
fi

fail() {
  echo "FAILED: $*" >&2
  exit 1
}

# Compares the file $2 with the text on standard input.
expect() {
  local want
  want=$(mktemp)
  cat >"$want"
  if ! cmp -s "$want" "$2"; then
    echo "FAILED: $1; the difference (expected, got):" >&2
    diff "$want" "$2" >&2 || true
    rm -f "$want"
    exit 1
  fi
  rm -f "$want"
}

package=false
[ "$1" = --deb ] && package=true
prefix="$root/usr"
(cd "$prefix" && find . -type f | sort) >"$root/files"
{
  cat <<'LIST'
./bin/torvin
./bin/torvin-host
./share/bash-completion/completions/torvin-host
LIST
  ! $package || echo ./share/doc/torvin/changelog.Debian.gz
  cat <<'LIST'
./share/doc/torvin/changelog.gz
./share/doc/torvin/copyright
./share/doc/torvin/examples/README
./share/doc/torvin/examples/host/TORVIN/torvin.hlp
./share/doc/torvin/examples/host/dirmes.sys
./share/doc/torvin/examples/host/init.srv
./share/doc/torvin/examples/host/request-help.txt
./share/doc/torvin/examples/host/request.txt
./share/doc/torvin/examples/logrotate.torvin
LIST
  ! $package || echo ./share/lintian/overrides/torvin
  cat <<'LIST'
./share/man/man1/torvin-host.1.gz
./share/man/man1/torvin.1.gz
./share/torvin/torvin.hlp
LIST
} | expect "the installed files" "$root/files"

for page in torvin torvin-host; do
  gzip -dc "$prefix/share/man/man1/$page.1.gz" | groff -ww -z -man -Tutf8 2>"$root/warnings" ||
    fail "groff could not format $page(1)"
  [ ! -s "$root/warnings" ] || fail "$page(1): $(cat "$root/warnings")"
done
version=$("$prefix/bin/torvin-host" --version | sed -n 's/^torvin-host \([0-9.]*\)$/\1/p')
[ -n "$version" ] || fail "torvin-host --version: $("$prefix/bin/torvin-host" --version)"
for page in torvin torvin-host; do
  gzip -dc "$prefix/share/man/man1/$page.1.gz" | grep -q "^\.TH [A-Z-]* 1 [0-9-]* \"torvin $version\" " ||
    fail "$page(1) is not of version $version"
done
copyright="$prefix/share/doc/torvin/copyright"
head -n1 "$copyright" | grep -qx "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" ||
  fail "copyright is not in the machine-readable form"
grep -qx "Copyright: 2026 The TORVIN developers" "$copyright" || fail "copyright names no holder"
grep -qx "License: Expat" "$copyright" || fail "copyright names no MIT (Expat) license"
grep -q "^ Permission is hereby granted" "$copyright" || fail "copyright holds no license text"
docs="$prefix/share/doc/torvin"
if $package; then
  gzip -dc "$docs/changelog.Debian.gz" | head -n1 | grep -q "^torvin ($version-[0-9]*) unstable; urgency=" ||
    fail "changelog.Debian.gz does not begin with the entry of $version"
fi
gzip -dc "$docs/changelog.gz" | head -n1 | grep -qx "torvin $version" ||
  fail "changelog.gz does not begin with the entry of $version"

# A host folder of the installed programs, away from the build.
work=$(mktemp -d)
trap 'rm -rf "$root" "$work"' EXIT
cd "$work"
export TZ=UTC
host="$prefix/bin/torvin-host"
"$host" init bbs --bbs Q9BBS --address Q9BBS.#XX.EU.WW >"$root/out"
expect "init" "$root/out" <<'OUT'
made the host folder bbs for Q9BBS: init.srv, dirmes.sys (no messages yet), TORVIN/torvin.hlp
OUT
cmp -s bbs/TORVIN/torvin.hlp "$prefix/share/torvin/torvin.hlp" ||
  fail "init did not copy the installed help text"

"$host" post bbs --to ALL --from Q6MNO --title "Pacific DXpedition QSL" --size 1402 \
  --date 2026-12-21 >"$root/out"
expect "post" "$root/out" <<'OUT'
posted 1
OUT

"$host" send bbs --from Q1ABC --title 1 >"$root/out"
expect "send 1" "$root/out" <<'OUT'
#
SP Q1ABC @ Q9BBS < TORVIN
TorVin reply
     1 B  1402 ALL           Q6MNO  261221  L Pacific DXpedition QSL
/EX
OUT

"$host" send bbs --from Q1ABC --title HELP >"$root/out"
{
  printf 'SP Q1ABC\nTorVin help\n'
  cat "$prefix/share/torvin/torvin.hlp"
  printf '\n/EX\n'
} | expect "send HELP" "$root/out"

# The sample host, copied by the installed torvin-host, answers HELP with
# its own help text.
"$host" init --example try >"$root/out"
expect "init --example" "$root/out" <<'OUT'
made the host folder try from the sample host: TORVIN/torvin.hlp, dirmes.sys, init.srv, request-help.txt, request.txt
OUT
"$host" send try --from Q1ABC --title HELP >"$root/out"
{
  printf 'SP Q1ABC\nTorVin help\n'
  cat "$prefix/share/doc/torvin/examples/host/TORVIN/torvin.hlp"
  printf '\n/EX\n'
} | expect "send HELP to the sample host" "$root/out"
rm -rf try

# The installed bash completion offers the installed program's commands and
# its own options.
completions=$(bash -c 'source "$1" && COMP_WORDS=(torvin-host "") COMP_CWORD=1 && _torvin_host &&
  echo "${COMPREPLY[*]}"' - "$prefix/share/bash-completion/completions/torvin-host")
commands=$("$host" --help | sed -n '/^Commands:/,/^$/s/^  \([a-z-]*\) .*/\1/p' | tr '\n' ' ')
[ "$completions" = "$commands--help --version --bash-completion" ] ||
  fail "the installed completion offers \"$completions\", not the commands \"$commands\""

# Everything the answers left in the host folder: nothing outside it.
(cd bbs && find . -type f | sort) >"$root/files"
expect "the host folder after the requests" "$root/files" <<'LIST'
./.import.txt.torvin
./TORVIN/torvin.dat
./TORVIN/torvin.hlp
./TORVIN/torvin.lck
./dirmes.sys
./import.txt
./init.srv
LIST
[ "$(ls -A "$work")" = bbs ] || fail "files outside the host folder: $(ls -A "$work")"
echo "installation checked: $1 $2"
