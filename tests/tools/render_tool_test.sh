#!/usr/bin/env bash
# karvane-render as a user meets it: bad input of every kind gives one line naming the reason
# and a non-zero status (never a crash), and the command-line conventions hold.
#
#   bash tests/tools/render_tool_test.sh path/to/karvane-render
set -uo pipefail
tool="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
here="$(cd "$(dirname "$0")" && pwd)"
work="$(mktemp -d)"
trap 'chmod -R u+rwx "$work"; rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
pixels() { python3 "$here/png_pixels.py" "$@" | tr '\n' ' '; }
cd "$work" || exit 1

cat >good.svg <<'SVG'
<svg xmlns="http://www.w3.org/2000/svg" width="40" height="20">
  <rect width="20" height="20" fill="#ff0000"/>
</svg>
SVG
# Draws the red square, then stops at the paint IRI to a missing element: the blue square
# after it is never drawn.
cat >partial.svg <<'SVG'
<svg xmlns="http://www.w3.org/2000/svg" width="40" height="20">
  <rect width="20" height="20" fill="#ff0000"/>
  <rect x="20" width="10" height="20" fill="url(#missing)"/>
  <rect x="30" width="10" height="20" fill="#0000ff"/>
</svg>
SVG
printf '<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10">\n  <rect width="5"' >truncated.svg
: >empty.svg
printf '<sv\0g>\1\2\3' >binary.svg
printf '\377\376<\0s\0v\0g\0' >utf16.svg
printf '<html xmlns="http://www.w3.org/1999/xhtml"/>' >html.svg
printf '<svg xmlns="http://www.w3.org/2000/svg" width="5000" height="10"/>' >huge.svg
printf '<svg xmlns="http://www.w3.org/2000/svg"/>' >sizeless.svg
gzip -c good.svg >good.svgz
head -c 40 good.svgz >truncated.svgz
mkdir folder

# The failure cases: arguments | status | the one line of standard error (an extended regex).
# No image may be written by any of them.
cases=(
  "missing.svg out.png|1|^karvane-render: missing\.svg: No such file or directory$"
  "folder out.png|1|^karvane-render: folder: Is a directory$"
  "empty.svg out.png|1|^karvane-render: empty\.svg is empty$"
  "truncated.svg out.png|1|^karvane-render: truncated\.svg:2:17: not well-formed XML: .+$"
  "binary.svg out.png|1|^karvane-render: binary\.svg holds binary data \(a NUL byte at offset 3\), not SVG text$"
  "utf16.svg out.png|1|^karvane-render: utf16\.svg is UTF-16 text; only UTF-8 is read$"
  "truncated.svgz out.png|1|^karvane-render: truncated\.svgz is truncated gzip data$"
  "html.svg out.png|1|^karvane-render: html\.svg: not an SVG document: Outermost element is not an <svg> element$"
  "huge.svg out.png|1|^karvane-render: the image would be 5000x10 pixels, larger than the largest image \(4096\).*$"
  "good.svg missing-folder/out.png|1|^karvane-render: cannot write missing-folder/out\.png: No such file or directory$"
  "good.svg folder|1|^karvane-render: cannot write folder: Is a directory$"
  "-w 0 good.svg out.png|2|^karvane-render: --width must be a whole number from 1 to 4096, not '0'$"
  "--height -5 good.svg out.png|2|^karvane-render: --height must be a whole number from 1 to 4096, not '-5'$"
  "-w 4097 good.svg out.png|2|^karvane-render: --width must be a whole number from 1 to 4096, not '4097'$"
  "-h 12px good.svg out.png|2|^karvane-render: --height must be a whole number from 1 to 4096, not '12px'$"
  "-z 0 good.svg out.png|2|^karvane-render: --zoom must be a positive number, not '0'$"
  "-z 2 -w 10 good.svg out.png|2|^karvane-render: --zoom cannot be combined with --width or --height.*$"
  "--frobnicate good.svg out.png|2|^karvane-render: unknown option --frobnicate \(see --help\)$"
  "-w|2|^karvane-render: -w needs a value \(see --help\)$"
  "-b purple good.svg out.png|2|^karvane-render: --background must be RRGGBB, RRGGBBAA, white, black or none, not 'purple'$"
  "--quality 3 good.svg out.png|2|^karvane-render: --quality must be 0, 1 or 2, not '3'$"
  "--font missing.ttf good.svg out.png|1|^karvane-render: font missing\.ttf cannot be read: No such file or directory$"
  "--font good.svg good.svg out.png|1|^karvane-render: font good\.svg is not a font file .*$"
  "--font x.ttf:serif,roman good.svg out.png|2|^karvane-render: unknown generic family 'roman' in --font \(see --help\)$"
  "good.svg out.png extra.png|2|^karvane-render: too many files.*$"
  "|2|^karvane-render: no input file \(see --help\)$"
)
for entry in "${cases[@]}"; do
  IFS='|' read -r args status pattern <<<"$entry"
  rm -f out.png
  # shellcheck disable=SC2086
  "$tool" $args </dev/null >stdout.bin 2>stderr.txt
  got=$?
  [ "$got" -eq "$status" ] || fail "'$args': status $got, not $status ($(head -c 300 stderr.txt))"
  [ "$(wc -l <stderr.txt)" -eq 1 ] || fail "'$args': $(wc -l <stderr.txt) lines on stderr: $(head -c 300 stderr.txt)"
  grep -Eq "$pattern" stderr.txt || fail "'$args': stderr '$(head -c 300 stderr.txt)' does not match $pattern"
  [ ! -e out.png ] || fail "'$args': an image was written"
