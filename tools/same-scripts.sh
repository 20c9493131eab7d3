#!/usr/bin/env bash
# Checks that two builds of fbsync write the same scripts: `fbsync diff` of
# each pair folder (DIR/master.fdb and DIR/target.fdb, as bench/sync_pair.sh
# builds them) in both directions with each program, the scripts compared
# byte for byte. For a change that must not change what the engine writes.
#   tools/same-scripts.sh OLD_FBSYNC NEW_FBSYNC DIR...
# Exit status 0 when every script is the same, 1 when one differs.
set -uo pipefail
# A sanitized build's leak report at exit differs from run to run; the
# scripts are what is compared.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0}
old=$1 new=$2
shift 2
out=$(mktemp -d "${TMPDIR:-/tmp}/upz-same-scripts.XXXXXX")
status=0
for dir in "$@"; do
  name=$(basename "$dir")
  for way in forward reverse; do
    if [ "$way" = forward ]; then m=$dir/master.fdb t=$dir/target.fdb; else m=$dir/target.fdb t=$dir/master.fdb; fi
    for side in old new; do
      prog=$old
      [ "$side" = new ] && prog=$new
      "$prog" diff "$m" "$t" -o "$out/$name-$way-$side.sql" >"$out/$name-$way-$side.log" 2>&1
      echo "exit $?" >>"$out/$name-$way-$side.log"
    done
    if cmp -s "$out/$name-$way-old.sql" "$out/$name-$way-new.sql" &&
      cmp -s "$out/$name-$way-old.log" "$out/$name-$way-new.log"; then
      echo "same: $name $way ($(wc -l <"$out/$name-$way-new.sql") lines)"
    else
      echo "DIFFERENT: $name $way (see $out)"
      status=1
    fi
  done
done
[ "$status" = 0 ] && rm -rf "$out"
exit "$status"
