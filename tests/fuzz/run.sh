#!/usr/bin/env bash
# Builds the decoder fuzz targets with libFuzzer (clang, AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs each for a bounded time on a copy of its
# seed corpus.
#   tests/fuzz/run.sh [SECONDS per target, default 60]
# Builds into tests/fuzz/out/ (ignored by git); new inputs stay in
# out/corpus-<target>/, a crashing input is written to out/ and the script
# fails.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
seconds=${1:-60}
out="$here/out"
mkdir -p "$out"
CXX=${CXX_FUZZ:-clang++}
flags=(-std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined
       -I"$root")
for target in synlz lz4frame; do
  case $target in
    synlz) srcs=("$root/app/upSynLZ.cpp") ;;
    lz4frame) srcs=("$root/app/upLZ4Frame.cpp") ;;
  esac
  echo "== building fuzz_$target"
  "$CXX" "${flags[@]}" "$here/fuzz_$target.cpp" "${srcs[@]}" -o "$out/fuzz_$target" -llz4 -lxxhash
  mkdir -p "$out/corpus-$target"
  echo "== fuzzing fuzz_$target for ${seconds}s"
  (cd "$out" && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=halt_on_error=1 \
    "./fuzz_$target" -max_total_time="$seconds" -max_len=70000 -rss_limit_mb=2048 \
    -print_final_stats=1 "corpus-$target" "$here/corpus/$target")
done
echo "== fuzzing found nothing"
