#!/usr/bin/env bash
# man_pages_test.sh PAGE.1.gz...: each manual page renders at a terminal's width without
# a warning from man or groff, and has the sections a reader looks for.
set -euo pipefail
failures=0
err=$(mktemp)
trap 'rm -f "$err"' EXIT
for page in "$@"; do
  if ! text=$(MANWIDTH=80 man --warnings -l "$page" 2>"$err"); then
    echo "$page: man -l failed: $(cat "$err")" >&2
    failures=$((failures + 1))
  elif [ -s "$err" ]; then
    echo "$page: man -l warns: $(cat "$err")" >&2
    failures=$((failures + 1))
  fi
  for section in NAME SYNOPSIS DESCRIPTION OPTIONS KEYS 'STANDARD INPUT' 'EXIT STATUS' 'SEE ALSO'; do
    if ! grep -qx "$section" <<<"$text"; then
      echo "$page: no $section section" >&2
      failures=$((failures + 1))
    fi
  done
done
[ "$failures" -eq 0 ] || exit 1
echo "man_pages_test: $# pages render cleanly"
