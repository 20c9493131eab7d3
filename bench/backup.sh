#!/usr/bin/env bash
# What the copy before the structure phase adds to an update run, on the
# accounting database (data/zem_old.sql) and on the same database filled to a
# few hundred MB (rows of NHATKY, kept by the run), beside the other ways
# Firebird can copy it:
#   - the run itself: the updater in a demo folder (no archive, no restart);
#     the copy's seconds are read from the times of its two log lines;
#   - nbackup -B 0 and gbak -b run as their own programs on the local file;
#   - gbak and nbackup through a private server's services (the way the run
#     copies a database on a server, and the way it does not).
#   bench/backup.sh BUILD [ROWS]
# ROWS: rows added to NHATKY for the large database (default 1200000, about
# 330 MB); the large database is made once per build folder.
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
rows=${2:-1200000}
src=$(cd "$(dirname "$0")/.." && pwd)
program="$build/upzem10x"
[ -x "$program" ] || { echo "bench/backup.sh: $program is missing; build first" >&2; exit 1; }
for t in isql-fb gbak nbackup fbsvcmgr; do
  command -v "$t" >/dev/null || { echo "bench/backup.sh: $t is not installed" >&2; exit 1; }
done

work="$build/bench-backup"
mkdir -p "$work"
small="$work/zem.fdb"
large="$work/zem-large.fdb"
[ -f "$small" ] || bash "$src/tools/demo-db.sh" "$build" "$small"
if [ ! -f "$large" ]; then
  cp "$small" "$work/zem-large.tmp.fdb"
  gfix -write async "$work/zem-large.tmp.fdb"
  isql-fb -q -b -ch UTF8 "$work/zem-large.tmp.fdb" >"$work/fill.log" 2>&1 <<EOF
SET TERM ^;
EXECUTE BLOCK AS
DECLARE I INTEGER = 0;
BEGIN
  WHILE (I < $rows) DO BEGIN
    INSERT INTO NHATKY (ID, THOI_GIAN, NGUOI_DUNG, NOI_DUNG)
    VALUES (1000000 + :I, DATEADD(:I SECOND TO TIMESTAMP '2025-01-01 08:00:00'), 'KE_TOAN',
      'Ghi sổ chứng từ ' || :I || ': thanh toán tiền hàng cho khách hàng số ' || MOD(:I, 9973) ||
      ', hoá đơn giá trị gia tăng kèm theo, đã đối chiếu với sổ phụ ngân hàng tháng ' ||
      MOD(:I, 12) || ' năm 2025.');
    I = I + 1;
  END
END^
SET TERM ;^
COMMIT;
EOF
  gfix -write sync "$work/zem-large.tmp.fdb"
  mv "$work/zem-large.tmp.fdb" "$large"
fi

now() { date +%s.%N; }
secs() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", b - a }'; }
mb() {
  awk -v n="$(stat -c %s "$1")" \
    'BEGIN { if (n < 1048576) printf "%.0f KB", n / 1024; else printf "%.1f MB", n / 1048576 }'
}

# One update run in a demo folder on a copy of the database: the whole run's
# seconds and the copy's, from the times its log lines were written.
run_update() {
  local db=$1 app="$work/app"
  rm -rf "$app"
  mkdir -p "$app/DATA"
  cp "$program" "$app/upzem10x"
  cp "$db" "$app/DATA/ZEM.FDB"
  printf '#!/bin/sh\n' >"$app/ZEM10.EXE"
  chmod +x "$app/ZEM10.EXE"
  local start end
  start=$(now)
  local rc=0
  (cd "$app" && ASAN_OPTIONS=detect_leaks=0 ./upzem10x --console norestart 2>&1) | while IFS= read -r line; do
    printf '%s %s\n' "$(now)" "$line"
  done >"$work/run.log" || rc=$?
  end=$(now)
  if [ "$rc" -ne 0 ]; then
    echo "bench/backup.sh: the update run failed (exit $rc), see $work/run.log" >&2
    exit 1
  fi
  local from to
  from=$(grep -m1 ' Đang sao lưu cơ sở dữ liệu\.\.\.$' "$work/run.log" | cut -d' ' -f1)
  to=$(grep -m1 ' Đã sao lưu cơ sở dữ liệu vào ' "$work/run.log" | cut -d' ' -f1)
  if [ -z "$from" ] || [ -z "$to" ]; then
    echo "bench/backup.sh: the run made no copy, see $work/run.log" >&2
    exit 1
  fi
  local copy
  copy=$(ls "$app"/DATA/backup/ZEM-*.nbk)
  printf '  update run              %8ss   of which the copy %ss (%s)\n' \
    "$(secs "$start" "$end")" "$(secs "$from" "$to")" "$(mb "$copy")"
}

# A command's seconds; the file it wrote and its size.
timed() {
  local label=$1 out=$2
  shift 2
  rm -f "$out"
  local start end
  start=$(now)
  "$@" >"$work/tool.log" 2>&1 || { echo "bench/backup.sh: $label failed:" >&2; cat "$work/tool.log" >&2; exit 1; }
  end=$(now)
  printf '  %-24s%8ss   %s\n' "$label" "$(secs "$start" "$end")" "$(mb "$out")"
  rm -f "$out"
}

srv=$(mktemp -d "${TMPDIR:-/tmp}/upz-bench-backup.XXXXXX")
trap 'bash "$src/tests/fbserver.sh" stop "$srv" >/dev/null 2>&1 || true; rm -rf "$srv"' EXIT
bash "$src/tests/fbserver.sh" start "$srv" >/dev/null
# shellcheck disable=SC1091
. "$srv/connection.env"

export ISC_USER=SYSDBA
for db in "$small" "$large"; do
  echo "== $(basename "$db"): $(mb "$db")"
  sync
  run_update "$db"
  timed "nbackup -B 0 (local)" "$work/copy.nbk" nbackup -B 0 "$db" "$work/copy.nbk"
  timed "gbak -b (local)" "$work/copy.fbk" gbak -b "$db" "$work/copy.fbk"
  cp "$db" "$FBTEST_DATA/zem.fdb"
  (
    export ISC_USER="$FBTEST_USER" ISC_PASSWORD="$FBTEST_PASSWORD"
    mgr="$FBTEST_HOST/$FBTEST_PORT:service_mgr"
    timed "gbak, server services" "$FBTEST_DATA/copy.fbk" \
      fbsvcmgr "$mgr" action_backup dbname "$FBTEST_DATA/zem.fdb" bkp_file "$FBTEST_DATA/copy.fbk"
    timed "nbackup, server services" "$FBTEST_DATA/copy.nbk" \
      fbsvcmgr "$mgr" action_nbak dbname "$FBTEST_DATA/zem.fdb" nbk_file "$FBTEST_DATA/copy.nbk" \
      nbk_level 0
  )
  rm -f "$FBTEST_DATA/zem.fdb"
done
