#!/usr/bin/env bash
# Times this library against resvg-js and Skia (@napi-rs/canvas) on public-domain illustrations
# and icons (the Debian package openclipart-svg), a generated millimetre grid and three generated
# random polygons (2,000, 5,000 and 20,000 points), interleaved in one run, and prints the medians
# and ratios at widths 512 and 2048.
#
#   bash bench/compare/compare.sh [--build DIR] [--cache DIR] [--widths 512,2048] [--budget S]
#                                 [--json OUT] [FILE...]
#
# Installs what is missing: the two npm packages into the cache folder (outside the repository;
# default ~/.cache/karvane-compare) and openclipart-svg with apt-get. Without FILEs it picks the ten
# largest illustrations of openclipart-svg, a batch of small icons, the grid and the polygons. The
# library comes from the build folder (default build/, made by scripts/test.sh).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
build="$root/build"
cache="${KARVANE_COMPARE_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/karvane-compare}"
widths="512,2048"
budget="3"
json=""
files=()
while [ $# -gt 0 ]; do
  case "$1" in
    --build) build="$(cd "$2" && pwd)"; shift 2 ;;
    --cache) cache="$2"; shift 2 ;;
    --widths) widths="$2"; shift 2 ;;
    --budget) budget="$2"; shift 2 ;;
    --json) json="$2"; shift 2 ;;
    -h|--help) sed -n 2,14p "$0"; exit 0 ;;
    *) files+=("$1"); shift ;;
  esac
done
case "$cache" in
  "$root"|"$root"/*) echo "the cache folder must lie outside the repository: $cache" >&2; exit 2 ;;
esac
mkdir -p "$cache"

library="$build/libKarvaneSVG.so.2"
[ -f "$library" ] || { echo "no $library: build first (bash scripts/test.sh)" >&2; exit 1; }
command -v node >/dev/null && command -v npm >/dev/null || { echo "node and npm are needed" >&2; exit 1; }

# The two peers, at the versions the comparison is stated for.
if [ ! -d "$cache/node_modules/@resvg/resvg-js" ] || [ ! -d "$cache/node_modules/@napi-rs/canvas" ]; then
  echo "installing @resvg/resvg-js 2.6.2 and @napi-rs/canvas 1.2.1 into $cache" >&2
  npm install --silent --no-audit --no-fund --prefix "$cache" @resvg/resvg-js@2.6.2 @napi-rs/canvas@1.2.1 >&2
fi

clipart=/usr/share/openclipart/svg
if [ ${#files[@]} -eq 0 ] && ! dpkg-query -W -f='${Status}' openclipart-svg 2>/dev/null | grep -q "install ok installed"; then
  echo "installing openclipart-svg" >&2
  sudo_cmd=""
  [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
  $sudo_cmd apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq openclipart-svg >&2
fi

# The timing driver, built against the library under test.
driver="$cache/karvane_driver"
g++ -O2 -std=c++17 -I"$root/include" "$here/karvane_driver.cpp" -o "$driver" \
  -L"$build" -l:libKarvaneSVG.so.2 -Wl,-rpath,"$build"

font=""
for candidate in /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf; do
  [ -f "$candidate" ] && font="$candidate"
done

if [ ${#files[@]} -eq 0 ]; then
  # The ten largest illustrations.
  mapfile -t largest < <(find "$clipart" -name '*.svg' -printf '%s %p\n' | sort -rn | head -10 | cut -d' ' -f2-)
  files+=("${largest[@]}")
  # A batch of small icons: sixteen files of 2 to 6 KB, the same ones every run.
  mapfile -t icons < <(find "$clipart" -name '*.svg' -size +2k -size -6k -printf '%p\n' | sort | awk 'NR % 40 == 1' | head -16)
  files+=("batch:icons (${#icons[@]} files):$(IFS=,; echo "${icons[*]}")")
  node "$here/make_grid.js" "$cache/millimetre_grid.svg"
  files+=("$cache/millimetre_grid.svg")
  # Random polygons whose edges cross each other hundreds of thousands to millions of times.
  for points in 2000 5000 20000; do
    node "$here/make_random_polygon.js" "$cache/random_polygon_$points.svg" "$points"
    files+=("$cache/random_polygon_$points.svg")
  done
fi

args=(--driver "$driver" --modules "$cache/node_modules" --widths "$widths" --budget "$budget")
[ -n "$font" ] && args+=(--font "$font")
[ -n "$json" ] && args+=(--json "$json")
exec node "$here/compare.js" "${args[@]}" "${files[@]}"
