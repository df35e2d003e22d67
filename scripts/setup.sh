# Shared by scripts/play, scripts/test, scripts/fuzz and scripts/soak: install the
# Debian packages that are missing, then configure and build. Sourced, not run.
set -euo pipefail

root_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# What building needs, and what the tests need on top.
build_packages=(cmake g++ make pkg-config libsdl2-dev vgabios libgtest-dev googletest libbenchmark-dev
                libcli11-dev libpng-dev libsndfile1-dev libgif-dev help2man libxfixes-dev)
# git: the format check lists the sources with it, the package's tests clone the tree.
# appstream and librsvg2-bin: the package's tests validate its metainfo and draw its scalable icon.
test_packages=(xvfb xdotool ffmpeg clang-format lintian desktop-file-utils appstream librsvg2-bin man-db git)
# tests/build_by_hand.sh: a fresh Debian to follow the README's "Building by hand" in.
build_check_packages=(debootstrap)
# What scripts/package needs on top of building: dpkg-shlibdeps, and file to find the binaries.
package_packages=(dpkg-dev file)
# The Windows build (scripts/windows): the cross compiler, dpkg-source for the libraries'
# Debian sources, zip; and Wine to test the programs under.
windows_packages=(g++-mingw-w64-x86-64-posix dpkg-dev zip)
windows_test_packages=(wine64 xvfb xdotool)
# The web build (emscripten brings node), and the three engines its tests use: Chromium
# and Firefox ESR with the driver npm installs, WebKit through its own WebDriver under a
# virtual X server; Debian's npm, unless a node with its own npm is already there (some
# machines bring one; Debian's npm package conflicts with it).
web_packages=(emscripten)
web_test_packages=(chromium firefox-esr webkit2gtk-driver xvfb)
command -v npm >/dev/null 2>&1 || web_test_packages+=(nodejs npm)
# The fuzzing build: clang's libFuzzer and its sanitizer runtimes (a recommendation of
# clang, so named here), and the coverage tools of scripts/fuzz --coverage.
fuzz_packages=(clang libfuzzer-14-dev libclang-rt-14-dev llvm-14)

install_missing() {
  local missing=()
  local p
  for p in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
      missing+=("$p")
    fi
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -ne 0 ]; then
    echo "These Debian packages are missing; install them and run this again:" >&2
    echo "  sudo apt-get install ${missing[*]}" >&2
    exit 1
  fi
  echo "Installing: ${missing[*]}" >&2
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

# The folder a preset builds in, as CMakePresets.json names them.
preset_dir() {
  if [ "$1" = release ]; then echo "$root_dir/build"; else echo "$root_dir/build-$1"; fi
}

# Stops with what to do when the build folder cannot be written (a clone that belongs
# to another user), before CMake fails there with words that name no permission.
check_writable() {
  local dir=$1 blocked
  if [ -e "$dir" ]; then
    blocked=$(find "$dir" ! -writable -print -quit 2>/dev/null || echo "$dir")
  elif [ ! -w "$root_dir" ]; then
    blocked=$root_dir
  fi
  [ -z "${blocked:-}" ] && return 0
  local user owner
  user=$(id -un)
  owner=$(stat -c %U "$blocked")
  echo "vespera: $user has no permission to write $blocked (it belongs to $owner), so it cannot build." >&2
  echo "  Build in a clone of your own:" >&2
  # A git with the ownership check refuses to read, and so to clone, another user's
  # repository until it is named safe.
  if [ -e "$root_dir/.git" ] && ! git -C "$root_dir" rev-parse --git-dir >/dev/null 2>&1; then
    echo "    git config --global --add safe.directory \"$root_dir/.git\"" >&2
  fi
  echo "    git clone \"$root_dir\" ~/vespera && ~/vespera/scripts/${0##*/}" >&2
  echo "  or run this as $owner." >&2
  exit 1
}

# cmake_in_root ARGS...: CMake with its presets, which it reads from the current folder.
cmake_in_root() {
  (cd "$root_dir" && cmake "$@")
}

# build_preset PRESET [TARGET...]: configure and build (everything, or the targets).
build_preset() {
  local preset=$1
  shift
  check_writable "$(preset_dir "$preset")"
  cmake_in_root --preset "$preset" >/dev/null
  if [ $# -gt 0 ]; then
    cmake_in_root --build --preset "$preset" -j "$(nproc)" --target "$@"
  else
    cmake_in_root --build --preset "$preset" -j "$(nproc)"
  fi
}
