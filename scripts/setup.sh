#!/usr/bin/env bash
# Installs the Debian packages the build and tests need (only those missing), then configures and builds.
set -euo pipefail
cd "$(dirname "$0")/.."

packages="libpugixml-dev libfreetype-dev libharfbuzz-dev cmake ninja-build pkg-config g++ libgtest-dev libbenchmark-dev libpng-dev zlib1g-dev binutils"
# The renderer tool finds the system's fonts with fontconfig; fonts-dejavu-core is its default face.
packages="$packages libfontconfig-dev fontconfig"
# The renderer and package tests read PNG files with python3.
packages="$packages python3"
# Fonts the text tests read (each test skips cleanly without its font).
packages="$packages fonts-dejavu-core fonts-dejavu-web fonts-cantarell fonts-freefont-otf fonts-wqy-zenhei fonts-noto-color-emoji"
# clang with its sanitizer and libFuzzer runtimes: the fuzz targets and the ThreadSanitizer build.
packages="$packages clang libclang-rt-14-dev"
missing=""
for p in $packages; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
if [ -n "$missing" ]; then
  sudo_cmd=""
  [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
  $sudo_cmd apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq $missing
fi

build_dir="${1:-build}"
shift || true
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE="${KARVANE_BUILD_TYPE:-RelWithDebInfo}" "$@"
cmake --build "$build_dir"
