// Parameters in SQL texts: finds ":NAME" and "?" placeholders and turns the text
// into one that Firebird prepares, with "?" for every parameter.
#pragma once

#include <string>
#include <vector>

namespace fbclient {

struct TParsedSql {
  std::string sql;                 // the text with each named parameter replaced by "?"
  std::vector<std::string> names;  // distinct parameters by first appearance; "" for each "?"
  std::vector<int> slots;          // per "?" of sql, in order: its index in names
};

// named: ":NAME" (upper-cased) and ":"Name"" are parameters besides "?".
// Nothing is looked for inside strings, quoted names and comments, in DDL
// statements (CREATE, ALTER, RECREATE, DROP, DECLARE, ...; their bodies use
// ":var" for variables), nor after the AS of an EXECUTE BLOCK.
TParsedSql ParseSqlParams(const std::string& text, bool named);

// Parameter names compare with upz::SameText (ASCII letter case ignored).

}  // namespace fbclient
