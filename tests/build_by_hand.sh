#!/usr/bin/env bash
# The README's "Building by hand", as a newcomer follows it: a fresh Debian 12 (a
# minimal debootstrap from the Debian archive this machine's apt uses), exactly the
# packages the README lists installed without their recommendations, the committed tree
# copied in, and the README's build command run; then the programs it built start.
# Prints the time of each step. Needs root and the network to Debian's archive, and
# takes some minutes, so it is not among the default tests; the lead runs it:
#   tests/build_by_hand.sh            the whole check in a chroot
#   tests/build_by_hand.sh --lists    only that the README lists what scripts/setup.sh installs
set -euo pipefail
root_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
readme=$root_dir/README.md

# The README's section, and in it the install line and the first build line.
section=$(awk '/^## Building by hand/ { on = 1; next } /^## / { on = 0 } on' "$readme")
install_line=$(grep -m1 '^sudo apt-get install ' <<<"$section" || true)
build_line=$(grep -m1 '^cmake --preset release' <<<"$section" | sed 's/ *#.*//' || true)
if [ -z "$install_line" ] || [ -z "$build_line" ]; then
  echo "build_by_hand: the README's 'Building by hand' has no 'sudo apt-get install' line or no build line" >&2
  exit 1
fi
read -r -a listed <<<"${install_line#sudo apt-get install }"

# One list in two places: what the scripts install to build is what the README says.
# shellcheck source=../scripts/setup.sh
source "$root_dir/scripts/setup.sh"
if [ "$(printf '%s\n' "${listed[@]}" | sort)" != "$(printf '%s\n' "${build_packages[@]}" | sort)" ]; then
  echo "build_by_hand: the README lists '${listed[*]}', scripts/setup.sh builds with '${build_packages[*]}'" >&2
  exit 1
fi
# And the tests' list beside it.
tests_listed=$(awk '/^## Building by hand/ { on = 1; next } /^## / { on = 0 } on' "$readme" | tr '\n' ' ' |
  sed -n 's/.*For the tests also `\([^`]*\)`.*/\1/p')
if [ "$(printf '%s\n' $tests_listed | sort)" != "$(printf '%s\n' "${test_packages[@]}" | sort)" ]; then
  echo "build_by_hand: the README's tests need '$tests_listed', scripts/setup.sh installs '${test_packages[*]}'" >&2
  exit 1
fi
if [ "${1:-}" = --lists ]; then
  echo "build_by_hand: the README lists the packages scripts/setup.sh builds with"
  exit 0
fi

if [ "$(id -u)" -ne 0 ]; then
  echo "build_by_hand: run as root (debootstrap and chroot)" >&2
  exit 1
fi
install_missing "${build_check_packages[@]}"

# Debian's archive as this machine's apt has it, or the usual one.
mirror=$(awk '/^URIs:/ { uri = $2 } /^Suites:/ && / bookworm( |$)/ && uri { print uri; exit }' \
  /etc/apt/sources.list.d/*.sources 2>/dev/null || true)
[ -n "$mirror" ] || mirror=$(awk '$1 == "deb" && $3 == "bookworm" { print $2; exit }' /etc/apt/sources.list 2>/dev/null || true)
[ -n "$mirror" ] || mirror=http://deb.debian.org/debian

work=$(mktemp -d /var/tmp/vespera-build-by-hand.XXXXXX)
chmod 755 "$work"  # apt's own user downloads into it
cleanup() {
  umount "$work/proc" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
step_start=0
step() {
  local now
  now=$(date +%s)
  [ "$step_start" -eq 0 ] || echo "build_by_hand:   $((now - step_start)) s"
  step_start=$now
  [ $# -eq 0 ] || echo "build_by_hand: $*"
}
began=$(date +%s)

step "a fresh Debian 12 from $mirror (debootstrap --variant=minbase bookworm)"
debootstrap --variant=minbase bookworm "$work" "$mirror" >"$work.log" 2>&1 || {
  tail -20 "$work.log" >&2
  rm -f "$work.log"
  exit 1
}
rm -f "$work.log"
cp /etc/resolv.conf "$work/etc/resolv.conf"
mount -t proc proc "$work/proc"

step "the README's packages, without their recommendations: ${listed[*]}"
chroot "$work" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin DEBIAN_FRONTEND=noninteractive \
  sh -c "apt-get update -qq && apt-get install -y -qq --no-install-recommends ${listed[*]}" >"$work/apt.log" 2>&1 || {
  tail -20 "$work/apt.log" >&2
  echo "build_by_hand: FAILED: the README's packages do not install in a fresh Debian 12" >&2
  exit 1
}

step "the committed tree, built by the README's line: $build_line"
mkdir "$work/vespera"
git -C "$root_dir" archive HEAD | tar -x -C "$work/vespera"
chroot "$work" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root CMAKE_BUILD_PARALLEL_LEVEL=4 \
  sh -c "cd /vespera && ($build_line) >/build.log 2>&1" || {
  tail -30 "$work/build.log" >&2
  echo "build_by_hand: FAILED: the README's build line fails in a fresh Debian with its packages" >&2
  exit 1
}

echo "build_by_hand:   $(grep -c 'Built target' "$work/build.log") targets built"
step "the programs it built"
chroot "$work" /vespera/build/vespera --version
chroot "$work" /vespera/build/vespera-render --quiet --key 20=esc --text - | grep -q 'Qu¡TTeR!!!'
step
echo "build_by_hand: the README's package list configures and builds in a fresh Debian 12 ($(($(date +%s) - began)) s)"
