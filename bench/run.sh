#!/usr/bin/env bash
# Runs the benchmarks of a build folder: every bench_* program in it, then the
# unpack time of the program's reference database image beside `lz4 -d` of a
# database of the same size, run side by side.
#   bench/run.sh BUILD [ROUNDS]
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
rounds=${2:-7}

shopt -s nullglob
for b in "$build"/bench_*; do
  [ -x "$b" ] || continue
  echo "== $(basename "$b")"
  UPZ_BINARY_DIR="$build" "$b" --benchmark_min_time=0.5
done

image="$build/refdb/CHUANMETA.img"
tool="$build/refimage"
if [ ! -f "$image" ] || [ ! -x "$tool" ]; then
  echo "bench/run.sh: $image or $tool is missing; build the folder first" >&2
  exit 1
fi
command -v lz4 >/dev/null || { echo "bench/run.sh: lz4 is not installed" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/upz-bench.XXXXXX")
[ -d /dev/shm ] && { rm -rf "$work"; work=$(mktemp -d /dev/shm/upz-bench.XXXXXX); }
trap 'rm -rf "$work"' EXIT
# The database of the same size: the image's own database, as lz4 compresses it.
"$tool" unpack "$image" "$work/db"
lz4 -q -9 -f "$work/db" "$work/db.lz4"

now() { date +%s%N; }
best_ours="" best_lz4=""
for ((i = 0; i < rounds; i++)); do
  t0=$(now); "$tool" unpack "$image" "$work/ours.fdb"; t1=$(now)
  lz4 -q -d -f "$work/db.lz4" "$work/lz4.fdb"; t2=$(now)
  ours=$((t1 - t0)) lz4t=$((t2 - t1))
  [ -z "$best_ours" ] || [ "$ours" -lt "$best_ours" ] && best_ours=$ours
  [ -z "$best_lz4" ] || [ "$lz4t" -lt "$best_lz4" ] && best_lz4=$lz4t
done
cmp -s "$work/ours.fdb" "$work/lz4.fdb" || { echo "bench/run.sh: the two results differ" >&2; exit 1; }

size=$(stat -c %s "$work/db")
echo "== reference database image: best of $rounds rounds, run side by side"
awk -v ours="$best_ours" -v lz4t="$best_lz4" -v img="$(stat -c %s "$image")" \
    -v packed="$(stat -c %s "$work/db.lz4")" -v size="$size" 'BEGIN {
  printf "%-40s %12s %10s\n", "", "bytes in", "ms"
  printf "%-40s %12d %10.2f\n", "refimage unpack (LZ4 frame + SynLZ)", img, ours / 1e6
  printf "%-40s %12d %10.2f\n", "lz4 -d (same " size "-byte database)", packed, lz4t / 1e6
  printf "ratio unpack / lz4 -d: %.2f\n", ours / lz4t
}'
