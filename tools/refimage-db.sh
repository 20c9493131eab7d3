#!/usr/bin/env bash
# Builds a Firebird database file from an isql script that holds no CREATE
# DATABASE statement of its own, with the embedded engine of isql-fb.
#   refimage-db.sh SCRIPT DATABASE LOCKDIR
set -euo pipefail
script=$1 db=$2 lock=$3
mkdir -p "$lock" "$(dirname "$db")"
# The embedded engine keeps its lock files here: a folder of the build, so that
# the build does not need the system's lock folder.
export FIREBIRD_LOCK=$lock
export ISC_USER=SYSDBA
tmp="$db.tmp"
rm -f "$tmp" "$tmp.sql"
trap 'rm -f "$tmp" "$tmp.sql"' EXIT
{
  echo "SET SQL DIALECT 3;"
  echo "SET NAMES UTF8;"
  echo "CREATE DATABASE '$tmp' PAGE_SIZE 8192 DEFAULT CHARACTER SET UTF8;"
  cat "$script"
  echo
  echo "COMMIT;"
} > "$tmp.sql"
if ! out=$(isql-fb -q -b -ch UTF8 -i "$tmp.sql" 2>&1); then
  echo "refimage-db: building $db from $script failed:" >&2
  echo "$out" >&2
  exit 1
fi
mv -f "$tmp" "$db"
