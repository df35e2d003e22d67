#!/usr/bin/env bash
# The README keeps true: its still is the renderer's picture of the title (made again
# with the command below when the show's look changes on purpose), and its package
# lists are those scripts/setup.sh installs (tests/build_by_hand.sh --lists).
#   readme_tests.sh VESPERA-RENDER
set -euo pipefail
root_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
render=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "readme_tests: FAILED: $*" >&2
  failures=$((failures + 1))
}

# The title '1ST VeSPeRa' at its brightest over the opening's fan, at 4:3.
"$render" --quiet --stop-after presenter_and_title --shot poll:336="$work/screenshot.png" --size 640x480
cmp -s "$work/screenshot.png" "$root_dir/packaging/screenshot.png" ||
  fail "packaging/screenshot.png is not what vespera-render --stop-after presenter_and_title --shot poll:336=... --size 640x480 makes"
grep -q '(packaging/screenshot.png)' "$root_dir/README.md" || fail "the README shows no still"

"$root_dir/tests/build_by_hand.sh" --lists || fail "the README's package lists"

if [ "$failures" -gt 0 ]; then exit 1; fi
echo "readme_tests: the README's still and package lists are the project's"
