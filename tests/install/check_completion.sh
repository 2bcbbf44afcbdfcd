#!/usr/bin/env bash
# Checks the bash completion of torvin-host against the program itself.
#
#   check_completion.sh BIN_DIR COMPLETION_FILE
#
# Sources COMPLETION_FILE in this bash and completes command lines as bash
# would on a tab: the commands must be those that "torvin-host --help"
# lists, with its own three options; each command's options exactly the
# options that its --help names (and --help), and each of them one that the
# program takes; and after each option that takes a value what that value
# is, as its --help names it: file names after FILE and PROGRAM, account
# names after ACCOUNT, nothing after anything else (a callsign, a title, a
# number). A table of command lines then checks what a tab offers at each
# place of a command line.
set -euo pipefail

if [ $# -ne 2 ]; then
  echo "usage: $0 BIN_DIR COMPLETION_FILE" >&2
  exit 2
fi
host="$(cd "$1" && pwd)/torvin-host"
# shellcheck disable=SC1090
source "$2"

work=$(mktemp -d)
runs=$(mktemp -d)  # where the program is tried
trap 'rm -rf "$work" "$runs"' EXIT
cd "$work"
mkdir bbs
touch body.txt

fail() {
  echo "FAILED: $*" >&2
  exit 1
}

# What a tab offers after the words given, the last one being completed:
# one line, sorted.
offers() {
  COMP_WORDS=(torvin-host "$@")
  COMP_CWORD=$#
  COMPREPLY=()
  _torvin_host
  printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' ' | sed 's/ $//'
}

[ "$(complete -p torvin-host)" = "complete -o filenames -F _torvin_host torvin-host" ] ||
  fail "the completion is not bound to torvin-host"

# The commands: those of the program's usage, and its three options.
commands=$("$host" --help | sed -n '/^Commands:/,/^$/s/^  \([a-z-]*\) .*/\1/p' | sort | tr '\n' ' ')
[ "$(offers "")" = "$(echo "--help --version --bash-completion $commands" | tr ' ' '\n' | sed '/^$/d' | sort |
  tr '\n' ' ' | sed 's/ $//')" ] ||
  fail "the commands offered: $(offers "") (the program's: $commands)"
accounts=$(compgen -u | sort -u | tr '\n' ' ' | sed 's/ $//')

for command in $commands; do
  offered=$(offers "$command" bbs --)
  # Every command takes --help, whether its usage names it or not.
  documented=$({ "$host" "$command" --help | grep -o -- '--[a-z0-9][a-z0-9-]*'; echo --help; } |
    sort -u | tr '\n' ' ' | sed 's/ $//')
  [ "$offered" = "$documented" ] ||
    fail "$command: the options offered ($offered) are not those of its --help ($documented)"
  for option in $offered; do
    # A value after it, so that an option that takes one has it; the
    # program may refuse the line for other reasons, but not the option.
    (cd "$runs" && "$host" "$command" "$option" x >/dev/null 2>"$runs/err") || true
    if grep -q "unknown option" "$runs/err"; then
      fail "$command: the completion offers $option, which it does not take: $(cat "$runs/err")"
    fi
  done
  # What a tab offers for each option's value, by the word that its --help
  # puts after it.
  while read -r option word; do
    case $word in
      FILE | PROGRAM) want="bbs body.txt" ;;
      ACCOUNT) want=$accounts ;;
      *) want="" ;;
    esac
    got=$(offers "$command" bbs "$option" "")
    [ "$got" = "$want" ] || fail "torvin-host $command bbs $option <TAB> offers \"$got\", not \"$want\" (a $word)"
  done < <("$host" "$command" --help | sed -n 's/^  \(--[a-z0-9][a-z0-9-]*\) \([A-Z][A-Z]*\)\( .*\)*$/\1 \2/p')
done

# Words typed so far (the last one is being completed) and what a tab offers.
while IFS='|' read -r words want; do
  [ -n "$words" ] || continue
  read -r -a args <<<"$words"
  case $words in *' ') args+=("") ;; esac
  got=$(offers "${args[@]}")
  [ "$got" = "$want" ] || fail "torvin-host $words<TAB> offers \"$got\", not \"$want\""
done <<'CASES'
se|send
in|init
--v|--version
--b|--bash-completion
check bbs --user nobod|nobody
check bbs --u|--user
send bbs --from |
send bbs --from Q1|
send bbs --title 4|
post bbs --to A|
post bbs --from-file b|bbs body.txt
init bbs --help-text |bbs body.txt
init |bbs body.txt
init bbs --e|--example
init --example b|bbs body.txt
send bbs --f|--from
send bbs --body b|bbs body.txt
send bbs --body |bbs body.txt
dump bbs --|--bookmarks --help --json
explain bbs --fi|--filter
post bbs --7|--7plus
report --l|--log
report --log |bbs body.txt
report bbs --s|--sender --since
report bbs --since |
report bbs --top |
report |bbs body.txt
nosuch bbs --|
CASES
echo "bash completion checked: $(echo "$commands" | wc -w) commands"
