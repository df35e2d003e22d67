# Shared by scripts/play, scripts/test, scripts/fuzz and scripts/soak: install the
# Debian packages that are missing, then configure and build. Sourced, not run.
set -euo pipefail

root_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# What building needs, and what the tests need on top.
build_packages=(cmake g++ make pkg-config libsdl2-dev vgabios libgtest-dev googletest libbenchmark-dev
                libcli11-dev libpng-dev libsndfile1-dev libgif-dev help2man)
test_packages=(xvfb xdotool ffmpeg clang-format lintian desktop-file-utils man-db)
# What scripts/package needs on top of building: dpkg-shlibdeps, and file to find the binaries.
package_packages=(dpkg-dev file)
# The web build (node 20 and its npm come with the machine), and the browser its tests use.
web_packages=(emscripten)
web_test_packages=(chromium)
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

# build_preset PRESET [TARGET...]: configure and build (everything, or the targets).
build_preset() {
  local preset=$1
  shift
  cmake --preset "$preset" -S "$root_dir" >/dev/null
  if [ $# -gt 0 ]; then
    cmake --build --preset "$preset" -j "$(nproc)" --target "$@"
  else
    cmake --build --preset "$preset" -j "$(nproc)"
  fi
}
