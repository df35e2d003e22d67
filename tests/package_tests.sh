#!/usr/bin/env bash
# The Debian package, as a new user gets it: scripts/package on a fresh clone of the
# committed tree builds it; it holds the programs, manual pages, desktop entry, icons
# and AppStream metainfo; the programs run from an extracted copy, the pages render
# without a warning, the desktop entry and the metainfo validate, and lintian reports
# no error.
set -euo pipefail
root_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
# The programs with a command line, so with --help, --version and a manual page made
# from them.
paged_programs=(vespera vespera-render)
# The icon theme's sizes the package brings, beside the scalable icon.
icon_sizes=(16 24 32 48 64 128 256 512)
metainfo=usr/share/metainfo/org.vespera.vespera.metainfo.xml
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
  $(for size in "${icon_sizes[@]}"; do echo "usr/share/icons/hicolor/${size}x${size}/apps/vespera.png"; done) \
  usr/share/icons/hicolor/scalable/apps/vespera.svg "$metainfo" \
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

# The desktop entry validates, and names a program and an icon the package holds; each
# of its actions (fullscreen, loop) starts the program with options it takes.
entry=$work/root/usr/share/applications/vespera.desktop
desktop-file-validate "$entry" || fail "desktop-file-validate rejects the desktop entry"
[ "$(sed -n 's/^Actions=//p' "$entry")" = "fullscreen;loop;" ] || fail "the desktop entry's actions: $(grep Actions "$entry")"
while read -r exec_line; do
  read -r -a command <<<"$exec_line"
  [ -x "$bin/${command[0]}" ] || fail "the desktop entry starts '${command[0]}', which the package lacks"
  [ -x "$bin/${command[0]}" ] || continue
  "$bin/${command[0]}" "${command[@]:1}" --help >/dev/null 2>&1 || fail "'$exec_line' is refused by the program"
done < <(sed -n 's/^Exec=//p' "$entry")
grep -q '^Exec=.* --fullscreen$' "$entry" || fail "no action starts fullscreen"
grep -q '^Exec=.* --loop$' "$entry" || fail "no action starts a loop"
icon=$(sed -n 's/^Icon=//p' "$entry")

# The AppStream metainfo, as software centres read it: valid without a single remark,
# with the installed tree it names (the desktop entry it launches), for this version.
appstreamcli validate --pedantic --no-net "$work/root/$metainfo" || fail "appstreamcli rejects the metainfo"
appstreamcli validate-tree --pedantic --no-net "$work/root" || fail "appstreamcli rejects the installed tree"
grep -q "<release version=\"$version\"" "$work/root/$metainfo" || fail "the metainfo names no release $version"
grep -q '<launchable type="desktop-id">vespera.desktop</launchable>' "$work/root/$metainfo" ||
  fail "the metainfo launches no vespera.desktop"
# The icons: square at their sizes, the star opaque on a clear ground, its black centre kept.
for size in "${icon_sizes[@]}"; do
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

# The scalable icon is the same picture: drawn at 256 px it matches the 256 px icon but
# for the smoothing at the edges of its blocks.
svg=$work/root/usr/share/icons/hicolor/scalable/apps/$icon.svg
if [ -f "$svg" ]; then
  rsvg-convert -w 256 -h 256 "$svg" -o "$work/svg.png" || fail "rsvg-convert cannot draw $svg"
  differing=$(ffmpeg -loglevel error -i "$work/svg.png" -i "$work/root/usr/share/icons/hicolor/256x256/apps/$icon.png" \
    -filter_complex '[0][1]blend=all_mode=difference,format=gray' -f rawvideo - | od -An -v -tu1 -w1 |
    awk '$1 > 64 { n++ } END { print n + 0 }')
  [ "$differing" -lt 655 ] || fail "the scalable icon differs from the 256 px one in $differing pixels"
else
  fail "no scalable icon named $icon"
fi

# lintian: warnings are listed, errors fail.
lintian_out=$(lintian "$deb" 2>/dev/null || true)
[ -z "$lintian_out" ] || echo "$lintian_out"
if grep -q '^E:' <<<"$lintian_out"; then fail "lintian reports errors"; fi

if [ "$failures" -gt 0 ]; then
  echo "package_tests: $failures failed" >&2
  exit 1
fi
echo "package_tests: the package builds, installs its files, runs and passes lintian"