done

# Unreadable input (only a user other than root can be refused).
if [ "$(id -u)" -ne 0 ]; then
  cp good.svg locked.svg && chmod 000 locked.svg
  "$tool" locked.svg out.png 2>stderr.txt
  [ $? -eq 1 ] && grep -Eq '^karvane-render: locked\.svg: Permission denied$' stderr.txt ||
    fail "unreadable input: $(cat stderr.txt)"
fi

# Conventions: --help and --version on standard output with status 0.
"$tool" --help >stdout.txt 2>stderr.txt
[ $? -eq 0 ] && [ ! -s stderr.txt ] && grep -q '^usage: karvane-render' stdout.txt && grep -q '^Exit status:' stdout.txt ||
  fail "--help"
"$tool" --version >stdout.txt 2>stderr.txt
[ $? -eq 0 ] && [ "$(cat stdout.txt)" = "karvane-render, libKarvaneSVG 2.0.1 (Vell version)" ] || fail "--version: $(cat stdout.txt)"

# Successful renders: arguments | expected "WIDTHxHEIGHT pixel..." of the points 5,5 and 25,5
# (and the last pixel) of the image written to out.png.
renders=(
  "good.svg out.png|40x20 FF0000FF 00000000 00000000"
  "good.svg -o out.png -b white|40x20 FF0000FF FFFFFFFF FFFFFFFF"
  "-b black good.svg out.png|40x20 FF0000FF 000000FF 000000FF"
  "-b none good.svg out.png|40x20 FF0000FF 00000000 00000000"
  "-b '#00ff0080' good.svg out.png|40x20 FF0000FF 00FF0080 00FF0080"
  "-w 80 good.svg --output=out.png|80x40 FF0000FF FF0000FF 00000000"
  "-h 40 good.svg out.png|80x40 FF0000FF FF0000FF 00000000"
  "-w 40 -h 40 good.svg out.png|40x40 00000000 00000000 00000000"
  "-z 2 good.svg out.png|80x40 FF0000FF FF0000FF 00000000"
  "--width 40 --height 20 good.svgz out.png|40x20 FF0000FF 00000000 00000000"
  "--quality 0 good.svg out.png|40x20 FF0000FF 00000000 00000000"
)
for entry in "${renders[@]}"; do
  IFS='|' read -r args expected <<<"$entry"
  rm -f out.png
  eval "\"$tool\" $args" 2>stderr.txt
  got=$?
  [ "$got" -eq 0 ] && [ ! -s stderr.txt ] || fail "'$args': status $got, stderr $(head -c 300 stderr.txt)"
  [ -f out.png ] || { fail "'$args': no image"; continue; }
  size="$(python3 "$here/png_pixels.py" out.png | head -1)"
  last="$((${size%x*} - 1)),$((${size#*x} - 1))"
  [ "$(pixels out.png 5,5 25,5 "$last")" = "$expected " ] ||
    fail "'$args': pixels $(pixels out.png 5,5 25,5 "$last"), not $expected"
done
# -w 40 -h 40 centres the square document: its red square spans rows 10 to 29.
"$tool" -w 40 -h 40 good.svg out.png && [ "$(pixels out.png 5,15 25,15)" = "40x40 FF0000FF 00000000 " ] ||
  fail "-w 40 -h 40 does not centre the document"

# A document without width, height and viewBox takes the size of the screen the tool gives the
# library.
"$tool" sizeless.svg out.png && [ "$(pixels out.png)" = "1920x1080 " ] || fail "sizeless document: $(pixels out.png)"

