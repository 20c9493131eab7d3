/*
 * Reads every ordinary table's stored columns and rows into a snapshot, and compares two snapshots
 * table by table. TakeSnapshot lists non-system, non-view, persistent tables and their
 * non-computed columns from the system tables, then reads all their rows. LostRows keeps only the
 * columns both versions of a table share, and SumOf reduces each side to a row count and a digest
 * that ignores row order.
 */
#include "RowSums.h"

#include <algorithm>

namespace fbsynctest {

TSnapshot TakeSnapshot(const std::string& db, const zemdb::TLogin& login) {
  const zemdb::TRows cols =
      zemdb::Rows(db,
                  "select trim(r.rdb$relation_name), trim(f.rdb$field_name) from rdb$relations r "
                  "join rdb$relation_fields f on f.rdb$relation_name = r.rdb$relation_name "
                  "join rdb$fields d on d.rdb$field_name = f.rdb$field_source "
                  "where coalesce(r.rdb$system_flag, 0) = 0 and r.rdb$view_blr is null "
                  "and coalesce(r.rdb$relation_type, 0) = 0 and d.rdb$computed_blr is null "
                  "order by 1, f.rdb$field_position",
                  login);
  TSnapshot s;
  // The query's order by field position keeps each table's Columns in position order.
  for (const auto& c : cols) s[c[0]].Columns.push_back(c[1]);
  for (auto& [table, t] : s) {
    std::string list;
    // Each name is quoted, so ID and NAME give "ID", "NAME" and the case is kept.
    for (const std::string& c : t.Columns) list += (list.empty() ? "\"" : ", \"") + c + "\"";
    t.Rows = zemdb::Rows(db, "select " + list + " from \"" + table + "\"", login);
  }
  return s;
}

TRowSum SumOf(const TTableRows& t, const std::vector<std::string>& columns) {
  std::vector<size_t> at;
  // A column t lacks gets an index past every row's end, which reads as the text <no column>
  // below.
  for (const std::string& c : columns)
    at.push_back(std::find(t.Columns.begin(), t.Columns.end(), c) - t.Columns.begin());
  std::vector<std::string> lines;
  for (const auto& row : t.Rows) {
    std::string line;
    // The separator keeps the values a|bc apart from ab|c.
    for (size_t i : at) line += (i < row.size() ? row[i] : "<no column>") + '\x1f';
    lines.push_back(line);
  }
  // Sorting first makes the same rows in any order give the same digest.
  std::sort(lines.begin(), lines.end());
  // FNV-1a over the sorted rows.
  TRowSum sum{lines.size(), 1469598103934665603ull};
  for (const std::string& l : lines)
    for (unsigned char ch : l) sum.Digest = (sum.Digest ^ ch) * 1099511628211ull;
  return sum;
}

std::vector<std::string> LostRows(const TSnapshot& before, const TSnapshot& after,
                                  std::vector<std::string>* gone) {
  std::vector<std::string> lost;
  for (const auto& [table, b] : before) {
    auto a = after.find(table);
    if (a == after.end()) {
      // A table after lacks goes to *gone, not into the returned lines.
      if (gone) gone->push_back(table);
      continue;
    }
    std::vector<std::string> common;
    for (const std::string& c : b.Columns)
      if (std::find(a->second.Columns.begin(), a->second.Columns.end(), c) !=
          a->second.Columns.end())
        common.push_back(c);
    TRowSum sb = SumOf(b, common), sa = SumOf(a->second, common);
    if (!(sb == sa))
      lost.push_back(table + ": " + std::to_string(sb.Count) + " rows before, " +
                     std::to_string(sa.Count) + " after" +
                     (sb.Count == sa.Count ? " (values differ)" : ""));
  }
  return lost;
}

}  // namespace fbsynctest
