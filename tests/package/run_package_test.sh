#!/usr/bin/env bash
# Drives the installed package as a user would: installs the build into a temporary prefix,
# builds the README's minimal program with pkg-config and with find_package, runs both, and runs
# the installed karvane-render on a document with text and no --font.
#
#   bash tests/package/run_package_test.sh [BUILD_DIR]     (default: build)
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "package test: $*" >&2; exit 1; }

# An unusual prefix, moved after installation: nothing may depend on where it was installed.
cmake --install "$build" --prefix "$work/first" >/dev/null
mv "$work/first" "$work/prefix"
prefix="$work/prefix"
libdir="$(dirname "$(find "$prefix" -name libKarvaneSVG.so.2 | head -1)")"
[ -f "$prefix/bin/karvane-render" ] || fail "karvane-render is not installed under bin/"
[ -f "$prefix/include/karvane_svg.h" ] || fail "the header is not installed"
pcdir="$libdir/pkgconfig"
grep -q "$work" "$pcdir/KarvaneSVG.pc" && fail "KarvaneSVG.pc names the install folder"

# The library: the 43 quor functions only, and no system font lookup of its own.
exports="$(nm -D --defined-only "$libdir/libKarvaneSVG.so.2" | awk '{print $3}')"
[ "$(grep -c '^quor' <<<"$exports")" -eq 43 ] || fail "the library does not export 43 quor functions"
grep -v '^quor' <<<"$exports" && fail "the library exports more than the quor functions"
readelf -d "$libdir/libKarvaneSVG.so.2" | grep -q fontconfig && fail "the library links fontconfig"

# The README's minimal program, exactly as printed there.
app="$work/app"
mkdir -p "$app"
awk '/^## Linking/ {linking = 1} linking && /^```c$/ {copy = 1; next} copy && /^```$/ {exit} copy' \
  "$root/README.md" >"$app/app.c"
[ -s "$app/app.c" ] || fail "no C program in the README's Linking section"
expected="64x48 pixel(16,16) = FF8000FF"
font=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf

export PKG_CONFIG_PATH="$pcdir"
# shellcheck disable=SC2046
cc -std=c99 -Wall -Wextra -Werror "$app/app.c" -o "$app/app_pkgconfig" $(pkg-config --cflags --libs KarvaneSVG) -lm
out="$(LD_LIBRARY_PATH="$libdir" "$app/app_pkgconfig" "$font")"
[ "$out" = "$expected" ] || fail "pkg-config program printed '$out', not '$expected'"

cat >"$app/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.20)
project(app C)
find_package(KarvaneSVG REQUIRED)
add_executable(app app.c)
target_link_libraries(app PRIVATE KarvaneSVG::KarvaneSVG m)
CMAKE
cmake -S "$app" -B "$app/build" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_C_FLAGS="-Wall -Werror" >/dev/null
cmake --build "$app/build" >/dev/null
out="$("$app/build/app")"
[ "$out" = "$expected" ] || fail "find_package program printed '$out', not '$expected'"

# The installed renderer, without --font: the system's sans-serif face draws the text.
render="$prefix/bin/karvane-render"
pixels() { python3 "$root/tests/tools/png_pixels.py" "$@"; }
doc="$root/tests/package/text.svg"
"$render" "$doc" -b white -o "$work/text.png" 2>"$work/text.err" || fail "karvane-render failed: $(cat "$work/text.err")"
"$render" --no-system-fonts "$doc" -b white -o "$work/none.png" 2>"$work/none.err" ||
  fail "karvane-render --no-system-fonts failed"
grep -q '^\[W\] Missing font resource' "$work/none.err" || fail "no missing-font warning without fonts"
grep -q '^karvane-render: text was left out' "$work/none.err" || fail "the tool does not say the text was left out"
# Outside the text's box (x 8..100, y 8..50) every pixel is the background or the blue square;
# without fonts the text's box stays white.
plain="$(pixels "$work/none.png" --other 0,0,100,60,FFFFFFFF 100,40 | tr '\n' ' ')"
[ "$plain" = "120x60 0 0080FFFF " ] || fail "without fonts the image is '$plain'"
if [ -n "$(fc-match -f '%{file}' sans-serif 2>/dev/null)" ]; then
  [ ! -s "$work/text.err" ] || fail "karvane-render with system fonts warned: $(cat "$work/text.err")"
  # shellcheck disable=SC2207
  drawn=($(pixels "$work/text.png" --other 0,0,120,8,FFFFFFFF --other 0,50,100,60,FFFFFFFF \
    --other 0,0,8,60,FFFFFFFF --other 8,8,100,50,FFFFFFFF 100,40))
  [ "${drawn[0]} ${drawn[1]} ${drawn[2]} ${drawn[3]} ${drawn[5]}" = "120x60 0 0 0 0080FFFF" ] ||
    fail "text drawn outside its box: ${drawn[*]}"
  # Two capital H of 40 px: at least 300 of the box's pixels are not white.
  [ "${drawn[4]}" -ge 300 ] || fail "only ${drawn[4]} text pixels with the system's fonts"
else
  echo "package test: fontconfig finds no sans-serif font: the text check is skipped" >&2
fi
echo "package test: passed"