# Standard input to standard output.
"$tool" - - <good.svg >stdout.png 2>stderr.txt
[ $? -eq 0 ] && [ "$(pixels stdout.png 5,5 25,5)" = "40x20 FF0000FF 00000000 " ] || fail "- -: $(cat stderr.txt)"
gzip -c good.svg | "$tool" -b white - >stdout.png 2>stderr.txt
[ $? -eq 0 ] && [ "$(pixels stdout.png 5,5 25,5)" = "40x20 FF0000FF FFFFFFFF " ] || fail "gzip on stdin: $(cat stderr.txt)"
# A full disk, on standard output and on a named output (which, not being a regular file, stays).
"$tool" good.svg - >/dev/full 2>stderr.txt
got=$?
[ "$got" -eq 1 ] && grep -Eq '^karvane-render: cannot write standard output: .*No space left on device$' stderr.txt ||
  fail "full disk: status $got, $(cat stderr.txt)"
"$tool" good.svg -o /dev/full 2>stderr.txt
got=$?
[ "$got" -eq 1 ] && grep -Eq '^karvane-render: cannot write /dev/full: .*No space left on device$' stderr.txt ||
  fail "full disk: status $got, $(cat stderr.txt)"
[ -c /dev/full ] || fail "/dev/full was removed"
"$tool" missing.svg - >stdout.png 2>/dev/null
[ ! -s stdout.png ] || fail "a failure wrote to standard output"

# A draw that stops at an element in error: the image holds what came before, status 3, and the
# library's error line and the tool's note are on stderr.
rm -f out.png
"$tool" partial.svg out.png 2>stderr.txt
got=$?
[ "$got" -eq 3 ] || fail "partial draw: status $got"
[ "$(pixels out.png 5,5 25,5 35,5)" = "40x20 FF0000FF 00000000 00000000 " ] ||
  fail "partial draw: pixels $(pixels out.png 5,5 25,5 35,5)"
grep -q '^\[E\] <rect> has a fill IRI to missing element "missing"$' stderr.txt || fail "partial draw: no library error line"
grep -q '^karvane-render: the draw stopped early: invalid SVG (6)' stderr.txt || fail "partial draw: no note"

# Missing fonts: the library's warning and the tool's note; --quiet keeps both back.
printf '<svg xmlns="http://www.w3.org/2000/svg" width="20" height="20"><text y="15">A</text></svg>' >text.svg
"$tool" --no-system-fonts text.svg out.png 2>stderr.txt
[ $? -eq 0 ] && grep -q '^\[W\] Missing font resource$' stderr.txt && grep -q '^karvane-render: text was left out' stderr.txt ||
  fail "missing font: $(cat stderr.txt)"
"$tool" --quiet --no-system-fonts text.svg out.png 2>stderr.txt
[ $? -eq 0 ] && [ ! -s stderr.txt ] || fail "--quiet: $(cat stderr.txt)"

# A family the document names, without a generic fallback, is found when installed: in an
# attribute with character-reference quotes, or in a style declaration.
if [ -n "$(fc-list 'DejaVu Serif' file 2>/dev/null)" ]; then
  for family in 'font-family="&quot;DejaVu Serif&quot;"' "style=\"font-family: 'DejaVu Serif', Nowhere\""; do
    printf '<svg xmlns="http://www.w3.org/2000/svg" width="60" height="40"><text x="5" y="30" font-size="30" %s>H</text></svg>' \
      "$family" >named.svg
    "$tool" -b white named.svg out.png 2>stderr.txt
    [ $? -eq 0 ] && [ ! -s stderr.txt ] || fail "named family $family: $(cat stderr.txt)"
    # The capital H lies within x 5..35, y 5..31; at least 100 of its pixels are drawn.
    drawn=($(python3 "$here/png_pixels.py" out.png --other 0,0,60,4,FFFFFFFF --other 36,0,60,40,FFFFFFFF \
      --other 0,32,60,40,FFFFFFFF --other 5,4,36,32,FFFFFFFF))
    [ "${drawn[1]} ${drawn[2]} ${drawn[3]}" = "0 0 0" ] && [ "${drawn[4]}" -ge 100 ] ||
      fail "named family $family: pixels ${drawn[*]}"
  done
fi

# Control characters a document brings into the log are not passed to the terminal.
printf '<svg xmlns="http://www.w3.org/2000/svg" width="4" height="4"><rect id="a\033]0;x\007" width="4" height="4" fill="url(#m)"/></svg>' >escape.svg
"$tool" escape.svg out.png 2>stderr.txt
grep -q $'\033' stderr.txt && fail "an escape character reached stderr"

[ "$failures" -eq 0 ] || { echo "$failures failures" >&2; exit 1; }
echo "render tool test: passed"
