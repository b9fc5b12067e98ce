#!/usr/bin/env bash
# Checks that every `#include "…"` of the library's code points down the folder order listed in
# LAYOUT.md (lowest folder first): a file may include headers of its own folder and of folders
# listed before it, never of a folder listed after it. Also reports includes that name no file
# (in the library, tests, benchmarks and tools), and library folders missing from the list.
# Prints one line per finding, "file:line: ...", and exits 1 when there is any.
set -euo pipefail
cd "$(dirname "$0")/.."

# The order: the first `folder` of each item of the list under "## Folder order".
mapfile -t order < <(awk '/^## /{inside = ($0 ~ /^## Folder order/); next}
  inside && /^[-*] `[^`]+`/ {sub(/^[-*] `/, ""); sub(/`.*/, ""); print}' LAYOUT.md)
if [ "${#order[@]}" -eq 0 ]; then echo "LAYOUT.md: no folder order found" >&2; exit 2; fi
declare -A rank
for i in "${!order[@]}"; do rank[${order[$i]}]=$i; done

status=0
report() { echo "$1"; status=1; }

# The folder of a file: its directory, e.g. engine/raster.
folder_of() { local d; d=$(dirname "$1"); echo "${d#./}"; }

# Library code: every folder that holds a .h or .cpp must be listed.
mapfile -t product < <(git ls-files -- 'include/*' 'runtime/*' 'svg/*' 'engine/*' | grep -E '\.(h|cpp)$' || true)
for f in "${product[@]}"; do
  d=$(folder_of "$f")
  [ -n "${rank[$d]+x}" ] || report "$f:1: folder $d is not listed in LAYOUT.md's folder order"
done

# Every quoted include of the library, tests, benchmarks, fuzz programs and tools.
mapfile -t all < <(git ls-files -- '*.h' '*.cpp')
for f in "${all[@]}"; do
  d=$(folder_of "$f")
  while IFS=: read -r line target; do
    # A bare name is a header of the file's own folder, of include/ or of tests/ (test code).
    if [ -f "$target" ]; then path=$target
    elif [ -f "$d/$target" ]; then path=$d/$target
    elif [ -f "include/$target" ]; then path=include/$target
    elif [ -f "tests/$target" ]; then path=tests/$target
    else report "$f:$line: includes \"$target\", which names no file"; continue
    fi
    [ -n "${rank[$d]+x}" ] || continue  # only the library's folders are ordered
    t=$(folder_of "$path")
    if [ -z "${rank[$t]+x}" ]; then
      report "$f:$line: includes \"$target\" from $t, which is not a library folder"
    elif [ "${rank[$t]}" -gt "${rank[$d]}" ]; then
      report "$f:$line: includes \"$target\": $d may not include from $t, which LAYOUT.md lists above it"
    fi
  done < <(grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]+"' "$f" | sed -E 's/^([0-9]+):[^"]*"([^"]+)".*/\1:\2/')
done
exit $status
