#!/usr/bin/env bash
# man_pages_test.sh PROGRAM PAGE.1.gz [PROGRAM PAGE.1.gz...]: each manual page renders at
# a terminal's width without a warning from man or groff and has the sections a reader
# looks for; and its hand-written sections keep up with the program's --help: every key
# and every exit status that --help lists is in the page.
set -euo pipefail
failures=0
fail() {
  echo "$page: $*" >&2
  failures=$((failures + 1))
}
err=$(mktemp)
trap 'rm -f "$err"' EXIT
# section NAME: the body of a rendered page's section NAME.
section() { awk -v name="$1" '$0 == name { inside = 1; next } /^[^ ]/ { inside = 0 } inside'; }
# help_block HEADING: the lines of a --help block such as "Keys:" up to the next heading.
help_block() { awk -v heading="$1" '$0 == heading { inside = 1; next } /^[^ ]/ { inside = 0 } inside'; }

while [ $# -ge 2 ]; do
  program=$1 page=$2
  shift 2
  text=$(MANWIDTH=80 man --warnings -l "$page" 2>"$err") || fail "man -l failed: $(cat "$err")"
  [ ! -s "$err" ] || fail "man -l warns: $(cat "$err")"
  for name in NAME SYNOPSIS DESCRIPTION OPTIONS KEYS 'STANDARD INPUT' 'EXIT STATUS' 'SEE ALSO'; do
    grep -qx "$name" <<<"$text" || fail "no $name section"
  done

  help=$("$program" --help)
  keys_text=$(section KEYS <<<"$text" | tr -s ' \n' '  ')
  # A key line of --help: two blanks, the key (or keys, comma-separated), two blanks or more.
  while IFS= read -r key; do
    [ -z "$key" ] || grep -qF -- "$key" <<<"$keys_text" || fail "KEYS does not name $key, which --help lists"
  done < <(help_block 'Keys:' <<<"$help" | sed -n 's/^  \([^ ].*[^ ]\)  .*/\1/p; s/^  \([^ ][^ ]*\)$/\1/p' | tr ',' '\n' |
    sed 's/^ *//')
  status_text=$(section 'EXIT STATUS' <<<"$text")
  while IFS= read -r status; do
    grep -qE "^ +$status( |$)" <<<"$status_text" || fail "EXIT STATUS lacks status $status, which --help lists"
  done < <(help_block 'Exit status:' <<<"$help" | sed -n 's/^ *\([0-9][0-9]*\) .*/\1/p')
done
[ $# -eq 0 ] || {
  echo "man_pages_test: the arguments are PROGRAM PAGE pairs" >&2
  exit 2
}
[ "$failures" -eq 0 ] || exit 1
echo "man_pages_test: the pages render cleanly and keep up with --help"
