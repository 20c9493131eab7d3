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

# The updater ends every ZEM10.EXE on the machine: the demo waits while a test
# that runs the updater (of any build folder) holds their lock, and keeps them
# waiting in turn.
if exec 9>>/tmp/upzem10x-updater-tests.lock; then flock 9; fi 2>/dev/null

(cd "$demo" && exec ./ZEM10.EXE 600 9>&-) &
old=$!
disown "$old" 2>/dev/null || true
sleep 0.2
echo "== running $demo/upzem10x"
set +e
(cd "$demo" && ./upzem10x 9>&-)
rc=$?
set -e
kill "$old" 2>/dev/null && echo "(the old ZEM10.EXE was still running)" || true
sleep 0.5
[ -f "$demo/ZEM10.started" ] && echo "== the new ZEM10.EXE was started"
echo "== upzem10x exited with $rc"

# A second comparison of the synced database with the reference, made as the
# update run compares (fbsync --as-update-run takes the run's own kinds and
# options): what is left is only the procedure and trigger sources that the
# maintenance removed on purpose (no "main.pas" in the demo folder). Anything
# else is a change the run should have made, and fails the demo.
if [ "$rc" -eq 0 ] && [ -x "$build/fbsync" ] && [ -f "$build/refdb/CHUANMETA.FDB" ]; then
  left=$(mktemp) said=$(mktemp)
  set +e
  "$build/fbsync" diff --as-update-run "$build/refdb/CHUANMETA.FDB" "$demo/DATA/ZEM.FDB" \
    -o "$left" 2>"$said"
  diffrc=$?
  set -e
  echo "== second comparison with the reference, as the update run compares:"
  sed 's/^/   /' "$said"
  # diff: 0 nothing differs, 2 differences; anything else is a failure.
  if [ "$diffrc" -ne 0 ] && [ "$diffrc" -ne 2 ]; then
    rm -f "$left" "$said"
    echo "== the second comparison failed (fbsync exited with $diffrc)"
    exit 1
  fi
  # Statements start a line; the lines of a procedure's or trigger's body do
  # not start with these words.
  other=$(grep -E '^(CREATE|ALTER|DROP|RECREATE|UPDATE|DELETE|INSERT|GRANT|REVOKE|COMMENT|RECONNECT|DECLARE EXTERNAL)' "$left" |
    grep -vE '^ALTER (PROCEDURE|TRIGGER) ' || true)
  bodies=$(grep -cE '^ALTER (PROCEDURE|TRIGGER) ' "$left" || true)
  rm -f "$left" "$said"
  if [ "$bodies" -gt 0 ]; then
    echo "   $bodies procedure and trigger sources differ (the maintenance removed them on purpose)"
  fi
  if [ -n "$other" ]; then
    echo "   and $(printf '%s\n' "$other" | wc -l) statement(s) left that the run should have made:"
    printf '%s\n' "$other" | sed 's/^/     /'
    echo "== the update did not bring the database to the reference"
    rc=1
  elif [ "$bodies" -gt 0 ]; then
    echo "   nothing else differs"
  else
    echo "   nothing differs: the database matches the reference"
  fi
fi
exit $rc
