#!/usr/bin/env bash
# Builds the fuzz programs (clang, libFuzzer, ASan and UBSan) in build-fuzz/ and runs them.
#
#   tests/fuzz/run_fuzz.sh [options] [target ...]
#     --seconds N   run each target for N seconds (default 60)
#     --runs N      stop each target after N executions in all (instead of --seconds)
#     --jobs N      parallel fuzzing processes per target (default 1; keep it low on a shared machine)
#     --timeout N   seconds after which one input counts as a hang (default 30: the sanitizers make
#                   the library about 20 times slower, so this is about 1.5 s of a normal build)
#     --keep-going  record crashes, hangs and leaks as artifacts and go on (fork mode)
#     --fresh       start from the seeds alone, in a corpus that is thrown away afterwards, with a
#                   fixed random seed, so that a run of fixed --runs is repeatable (CI)
#   Targets: svg_document_fuzz packing_fuzz font_resource_fuzz engine_draw_fuzz (default: all).
#
# Each target's growing corpus lives in build-fuzz/corpus/<target> (started from the seeds in
# tests/fuzz/corpus/); findings go to build-fuzz/artifacts/<target>/. Exits non-zero when a
# target found a crash, a hang, a leak or ran out of memory.
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$(pwd)

seconds=60
runs=""
jobs=1
timeout=30
keep_going=0
fresh=0
targets=()
while [ $# -gt 0 ]; do
  case "$1" in
    --seconds) seconds=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --jobs) jobs=$2; shift 2 ;;
    --timeout) timeout=$2; shift 2 ;;
    --keep-going) keep_going=1; shift ;;
    --fresh) fresh=1; shift ;;
    -h|--help) sed -n '2,15p' "$0"; exit 0 ;;
    *) targets+=("$1"); shift ;;
  esac
done
[ ${#targets[@]} -eq 0 ] && targets=(svg_document_fuzz packing_fuzz font_resource_fuzz engine_draw_fuzz)

if [ ! -f build-fuzz/build.ninja ]; then
  CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKARVANE_WERROR=ON \
    -DKARVANE_FUZZ=ON -DKARVANE_TESTS=OFF -DKARVANE_BENCH=OFF >/dev/null
fi
nice cmake --build build-fuzz --target "${targets[@]}"

seeds_of() {
  case "$1" in
    svg_document_fuzz) echo svg ;;
    packing_fuzz) echo packing ;;
    font_resource_fuzz) echo font ;;
    engine_draw_fuzz) echo engine ;;
  esac
}

status=0
for target in "${targets[@]}"; do
  corpus="$root/build-fuzz/corpus/$target"
  artifacts="$root/build-fuzz/artifacts/$target"
  if [ "$fresh" -eq 1 ]; then
    corpus="$root/build-fuzz/fresh/corpus/$target"
    artifacts="$root/build-fuzz/fresh/artifacts/$target"
    rm -rf "$corpus" "$artifacts"
  fi
  mkdir -p "$corpus" "$artifacts"
  seeds="$root/tests/fuzz/corpus/$(seeds_of "$target")"
  args=(-timeout="$timeout" -rss_limit_mb=2048 -malloc_limit_mb=1024 -max_len=8192 -print_final_stats=1
        -artifact_prefix="$artifacts/")
  # A fresh run is repeatable: the same seeds, the same random seed, the same inputs.
  if [ "$fresh" -eq 1 ]; then args+=(-seed=1); fi
  # Job logs (fuzz-N.log) land in build-fuzz/logs/<target>/.
  case "$target" in
    svg_document_fuzz|packing_fuzz) args+=(-dict="$root/tests/fuzz/svg.dict") ;;
  esac
  if [ -n "$runs" ] && [ "$keep_going" -eq 0 ]; then
    # A fixed number of executions: split over independent jobs that share the corpus.
    if [ "$jobs" -gt 1 ]; then
      args+=(-runs=$(( (runs + jobs - 1) / jobs )) -jobs="$jobs" -workers="$jobs")
    else
      args+=(-runs="$runs")
    fi
  else
    [ -n "$runs" ] && args+=(-runs="$runs") || args+=(-max_total_time="$seconds")
    if [ "$jobs" -gt 1 ] || [ "$keep_going" -eq 1 ]; then
      args+=(-fork="$jobs")
      [ "$keep_going" -eq 1 ] && args+=(-ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1)
    fi
  fi
  echo "== $target (${runs:+$runs runs}${runs:-$seconds s}, $jobs job(s))"
  mkdir -p "build-fuzz/logs/$target"
  if ! (cd "build-fuzz/logs/$target" && nice "$root/build-fuzz/$target" "${args[@]}" "$corpus" "$seeds"); then
    status=1
  fi
  if ls "$artifacts"/crash-* "$artifacts"/timeout-* "$artifacts"/leak-* "$artifacts"/oom-* >/dev/null 2>&1; then
    echo "findings of $target:"; ls "$artifacts"
    status=1
  fi
done
exit $status
