#!/usr/bin/env bash
# Tests that the manual page of qel describes the program as it is: every command, every long
# option of each command and every named check that the program lists appears in the page as a
# term of its own. Usage: manual_test.sh QEL_PAGE_SCDOC QEL_PROGRAM
set -uo pipefail
page=$1
qel=$2
failures=0

# A term of the page is set in bold (*term*) where it is introduced.
has_term() {
  grep -qF -- "*$1*" "$page"
}
missing() {
  echo "FAIL: $page does not describe $1"
  failures=$((failures + 1))
}

commands=$("$qel" help commands)
[ -n "$commands" ] || missing "any command: qel help commands listed none"
for command in $commands; do
  grep -qE -- "^\*$command\*" "$page" || missing "the command $command"
  [ "$command" = help ] && continue
  for option in $("$qel" help "$command" | awk '/^ +-/ { print $1 }' | grep -oE -- '--[a-z][a-z-]*'); do
    has_term "$option" || missing "the option $option of $command"
  done
done

checks=$("$qel" help checks | cut -f1)
[ -n "$checks" ] || missing "any check: qel help checks listed none"
for check in $checks; do
  grep -qE -- "^\*$check\*$" "$page" || missing "the check $check"
done

# mandoc's style checks, on the roff scdoc makes of the page: an empty paragraph or a line over
# 80 bytes is a warning there, though man renders the page without one.
if command -v mandoc >/dev/null; then
  lint=$(scdoc <"$page" | mandoc -T lint -W style 2>&1)
  if [ -n "$lint" ]; then
    echo "FAIL: mandoc warns about $(wc -l <<<"$lint") places of the page:"
    head -5 <<<"$lint"
    failures=$((failures + 1))
  fi
else
  echo "skipped: mandoc's style checks (no mandoc here; scripts/deps checks installs it)"
fi

if [ "$failures" -ne 0 ]; then
  echo "$failures terms of qel are missing from its manual page"
  exit 1
fi
echo "$page describes every command, option and check of $qel"
