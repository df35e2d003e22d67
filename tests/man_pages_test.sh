#!/usr/bin/env bash
# man_pages_test.sh PROGRAM PAGE.1.gz [PROGRAM PAGE.1.gz...]: each manual page renders at
# a terminal's width without a warning from man or groff and has the sections a reader
# looks for; and its hand-written sections keep up with the program's --help: every key
# and every exit status that --help lists is in the page, and a program that writes video
# names its sizes, rates and formats.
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
  for name in NAME SYNOPSIS DESCRIPTION OPTIONS KEYS 'STANDARD INPUT' 'EXIT STATUS' EXAMPLES 'SEE ALSO'; do
    grep -qx "$name" <<<"$text" || fail "no $name section"
  done

  help=$("$program" --help)
  # A program that writes video says in its page what the video is.
  if grep -q -- '^  --video ' <<<"$help"; then
    video_text=$(section VIDEO <<<"$text" | tr -s ' \n' '  ')
    for fact in 1440x1080 1920x1440 2880x2160 1600x1200 --fps .mp4 H.264 AAC .webm VP9 Opus .mkv FFV1 FLAC 640x400 5:6 \
      .gif 640x480; do
      grep -qF -- "$fact" <<<"$video_text" || fail "VIDEO does not name $fact"
    done
  fi
  # Each example, on a line of its own, runs this page's program with options it has.
  while IFS= read -r example; do
    [[ $example == "$(basename "$program")"* ]] || fail "EXAMPLES: not a command of its own: $example"
    for option in $(grep -oE -- '(^| )--[a-z-]+' <<<"$example"); do
      grep -qE -- "^  (-[a-z],)?$option( |$)" <<<"$help" || fail "EXAMPLES: $option is not an option of --help: $example"
    done
  done < <(section EXAMPLES <<<"$text" | sed -n 's/^       \([^ ].*\)$/\1/p')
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
