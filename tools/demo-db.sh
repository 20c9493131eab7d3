#!/usr/bin/env bash
# Creates the demo customer database: an embedded Firebird database (default
# character set UTF8, dialect 3) filled by the older accounting database script.
#   bash tools/demo-db.sh <build folder> <target .fdb path> [script]
set -euo pipefail
build=${1:?build folder}
target=${2:?target database path}
here=$(cd "$(dirname "$0")/.." && pwd)
script=${3:-$here/data/zem_old.sql}

# A process that is not root cannot use the system lock folder.
if [ "$(id -u)" -ne 0 ] && [ -z "${FIREBIRD_LOCK:-}" ]; then
  export FIREBIRD_LOCK="$build/firebird-lock"
  mkdir -p "$FIREBIRD_LOCK"
fi

mkdir -p "$(dirname "$target")"
target=$(cd "$(dirname "$target")" && pwd)/$(basename "$target")
rm -f "$target"
err=$(mktemp)
trap 'rm -f "$err"' EXIT
# A plain path makes isql attach through the embedded engine.
printf "SET SQL DIALECT 3;\nCREATE DATABASE '%s' USER 'SYSDBA' PAGE_SIZE 8192 DEFAULT CHARACTER SET UTF8;\nCOMMIT;\n" \
  "${target//\'/\'\'}" | isql-fb -q 2>"$err" >/dev/null || true
# Without forced writes: a demo or test database is a throwaway, and with them
# every commit of the script waits for the disk (zem_ref.sql: 7 s against 0.3 s).
[ -s "$err" ] || gfix -write async -user SYSDBA "$target" 2>>"$err" >/dev/null || true
[ -s "$err" ] || isql-fb -q -user SYSDBA -ch UTF8 -i "$script" "$target" 2>>"$err" >/dev/null || true
if [ -s "$err" ]; then
  echo "demo-db: errors while building $target from $script:" >&2
  cat "$err" >&2
  exit 1
fi
echo "== demo database $target built from $(basename "$script")"
