#!/usr/bin/env bash
# Lays out a demo installation folder under the build folder and runs the updater
# in it as a customer would: the old main application is running, the update
# archive lies beside the program, the customer database sits in DATA/.
set -euo pipefail
build=${1:-build}
demo="$build/demo"
rm -rf "$demo"
mkdir -p "$demo/DATA"
cp "$build/upzem10x" "$demo/"
# The running old version of the main application: a stand-in that waits (a copy
# of sleep, so that the running process carries the name ZEM10.EXE).
cp "$(command -v sleep)" "$demo/ZEM10.EXE"
# The update archive: the new main application stand-in (it notes that it was
# started and ends), a readme and a report in a sub-folder.
stage=$(mktemp -d)
printf '#!/bin/sh\ndate > "$(dirname "$0")/ZEM10.started"\n' > "$stage/ZEM10.EXE"
chmod +x "$stage/ZEM10.EXE"
printf 'ZEM10 update notes\n' > "$stage/README.TXT"
mkdir -p "$stage/REPORTS" && printf 'report\n' > "$stage/REPORTS/SO_CAI.RPT"
(cd "$stage" && zip -qr - .) > "$demo/ZEM105.ZIP"
rm -rf "$stage"
# The customer database, where the project can build one.
if [ -f tools/demo-db.sh ]; then bash tools/demo-db.sh "$build" "$demo/DATA/ZEM.FDB"; fi

(cd "$demo" && exec ./ZEM10.EXE 600) &
old=$!
disown "$old" 2>/dev/null || true
sleep 0.2
echo "== running $demo/upzem10x"
set +e
(cd "$demo" && ./upzem10x)
rc=$?
set -e
kill "$old" 2>/dev/null && echo "(the old ZEM10.EXE was still running)" || true
sleep 0.5
[ -f "$demo/ZEM10.started" ] && echo "== the new ZEM10.EXE was started"
echo "== upzem10x exited with $rc"

# A second comparison of the synced database with the reference: what is left
# is only the procedure and trigger sources that the maintenance removed on
# purpose (no "main.pas" in the demo folder). Descriptions are not synced by
# the update run, so they are left out here too.
if [ "$rc" -eq 0 ] && [ -x "$build/fbsync" ] && [ -f "$build/refdb/CHUANMETA.FDB" ]; then
  left=$(mktemp)
  "$build/fbsync" diff "$build/refdb/CHUANMETA.FDB" "$demo/DATA/ZEM.FDB" \
    --objects domains,tables,views,procedures,triggers,indices,generators,exceptions,functions,roles,grants,keys \
    -o "$left" || true
  other=$(grep -E '^(CREATE|ALTER|DROP|UPDATE|DELETE|INSERT|GRANT|REVOKE|COMMENT|RECONNECT|DECLARE EXTERNAL)' "$left" |
    grep -vE '^ALTER (PROCEDURE|TRIGGER) ' || true)
  bodies=$(grep -cE '^ALTER (PROCEDURE|TRIGGER) ' "$left" || true)
  rm -f "$left"
  echo "== second comparison with the reference: $bodies procedure and trigger sources to put back (removed by the maintenance)"
  if [ -n "$other" ]; then
    echo "== and statements left that the run should have made:"
    echo "$other"
    rc=1
  fi
fi
exit $rc
