#!/usr/bin/env bash
# Runs the benchmarks of a build folder: every bench_* program in it, the
# extraction of a generated 2,000-table database beside `isql-fb -x` (embedded
# and over the loopback network), the synchronisation of a generated
# 2,000-table pair beside isql-fb -x and isql-fb -i, a column rebuild of a
# million-row table beside isql-fb -i, fbsync diff of 2,000 and 8,000-table
# pairs beside gbak -b -m (locally, and through a delaying proxy to a loopback
# server), fbsync diff --base beside fbsync diff, then the unpack time and
# peak memory of the program's reference database image and of a large one
# beside `lz4 -d` of a database of the same size, run side by side.
#   bench/run.sh BUILD [ROUNDS]
# With a server, only fbsync diff of a generated pair on a private server of
# that version beside its own gbak -b -m, and the same pair on the Firebird 3
# server beside Debian's gbak (bench/server_bench.py; the relocatable builds
# come from UPZ_FIREBIRD_BUILDS, default ../shared/firebird; SERVER_BENCH_TABLES
# tables, 2000 by default):
#   bench/run.sh BUILD ROUNDS fb4|fb5
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
rounds=${2:-7}
server=${3:-}

if [ -n "$server" ]; then
  case "$server" in
    fb4 | fb5) ;;
    *) echo "bench/run.sh: unknown server '$server' (fb4 or fb5)" >&2; exit 2 ;;
  esac
  [ -x "$build/fbsync" ] || { echo "bench/run.sh: $build/fbsync not built" >&2; exit 1; }
  exec python3 "$(dirname "$0")/server_bench.py" "$build/fbsync" "$(cd "$(dirname "$0")/.." && pwd)" \
    "$build/bench-server" "${server#fb}" "$((rounds < 3 ? rounds : 3))" "${SERVER_BENCH_TABLES:-2000}"
fi

shopt -s nullglob
# Body parsing and dependency search of a generated structure.
if [ -x "$build/parser_bench" ]; then
  echo "== parser_bench"
  "$build/parser_bench" "$rounds"
fi
for b in "$build"/bench_*; do
  [ -x "$b" ] || continue
  echo "== $(basename "$b")"
  UPZ_BINARY_DIR="$build" "$b" --benchmark_min_time=0.5
done

# Extraction of domains and tables beside isql-fb -x of the whole database.
extract_bench="$build/extract_bench"
if [ -x "$extract_bench" ] && command -v isql-fb >/dev/null; then
  xdir="$build/bench-extract"
  mkdir -p "$xdir"
  # The database is generated once per build folder (about half a minute).
  if [ ! -f "$xdir/bench.fdb" ]; then
    rm -f "$xdir/bench.fdb.tmp"
    "$extract_bench" gen "$xdir/bench.sql" "$xdir/bench.fdb.tmp"
    isql-fb -q -b -i "$xdir/bench.sql" >"$xdir/build.log" 2>&1 ||
      { echo "bench/run.sh: building the extraction database failed, see $xdir/build.log" >&2; exit 1; }
    mv "$xdir/bench.fdb.tmp" "$xdir/bench.fdb"
  fi
  xrounds=$((rounds < 3 ? rounds : 3))
  echo "== extraction, embedded"
  "$extract_bench" run "$xdir/bench.fdb" "$xrounds"
  if [ -x "$build/parser_bench" ]; then
    echo "== body parsing of the extracted database beside its whole extraction"
    "$build/parser_bench" extract "$xdir/bench.fdb" "$xrounds"
  fi
  # Over the network: a private server on 127.0.0.1 for the length of the run.
  src=$(cd "$(dirname "$0")/.." && pwd)
  srv=$(mktemp -d "${TMPDIR:-/tmp}/upz-bench-srv.XXXXXX")
  if bash "$src/tests/fbserver.sh" start "$srv" >/dev/null 2>&1; then
    cp "$xdir/bench.fdb" "$srv/data/bench.fdb"
    chmod 0666 "$srv/data/bench.fdb"
    echo "== extraction, over the loopback network (private server)"
    (
      # shellcheck disable=SC1091
      . "$srv/connection.env"
      export ISC_USER="$FBTEST_USER" ISC_PASSWORD="$FBTEST_PASSWORD"
      "$extract_bench" run "$FBTEST_HOST/$FBTEST_PORT:$FBTEST_DATA/bench.fdb" "$xrounds"
    ) || status=$?
    bash "$src/tests/fbserver.sh" stop "$srv" >/dev/null 2>&1 || true
    rm -rf "$srv"
    [ "${status:-0}" -eq 0 ] || exit "$status"
  else
    rm -rf "$srv"
    echo "bench/run.sh: the private Firebird server did not start; network figures skipped" >&2
  fi
