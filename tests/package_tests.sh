#!/usr/bin/env bash
# The Debian package, as a new user gets it: scripts/package on a fresh clone of the
# committed tree builds it; it holds the programs, manual pages, desktop entry and
# icons; the programs run from an extracted copy, the pages render without a warning,
# the desktop entry validates, and lintian reports no error.
set -euo pipefail
root_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
# The programs with a command line, so with --help, --version and a manual page made
# from them.
paged_programs=(vespera vespera-render)
fail() {
  echo "package_tests: FAILED: $*" >&2
  failures=$((failures + 1))
}

git clone -q "$root_dir" "$work/clone"
deb=$("$work/clone/scripts/package")
echo "package_tests: built $(basename "$deb")"

# What the package holds.
contents=$(dpkg-deb -c "$deb" | awk '{print $NF}')
for path in usr/bin/vespera usr/bin/vespera-render \
  $(for program in "${paged_programs[@]}"; do echo "usr/share/man/man1/$program.1.gz"; done) \
  usr/share/applications/vespera.desktop \
  usr/share/icons/hicolor/48x48/apps/vespera.png usr/share/icons/hicolor/128x128/apps/vespera.png \
  usr/share/icons/hicolor/256x256/apps/vespera.png \
  usr/share/doc/vespera/copyright usr/share/doc/vespera/changelog.gz usr/share/doc/vespera/README.md; do
  grep -qx "./$path" <<<"$contents" || fail "the package lacks /$path"
done
dpkg-deb -f "$deb" Depends | grep -q libsdl2 || fail "Depends does not name SDL: $(dpkg-deb -f "$deb" Depends)"
[ "$(dpkg-deb -f "$deb" Recommends)" = ffmpeg ] || fail "Recommends is not ffmpeg"

# The programs, run from an extracted copy.
dpkg-deb -x "$deb" "$work/root"
bin=$work/root/usr/bin
version=$(dpkg-deb -f "$deb" Version)
for program in vespera vespera-render; do
  if ldd "$bin/$program" | grep -q 'not found'; then fail "$program misses a library"; fi
done
for program in "${paged_programs[@]}"; do
  out=$("$bin/$program" --version) || fail "$program --version failed"
  grep -q "^$program $version" <<<"$out" || fail "$program --version says '$out', not version $version"
done
"$bin/vespera-render" --quiet --key 20=esc --text "$work/quit.txt" || fail "vespera-render did not play the show"
grep -q 'Qu¡TTeR!!!' "$work/quit.txt" || fail "the renderer's quit text is missing: $(cat "$work/quit.txt")"
# Keys from /dev/null: the show ends at its first poll, with no window to be seen.
SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy "$bin/vespera" </dev/null >/dev/null 2>"$work/vespera.err" ||
  fail "vespera did not run: $(cat "$work/vespera.err")"

# The manual pages render cleanly, with the hand-written sections.
pages=()
for program in "${paged_programs[@]}"; do pages+=("$bin/$program" "$work/root/usr/share/man/man1/$program.1.gz"); done
"$root_dir/tests/man_pages_test.sh" "${pages[@]}" || fail "the manual pages"

# The desktop entry validates, and names a program and an icon the package holds.
entry=$work/root/usr/share/applications/vespera.desktop
desktop-file-validate "$entry" || fail "desktop-file-validate rejects the desktop entry"
exec_program=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$entry")
[ -x "$bin/$exec_program" ] || fail "the desktop entry starts '$exec_program', which the package lacks"
icon=$(sed -n 's/^Icon=//p' "$entry")
# The icons: square at their sizes, the star opaque on a clear ground, its black centre kept.
for size in 48 128 256; do
  file=$work/root/usr/share/icons/hicolor/${size}x${size}/apps/$icon.png
  [ -f "$file" ] || fail "no $size px icon named $icon"
  [ -f "$file" ] || continue
  file "$file" | grep -q "PNG image data, $size x $size, 8-bit/color RGBA" || fail "$file: $(file -b "$file")"
  ffmpeg -loglevel error -i "$file" -f rawvideo -pix_fmt rgba - | od -An -v -tu1 -w4 |
    awk -v size="$size" '
      { i = NR - 1; x = i % size; y = int(i / size) }
      x == 0 && y == 0 { corner_alpha = $4 }
      x == int(size / 2) && y == int(size / 2) { centre = $1 + $2 + $3; centre_alpha = $4 }
      $4 == 255 && $1 > 200 && $2 > 200 && $3 < 80 { yellow++ }
      END {
        if (corner_alpha != 0) { print "the corner is not clear"; exit 1 }
        if (centre_alpha != 255 || centre != 0) { print "the centre is not opaque black"; exit 1 }
        if (yellow < size * size / 8) { print "too little of the star: " yellow " yellow pixels"; exit 1 }
      }' || fail "the $size px icon"
done

# lintian: warnings are listed, errors fail.
lintian_out=$(lintian "$deb" 2>/dev/null || true)
[ -z "$lintian_out" ] || echo "$lintian_out"
if grep -q '^E:' <<<"$lintian_out"; then fail "lintian reports errors"; fi

if [ "$failures" -gt 0 ]; then
  echo "package_tests: $failures failed" >&2
  exit 1
fi
echo "package_tests: the package builds, installs its files, runs and passes lintian"
