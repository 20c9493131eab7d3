#!/usr/bin/env bash
# The longest tests of the last ctest run in a build folder, from ctest's own
# record of each test's seconds (Testing/Temporary/CTestCostData.txt), to see
# where the time of `make test` goes and which programs want more shards
# (UPZ_TEST_SHARDS_<program> in tests/CMakeLists.txt) or another cost
# (UPZ_TEST_COST_<program>, what a fresh build folder orders the tests by).
#   tools/test-times.sh BUILD [COUNT, default 12]
set -euo pipefail
costs="${1:?usage: tools/test-times.sh BUILD [COUNT]}/Testing/Temporary/CTestCostData.txt"
[ -f "$costs" ] || { echo "tools/test-times.sh: no $costs (run ctest there first)" >&2; exit 1; }
# Lines "NAME RUNS AVERAGE-SECONDS" up to the line "---".
awk '/^---/ { exit } NF == 3 { printf "%8.1f s  %s\n", $3, $1; total += $3 }
     END { printf "%8.1f s  every test together\n", total }' "$costs" |
  sort -rn | head -n "$(( ${2:-12} + 1 ))"