fi

# The whole synchronisation of a generated 2,000-table pair beside isql-fb -x
# and isql-fb -i (bench/sync_bench.py).
if [ -x "$build/fbsync" ] && command -v isql-fb >/dev/null && command -v python3 >/dev/null; then
  src=$(cd "$(dirname "$0")/.." && pwd)
  sdir="$build/bench-sync"
  # The pair is generated once per build folder (a few minutes).
  bash "$src/bench/sync_pair.sh" "$sdir" 2000
  python3 "$src/bench/sync_bench.py" "$build/fbsync" "$sdir" "$((rounds < 3 ? rounds : 3))"
fi

# Two columns of a million-row table rebuilt on a Firebird 3 target, beside
# isql-fb -i of the same script (bench/rebuild_bench.py).
if [ -x "$build/fbsync" ] && command -v isql-fb >/dev/null && command -v python3 >/dev/null; then
  src=$(cd "$(dirname "$0")/.." && pwd)
  python3 "$src/bench/rebuild_bench.py" "$build/fbsync" "$build/bench-rebuild" \
    "$((rounds < 3 ? rounds : 3))" 1000000
fi

# fbsync diff of generated pairs of 2,000 and 8,000 tables, and of a
# 2,000-table pair with many grants, views, routines and triggers, beside
# gbak -b -m of both databases, its peak memory, and its round trips (by
# statement) and time through a proxy that holds each chunk 1, 10 and 20 ms
# each way (bench/diff_bench.py). The pairs are built once per build folder
# (the 8,000-table pair takes a quarter of an hour); DIFF_BENCH_TABLES="2000"
# leaves the large one out, DIFF_BENCH_GRANTS=0 the one with many grants.
if [ -x "$build/fbsync" ] && command -v gbak >/dev/null && command -v python3 >/dev/null; then
  src=$(cd "$(dirname "$0")/.." && pwd)
  pairs=()
  for n in ${DIFF_BENCH_TABLES:-2000 8000}; do
    bash "$src/bench/sync_pair.sh" "$build/bench-diff/p$n" "$n"
    pairs+=("$build/bench-diff/p$n")
  done
  if [ "${DIFF_BENCH_GRANTS:-1}" != 0 ]; then
    bash "$src/bench/sync_pair.sh" "$build/bench-diff/g2000" 2000 grants
    pairs+=("$build/bench-diff/g2000")
  fi
  python3 "$src/bench/diff_bench.py" "$build/fbsync" "$src" "$((rounds < 3 ? rounds : 3))" "${pairs[@]}"
  # The three-way comparison (diff --base) of the pair with many grants beside
  # its two-way diff (bench/three_way_bench.py).
  if [ "${DIFF_BENCH_GRANTS:-1}" != 0 ]; then
    python3 "$src/bench/three_way_bench.py" "$build/fbsync" "$((rounds < 3 ? rounds : 3))" \
      "$build/bench-diff/g2000"
  fi
fi

# The unpack time and peak memory of the program's reference database image,
# and of a large one, beside `lz4 -d` of a database of the same size
# (bench/refimage.sh).
bash "$(dirname "$0")/refimage.sh" "$build" "$rounds"

# What the copy before the structure phase adds to an update run, on the
# accounting database and on a ~370 MB one, beside nbackup and gbak
# (bench/backup.sh).
if [ -x "$build/upzem10x" ] && command -v fbsvcmgr >/dev/null; then
  bash "$(dirname "$0")/backup.sh" "$build"
fi
