#!/usr/bin/env bash
# Tests the bash completion of qel by calling its function as bash does on a Tab, with COMP_WORDS
# set, and checks that it offers every command, option and warning name the program itself shows
# in its help. Usage: completion_test.sh COMPLETION_FILE QEL_PROGRAM
set -uo pipefail
completion=$1
qel=$2
failures=0

# shellcheck source=/dev/null
source "$completion" || {
  echo "FAIL: $completion does not load"
  exit 1
}
complete -p qel | grep -q -- '-F _qel' || {
  echo "FAIL: qel is not completed by _qel"
  failures=$((failures + 1))
}

# The words offered for a command line whose last word is being completed, sorted, one a line.
offered() {
  COMP_WORDS=("$@")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMP_LINE="$*"
  COMP_POINT=${#COMP_LINE}
  COMPREPLY=()
  _qel qel "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
  printf '%s\n' "${COMPREPLY[@]}" | sed '/^$/d' | sort
}

# expect "WORDS..." -- the exact words offered, space-separated ("" for none)
expect() {
  local wanted=$1
  shift
  local got
  got=$(offered "$@" | tr '\n' ' ' | sed 's/ $//')
  wanted=$(tr ' ' '\n' <<<"$wanted" | sed '/^$/d' | sort | tr '\n' ' ' | sed 's/ $//')
  if [ "$got" != "$wanted" ]; then
    echo "FAIL: qel ${*:2} <Tab>: offered [$got], wanted [$wanted]"
    failures=$((failures + 1))
  fi
}

# expect_all "WORDS..." -- each of the words is among those offered
expect_all() {
  local wanted=$1
  shift
  local got word
  got=$(offered "$@")
  for word in $wanted; do
    if ! grep -qxF -- "$word" <<<"$got"; then
      echo "FAIL: qel ${*:2} <Tab>: $word is not offered (offered: $(tr '\n' ' ' <<<"$got"))"
      failures=$((failures + 1))
    fi
  done
}

# What the program says it has: its commands, each command's long options, its warning names.
commands=$("$qel" --help | awk '/^[A-Za-z]*ommands:$/ { inside = 1; next } inside && /^$/ { inside = 0 }
                                inside { print $1 }' | tr '\n' ' ')
warnings=$("$qel" help check | grep -o 'turns the warning NAME off: .*' | sed 's/.*off: //; s/,//g')
[ -n "$commands" ] || { echo "FAIL: no commands found in qel --help"; failures=$((failures + 1)); }
[ -n "$warnings" ] || { echo "FAIL: no warning names found in qel help check"; failures=$((failures + 1)); }
wno=$(for name in $warnings; do printf -- '-Wno-%s ' "$name"; done)

expect "$commands" qel ""
expect "check" qel ch
expect "--help --version" qel --
expect "$commands" qel --version ""
expect "commands checks $commands" qel help ""
expect "checks check" qel help ch

# Every command's help, help's own included, lists its options: "  -o,--output TEXT=KOQEL.SYS  ...".
for command in $commands; do
  options=$("$qel" help "$command" | awk '/^ +-/ { print $1 }' | grep -oE -- '--[a-z][a-z-]*' | tr '\n' ' ')
  [ -n "$options" ] || { echo "FAIL: no options found in qel help $command"; failures=$((failures + 1)); }
  expect_all "$options" qel "$command" -
done

expect "$wno" qel check -Wno-
expect "$wno" qel build -Wno-
expect "-Wno-byte-range" qel check -Wno-by
expect "$(for name in $warnings; do printf 'no-%s ' "$name"; done)" qel check -W ""
expect "" qel dump -Wno-
expect "" qel diff -Wno-
expect_all "$wno" qel explain -Wno-

# Option values, as separate words and after '=' (split off or not, as COMP_WORDBREAKS says).
expect "json sarif text" qel check --format ""
expect "json text" qel diff --format ""
expect "json text" qel explain --format ""
expect "json" qel check --format j
expect "json" qel check --format = j
expect "json sarif text" qel check --format =
expect "--format=sarif" qel check --format=s
expect "6 60 61 62 63 64" qel explain --entry 6
expect "--quiet" qel diff --q
expect "--strict" qel check QELSET.DAT --s
expect "--settings" qel diff A --se
expect "--strict" qel check --st
expect "--output" qel dump --o
expect "--help" qel --strict check --h

# Files where a file is wanted, after the command and after -o.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
touch "$scratch/QELSET.DAT" "$scratch/KOQEL.SYS"
cd "$scratch" || exit 1
expect "KOQEL.SYS QELSET.DAT" qel check ""
expect "QELSET.DAT" qel build Q
expect "KOQEL.SYS" qel build QELSET.DAT -o K
expect "KOQEL.SYS" qel dump --output K
expect "QELSET.DAT" qel check --strict -Wno-wrap Q
expect "QELSET.DAT" qel diff KOQEL.SYS Q
expect "KOQEL.SYS QELSET.DAT" qel explain --entry 3 ""

if [ "$failures" -ne 0 ]; then
  echo "$failures completion checks failed"
  exit 1
fi
echo "completion offers every command, option and warning name of $qel"
