// Column moves: the fewest ALTER COLUMN ... POSITION statements that put a
// table's columns in the wanted order, replayed here as the server applies
// them.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "engine/objects/dbcComp_Tbl.h"

namespace {

using TMoves = std::vector<std::pair<std::string, int>>;

// The order after each "ALTER COLUMN name POSITION n" in turn.
std::vector<std::string> Applied(std::vector<std::string> aOrder, const TMoves& aMoves) {
  for (const auto& [name, n] : aMoves) {
    aOrder.erase(std::find(aOrder.begin(), aOrder.end(), name));
    aOrder.insert(aOrder.begin() + (n - 1), name);
  }
  return aOrder;
}

struct MovesCase {
  std::vector<std::string> now, wanted;
  TMoves moves;
};

TEST(ColumnMoves, MovesOnlyWhatIsOutOfOrder) {
  const MovesCase cases[] = {
      // In order: nothing, however the positions were numbered before.
      {{"ID", "Y", "A", "B"}, {"ID", "Y", "A", "B"}, {}},
      // A column added last that the master has in the middle.
      {{"ID", "B", "C", "A"}, {"ID", "A", "B", "C"}, {{"A", 2}}},
      // The first column last.
      {{"B", "C", "A"}, {"A", "B", "C"}, {{"A", 1}}},
      // The last column first.
      {{"C", "A", "B"}, {"A", "B", "C"}, {{"C", 3}}},
      // Two columns swapped at either end.
      {{"E", "B", "C", "D", "A"}, {"A", "B", "C", "D", "E"}, {{"A", 1}, {"E", 5}}},
      // Reversed: all but one move.
      {{"C", "B", "A"}, {"A", "B", "C"}, {{"B", 3}, {"C", 3}}},
  };
  for (const MovesCase& c : cases) {
    const TMoves got = ColumnMoves(c.now, c.wanted);
    EXPECT_EQ(got, c.moves);
    EXPECT_EQ(Applied(c.now, got), c.wanted);
  }
}

// Every order of up to seven columns: the moves reach the wanted order, and
// their number is what a longest run in order leaves (no fewer can do).
TEST(ColumnMoves, EveryOrderOfSevenColumnsIsReachedWithTheFewestMoves) {
  for (size_t n = 1; n <= 7; ++n) {
    std::vector<std::string> wanted;
    for (size_t i = 0; i < n; ++i) wanted.push_back(std::string(1, static_cast<char>('A' + i)));
    std::vector<std::string> now = wanted;
    do {
      // The longest increasing run, by the quadratic method.
      std::vector<size_t> best(n, 1);
      for (size_t i = 0; i < n; ++i)
        for (size_t j = 0; j < i; ++j)
          if (now[j] < now[i]) best[i] = std::max(best[i], best[j] + 1);
      const size_t run = *std::max_element(best.begin(), best.end());
      const TMoves moves = ColumnMoves(now, wanted);
      ASSERT_EQ(Applied(now, moves), wanted);
      ASSERT_EQ(moves.size(), n - run);
    } while (std::next_permutation(now.begin(), now.end()));
  }
}

}  // namespace
