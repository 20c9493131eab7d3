#!/usr/bin/env bash
# Builds the decoder and script-reader fuzz targets with libFuzzer (clang, AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs each for a bounded time on a copy of its
# seed corpus.
#   tests/fuzz/run.sh [SECONDS per target, default 60]
# FUZZ_TARGETS (default "synlz lz4frame parser exec_load master_script") picks
# the targets.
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
# The parser target links the engine and its platform layer; their objects are
# kept in out/obj/ and rebuilt only when a source is newer.
engine_objects() {
  local objdir="$out/obj" src obj
  mkdir -p "$objdir"
  ENGINE_OBJS=()
  # The window (GTK) is no part of the engine's platform layer.
  for src in "$root"/engine/*/*.cpp "$root"/platform/*.cpp; do
    case $src in */platform/Gtk*.cpp) continue ;; esac
    ENGINE_OBJS+=("$objdir/$(echo "${src#$root/}" | tr / _).o")
  done
  for src in "$root"/engine/*/*.cpp "$root"/platform/*.cpp; do
    case $src in */platform/Gtk*.cpp) continue ;; esac
    obj="$objdir/$(echo "${src#$root/}" | tr / _).o"
    if [ ! -f "$obj" ] || [ "$src" -nt "$obj" ]; then echo "$src $obj"; fi
  done | xargs -r -P "${FUZZ_JOBS:-2}" -n 2 sh -c \
    '"$0" -std=c++20 -g -O1 -fsanitize=fuzzer-no-link,address,undefined \
       -fno-sanitize-recover=undefined -I"'"$root"'" -c "$1" -o "$2"' "$CXX" >&2
}
for target in ${FUZZ_TARGETS:-synlz lz4frame parser exec_load master_script}; do
  libs=(-llz4 -lxxhash)
  case $target in
    synlz) srcs=("$root/app/upSynLZ.cpp") ;;
    lz4frame) srcs=("$root/app/upLZ4Frame.cpp") ;;
    parser | exec_load)
      engine_objects
      srcs=("${ENGINE_OBJS[@]}")
      libs+=(-lfbclient $(pkg-config --libs libarchive) -lpthread -ldl) ;;
    master_script)
      engine_objects
      srcs=("${ENGINE_OBJS[@]}" "$root/cli/FbSyncMasterBuild.cpp")
      libs+=(-lfbclient $(pkg-config --libs libarchive) -lpthread -ldl) ;;
  esac
  echo "== building fuzz_$target"
  "$CXX" "${flags[@]}" "$here/fuzz_$target.cpp" "${srcs[@]}" -o "$out/fuzz_$target" "${libs[@]}"
  mkdir -p "$out/corpus-$target"
  echo "== fuzzing fuzz_$target for ${seconds}s"
  (cd "$out" && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=halt_on_error=1 \
    "./fuzz_$target" -max_total_time="$seconds" -max_len=70000 -rss_limit_mb=2048 \
    -print_final_stats=1 "corpus-$target" "$here/corpus/$target")
done
echo "== fuzzing found nothing"
