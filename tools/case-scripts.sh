#!/usr/bin/env bash
# Writes the script `fbsync diff` makes for every case folder of tests/cases
# (master.sql against a database built from target.sql), one file per case,
# so that two builds of fbsync can be held to the same scripts:
#   tools/case-scripts.sh FBSYNC OUT [DBS]
# DBS (default OUT/../case-dbs) keeps the databases built once for both runs.
# Compare two runs with `diff -r OUT1 OUT2`; each file also lists the
# comparison's refusals (UPZ_SCRIPT_COPY_DIR).
set -euo pipefail
fbsync=$(realpath "$1")
out=$(realpath -m "$2")
dbs=$(realpath -m "${3:-$out/../case-dbs}")
src=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$out" "$dbs"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0}
for dir in "$src"/tests/cases/*/*/; do
  [ -f "$dir/master.sql" ] || continue
  name=$(basename "$(dirname "$dir")")-$(basename "$dir")
  for v in master target; do
    db="$dbs/$name-$v.fdb"
    [ -f "$db" ] && continue
    echo "CREATE DATABASE '$db.tmp' DEFAULT CHARACTER SET UTF8;" | isql-fb -q
    isql-fb -q -b -ch UTF8 -i "$dir/$v.sql" "$db.tmp" >"$dbs/$name-$v.log" 2>&1 || true
    mv "$db.tmp" "$db"
  done
  copies=$(mktemp -d)
  UPZ_SCRIPT_COPY_DIR=$copies "$fbsync" diff "$dbs/$name-master.fdb" "$dbs/$name-target.fdb" \
    -o "$out/$name.sql" >/dev/null 2>&1 || true
  cat "$copies"/*.sql >"$out/$name.copy" 2>/dev/null || true
  rm -rf "$copies"
done
