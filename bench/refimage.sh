#!/usr/bin/env bash
# The unpack time and peak memory of reference database images beside
# `lz4 -d` of the same database, run side by side: the build's own image, and
# a large one (the reference database filled with about 1.4 million rows of
# bookings, some 220 MB) that is made and packed once per build folder.
#   bench/refimage.sh BUILD [ROUNDS]
# REFIMAGE_ROWS sets the number of rows of the large database (0 leaves the
# large case out).
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
rounds=${2:-7}
rows=${REFIMAGE_ROWS:-1400000}

image="$build/refdb/CHUANMETA.img"
tool="$build/refimage"
if [ ! -f "$image" ] || [ ! -x "$tool" ]; then
  echo "bench/refimage.sh: $image or $tool is missing; build the folder first" >&2
  exit 1
fi
command -v lz4 >/dev/null || { echo "bench/refimage.sh: lz4 is not installed" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "bench/refimage.sh: /usr/bin/time is not installed" >&2; exit 1; }

# The large image: the build's reference database copied and filled with rows
# by the embedded engine, then packed by refimage.
large="$build/bench-refimage"
if [ "$rows" -gt 0 ] && command -v isql-fb >/dev/null && [ ! -f "$large/large.img" ]; then
  mkdir -p "$large/lock"
  rm -f "$large/large.img"
  cp "$build/refdb/CHUANMETA.FDB" "$large/large.tmp.fdb"
  chmod 0644 "$large/large.tmp.fdb"
  cat >"$large/fill.sql" <<EOF
SET TERM ^;
CREATE TABLE BENCH_ENTRY (
  ID INTEGER NOT NULL PRIMARY KEY,
  DOC_DATE DATE NOT NULL,
  ACCOUNT_NO VARCHAR(20) NOT NULL,
  AMOUNT NUMERIC(15,2) NOT NULL,
  QTY DOUBLE PRECISION,
  NOTE VARCHAR(120)
)^
CREATE INDEX BENCH_ENTRY_DATE ON BENCH_ENTRY (DOC_DATE)^
COMMIT^
EXECUTE BLOCK AS
DECLARE I INTEGER = 0;
BEGIN
  WHILE (I < $rows) DO
  BEGIN
    INSERT INTO BENCH_ENTRY VALUES (:I, DATEADD(MOD(:I * 7, 3650) DAY TO DATE '2015-01-01'),
      '62' || LPAD(MOD(:I * 31, 997), 4, '0') || '.' || MOD(:I, 13),
      CAST(RAND() * 100000 AS NUMERIC(15,2)), RAND() * 50,
      'Invoice ' || :I || ' for customer ' || MOD(:I * 17, 5003) ||
      IIF(MOD(:I, 3) = 0, ', paid by transfer', ', cash'));
    I = I + 1;
  END
END^
COMMIT^
EOF
  echo "== making the large reference database ($rows rows) and its image"
  (
    export FIREBIRD_LOCK="$large/lock" ISC_USER=SYSDBA
    gfix -write async "$large/large.tmp.fdb"
    isql-fb -q -b -i "$large/fill.sql" "$large/large.tmp.fdb" >"$large/fill.log" 2>&1 ||
      { echo "bench/refimage.sh: filling the large database failed, see $large/fill.log" >&2
        exit 1; }
    gfix -write sync "$large/large.tmp.fdb"
  )
  "$tool" pack "$large/large.tmp.fdb" "$large/large.img.tmp"
  # Only the image is kept: unpacking it gives the database back.
  rm -f "$large/large.tmp.fdb"
  mv "$large/large.img.tmp" "$large/large.img"
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/upz-bench.XXXXXX")
[ -d /dev/shm ] && { rm -rf "$work"; work=$(mktemp -d /dev/shm/upz-bench.XXXXXX); }
trap 'rm -rf "$work"' EXIT

now() { date +%s%N; }
# Peak resident memory (KB) of a command, from /usr/bin/time.
peak() { /usr/bin/time -f %M -o "$work/rss" "$@" && cat "$work/rss"; }

# compare NAME IMAGE: best of the rounds, the two programs one after the other
# in each round.
compare() {
  local name=$1 img=$2
  # The database of the same size: the image's own database, as lz4 compresses it.
  "$tool" unpack "$img" "$work/db"
  lz4 -q -9 -f "$work/db" "$work/db.lz4"
  local best_ours="" best_lz4="" t0 t1 t2 ours lz4t
  for ((i = 0; i < rounds; i++)); do
    t0=$(now); "$tool" unpack "$img" "$work/ours.fdb"; t1=$(now)
    lz4 -q -d -f "$work/db.lz4" "$work/lz4.fdb"; t2=$(now)
    ours=$((t1 - t0)) lz4t=$((t2 - t1))
    [ -z "$best_ours" ] || [ "$ours" -lt "$best_ours" ] && best_ours=$ours
    [ -z "$best_lz4" ] || [ "$lz4t" -lt "$best_lz4" ] && best_lz4=$lz4t
  done
  cmp -s "$work/ours.fdb" "$work/lz4.fdb" ||
    { echo "bench/refimage.sh: the two results differ ($name)" >&2; exit 1; }
  local rss_ours rss_lz4
  rss_ours=$(peak "$tool" unpack "$img" "$work/ours.fdb")
  rss_lz4=$(peak lz4 -q -d -f "$work/db.lz4" "$work/lz4.fdb")
  local size
  size=$(stat -c %s "$work/db")
  echo "== $name ($size bytes): best of $rounds rounds, run side by side"
  awk -v ours="$best_ours" -v lz4t="$best_lz4" -v img="$(stat -c %s "$img")" \
      -v packed="$(stat -c %s "$work/db.lz4")" -v size="$size" \
      -v rss_ours="$rss_ours" -v rss_lz4="$rss_lz4" 'BEGIN {
    printf "%-40s %12s %10s %12s\n", "", "bytes in", "ms", "peak RSS KB"
    printf "%-40s %12d %10.2f %12d\n", "refimage unpack (LZ4 frame + SynLZ)", img, ours / 1e6, rss_ours
    printf "%-40s %12d %10.2f %12d\n", "lz4 -d (same " size "-byte database)", packed, lz4t / 1e6, rss_lz4
    printf "ratio unpack / lz4 -d: %.2f; database %d KB, unpack peak RSS %+d KB beside it\n",
           ours / lz4t, size / 1024, rss_ours - size / 1024
  }'
  rm -f "$work"/*
}

# The program's footprint before any work (its usage message), beside which
# the peaks below are read.
/usr/bin/time -f %M -o "$work/rss" "$tool" >/dev/null 2>&1 || true
echo "== refimage with nothing to do: peak RSS $(tail -n 1 "$work/rss") KB"
rm -f "$work/rss"
compare "reference database image" "$image"
if [ "$rows" -gt 0 ] && [ -f "$large/large.img" ]; then
  compare "large reference database image" "$large/large.img"
fi
