#!/usr/bin/env bash
# Builds the generated pair of bench/sync_gen.py in a folder, once: DIR/master.fdb
# and DIR/target.fdb with TABLES tables each (a few minutes for 2,000 tables);
# PROFILE "grants" gives the pair with many grants, views, routines and
# triggers per table (see sync_gen.py).
#   bench/sync_pair.sh DIR [TABLES [PROFILE]]
set -euo pipefail
dir=$1
tables=${2:-2000}
profile=${3:-}
[ -f "$dir/target.fdb" ] && exit 0
mkdir -p "$dir"
python3 "$(dirname "$0")/sync_gen.py" "$dir" "$tables" $profile
for v in master target; do
  rm -f "$dir/$v.fdb" "$dir/$v.tmp.fdb"
  echo "CREATE DATABASE '$dir/$v.tmp.fdb' PAGE_SIZE 8192 DEFAULT CHARACTER SET UTF8;" | isql-fb -q
  # Built without a disk flush per statement, then set back to forced writes
  # as a customer's database has them.
  gfix -write async "$dir/$v.tmp.fdb"
  isql-fb -q -b -ch UTF8 -i "$dir/$v.sql" "$dir/$v.tmp.fdb" >"$dir/$v.log" 2>&1 ||
    { echo "bench/sync_pair.sh: building the $v database failed, see $dir/$v.log" >&2; exit 1; }
  gfix -write sync "$dir/$v.tmp.fdb"
  mv "$dir/$v.tmp.fdb" "$dir/$v.fdb"
done
