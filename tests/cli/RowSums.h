// Rows of every table of a database, kept to show that a run loses none: a
// snapshot before, and per table a count and digest of the rows over the
// columns that both versions of the table hold (computed columns left out).
#pragma once

#include <map>
#include <string>
#include <vector>

#include "support/zemdb.h"

namespace fbsynctest {

struct TTableRows {
  std::vector<std::string> Columns;
  zemdb::TRows Rows;
};
// Ordinary (persistent, not view, not system) tables by name.
using TSnapshot = std::map<std::string, TTableRows>;

TSnapshot TakeSnapshot(const std::string& db, const zemdb::TLogin& login = {});

struct TRowSum {
  size_t Count = 0;
  unsigned long long Digest = 0;
  bool operator==(const TRowSum&) const = default;
};

// The sum of a table's rows over the given columns, whatever their order.
TRowSum SumOf(const TTableRows& t, const std::vector<std::string>& columns);

// Compares every table of before that after still holds, over their common
// columns; returns one line per table whose rows differ, and in *gone the
// tables of before that after no longer holds as ordinary tables.
std::vector<std::string> LostRows(const TSnapshot& before, const TSnapshot& after,
                                  std::vector<std::string>* gone = nullptr);

}  // namespace fbsynctest
