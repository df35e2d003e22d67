#!/usr/bin/env bash
# The set-up scripts as people start them: from another folder, from a checkout whose
# path has spaces, as a user who may not write the clone, and on a machine whose node
# brings no npm. CMake is a stand-in here that records where it ran: what is tested is
# what the scripts hand it, not another build.
#   scripts_tests.sh VESPERA     (a built vespera, for the manual page in a spaced path)
set -euo pipefail
root_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
vespera=$1
# The scratch folder's own path has a space, as a checkout's may.
work=$(mktemp -d "${TMPDIR:-/tmp}/vespera scripts.XXXXXX")
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"
failures=0
fail() {
  echo "scripts_tests: FAILED: $*" >&2
  failures=$((failures + 1))
}

# The stand-in: one line per call, the folder it ran in and its arguments.
mkdir "$work/bin"
cat >"$work/bin/cmake" <<'EOF'
#!/bin/sh
echo "$PWD|$*" >>"$CMAKE_LOG"
EOF
chmod 755 "$work/bin/cmake"
export CMAKE_LOG="$work/cmake.log"

# Started from another folder, the scripts run CMake in the checkout, where it reads its
# presets ("Could not read presets from /tmp" before).
: >"$CMAKE_LOG"
(cd / && PATH="$work/bin:$PATH" "$root_dir/scripts/web" --build-only 2>/dev/null) ||
  fail "scripts/web --build-only from /"
(cd / && PATH="$work/bin:$PATH" bash -c 'source "$1/scripts/setup.sh"; build_preset release vespera' _ "$root_dir") ||
  fail "build_preset, as scripts/play runs it, from /"
[ "$(wc -l <"$CMAKE_LOG")" -eq 4 ] || fail "four CMake calls expected: $(cat "$CMAKE_LOG")"
while IFS='|' read -r dir args; do
  [ "$dir" = "$root_dir" ] || fail "cmake $args ran in $dir"
done <"$CMAKE_LOG"

# A build folder the user may not write: one plain line naming the folder, its owner and
# what to do, before CMake fails with "Unable to (re)create the private pkgRedirects
# directory". As root, the clone is made root's and the script run as nobody.
if [ "$(id -u)" -eq 0 ]; then
  # The scripts, committed, are all a clone needs here: the stand-in is never reached.
  mkdir "$work/clone" "$work/home"
  cp -r "$root_dir/scripts" "$work/clone/"
  git -C "$work/clone" init -q
  git -C "$work/clone" add scripts
  git -C "$work/clone" -c user.name=vespera -c user.email=vespera@localhost commit -qm scripts
  chown nobody "$work/home"
  # [what, the folder that is root's]
  cases=("a clone that is root's|$work/clone"
         "the user's clone with a build folder root made|$work/clone/build")
  for c in "${cases[@]}"; do
    what=${c%%|*} blocked=${c#*|}
    chown -R root:root "$work/clone"
    [ "$blocked" = "$work/clone" ] || { chown -R nobody "$work/clone"; mkdir -p "$blocked"; chown root "$blocked"; }
    status=0
    out=$(cd / && runuser -u nobody -- env PATH="$work/bin:$PATH" "$work/clone/scripts/play" 2>&1) || status=$?
    [ "$status" -eq 1 ] || fail "$what: exit status $status, not 1"
    grep -qF "vespera: nobody has no permission to write $blocked (it belongs to root)" <<<"$out" || fail "$what: $out"
    grep -qF "git clone \"$work/clone\" ~/vespera" <<<"$out" || fail "$what: no way out named: $out"
    # The way out works as printed, up to the script it starts: git refuses to clone
    # another user's repository until told it is safe.
    way_out=$(sed -n '/^    /{s| && ~/vespera/scripts/play$||;p;}' <<<"$out")
    # From the user's home: the test's own folder may be closed to the user (root's home).
    if ! (cd "$work/home" && runuser -u nobody -- env HOME="$work/home" bash -euc "$way_out" >/dev/null 2>&1) ||
      [ ! -x "$work/home/vespera/scripts/play" ]; then
      fail "$what: the way out fails: $way_out"
    fi
    rm -rf "$work/clone/build" "$work/home/vespera" "$work/home/.gitconfig"
  done
else
  echo "scripts_tests: skipped the other user's clone (needs root to make one)"
fi

# npm: Debian's nodejs and npm are asked for only where no npm is on PATH (Debian's npm
# conflicts with a node that brings its own).
mkdir "$work/no-npm" "$work/with-npm"
ln -s "$(command -v dirname)" "$work/no-npm/dirname"
ln -s "$(command -v dirname)" "$work/with-npm/dirname"
cp "$work/bin/cmake" "$work/with-npm/npm"
web_test_packages() {
  PATH=$1 /bin/bash -c 'source "$1/scripts/setup.sh"; echo "${web_test_packages[*]}"' _ "$root_dir"
}
# [PATH, the packages asked for]
browsers="chromium firefox-esr webkit2gtk-driver xvfb"
for c in "$work/no-npm|$browsers nodejs npm" "$work/with-npm|$browsers"; do
  asked=$(web_test_packages "${c%%|*}")
  [ "$asked" = "${c#*|}" ] || fail "PATH=${c%%|*}: asks for $asked"
done

# The manual page of a program whose path has spaces is the same page ("can't get
# `--help' info" before).
mkdir "$work/plain" "$work/a b"
cp "$vespera" "$work/plain/vespera"
cp "$vespera" "$work/a b/vespera"
for dir in "$work/plain" "$work/a b"; do
  "$root_dir/tools/man_page.sh" "$(command -v help2man)" "$dir/vespera" vespera 1.0 "plays the show" \
    "$root_dir/man/vespera.h2m" "$dir/vespera.1.gz" || fail "the manual page in $dir"
done
cmp -s "$work/plain/vespera.1.gz" "$work/a b/vespera.1.gz" || fail "the manual page differs in a path with spaces"

if [ "$failures" -ne 0 ]; then
  echo "scripts_tests: $failures failed" >&2
  exit 1
fi
echo "scripts_tests: all passed"
