// The database itself: which optional catalogue columns the server has, its
// character set, LINGER, mappings, comment and own collations.
#include "engine/extract/dbcIBDatabaseExtract.h"

#include <sstream>
#include <string>

#include "engine/access/dbcDBEngine.h"
#include "engine/model/dbcCompObj.h"
#include "platform/StrUtils.h"

// ---------------------------------------------------------------------------
// The capability probe.

void TIBDBExtract::ExtractCapabilities() {
  // Each probe pairs a catalogue table and column with a result code and the flag that is set when
  // the server has them; a probe without a column tests for the table alone.
  struct TProbe {
    int Code;
    const char* Table;
    const char* Column;
    bool TIBDBExtract::*Flag;
  };
  static const TProbe probes[] = {
      {2, "RDB$FIELDS", "RDB$FIELD_PRECISION", &TIBDBExtract::fRdbFldPrecision},
      {6, "RDB$RELATIONS", "RDB$RELATION_TYPE", &TIBDBExtract::fRdbRelationType},
      {7, "RDB$GENERATORS", "RDB$DESCRIPTION", &TIBDBExtract::fRdbGnrDescription},
      {8, "RDB$ROLES", "RDB$DESCRIPTION", &TIBDBExtract::fRdbRolDescription},
      {9, "RDB$ROLES", "RDB$SYSTEM_FLAG", &TIBDBExtract::fRdbRolSysFlag},
      {10, "RDB$ROLES", nullptr, &TIBDBExtract::fRdbRoles},
      {11, "RDB$REF_CONSTRAINTS", "RDB$UPDATE_RULE", &TIBDBExtract::fRdbUpdateRule},
      {12, "RDB$REF_CONSTRAINTS", "RDB$DELETE_RULE", &TIBDBExtract::fRdbDeleteRule},
      {14, "RDB$PROCEDURE_PARAMETERS", "RDB$PARAMETER_MECHANISM",
       &TIBDBExtract::fRdbProcParamParameterMechanism},
      {15, "RDB$PROCEDURE_PARAMETERS", "RDB$DEFAULT_SOURCE",
       &TIBDBExtract::fRdbProcParamDefaultSource},
      {16, "RDB$PROCEDURE_PARAMETERS", "RDB$COLLATION_ID", &TIBDBExtract::fRdbProcParamCollationID},
      {13, "RDB$FUNCTION_ARGUMENTS", "RDB$FIELD_PRECISION", &TIBDBExtract::fRdbUdfPrecision},
      {17, "RDB$RELATION_FIELDS", "RDB$GENERATOR_NAME", &TIBDBExtract::fRdbRelFldGeneratorName},
      {18, "RDB$RELATION_FIELDS", "RDB$IDENTITY_TYPE", &TIBDBExtract::fRdbRelFldIdentityType},
      {19, "RDB$PROCEDURE_PARAMETERS", "RDB$RELATION_NAME", &TIBDBExtract::fRdbParamTableColumn},
      {20, "RDB$GENERATORS", "RDB$GENERATOR_INCREMENT", &TIBDBExtract::fRdbGeneratorIncrement},
      {21, "RDB$PROCEDURE_PARAMETERS", "RDB$NULL_FLAG", &TIBDBExtract::fRdbProcParamNullFlag},
  };
  // Every flag starts false, so only a row returned by this query sets it and nothing from an
  // earlier extraction stays.
  for (const TProbe& p : probes) this->*p.Flag = false;

  // Code 1 carries the database's character set. Each probe adds a union branch that returns its
  // code only when its table, or its column of that table, exists. For example, a server whose
  // RDB$ROLES has RDB$SYSTEM_FLAG returns a row with code 9, which sets fRdbRolSysFlag.
  std::string sql =
      " select cast(1 as integer) Typ, cast(d.rdb$character_set_name as varchar(64)) Val1, "
      "cast(c.rdb$default_collate_name as varchar(64)) Val2  from rdb$database d left join "
      "rdb$character_sets c ON (d.rdb$character_set_name = c.rdb$character_set_name)";
  for (const TProbe& p : probes) {
    const std::string code = std::to_string(p.Code);
    sql += " union ";
    if (!p.Column)
      sql += "select cast(" + code +
             " as integer), cast(rdb$relation_name as varchar(64)), cast(' ' as varchar(64))  "
             "from rdb$relations where (rdb$relation_name = '" +
             p.Table + "')";
    else
      sql += "select cast(" + code +
             " as integer),  cast(rdb$relation_name as varchar(64)), cast(rdb$field_name as "
             "varchar(64)) from rdb$relation_fields where (rdb$relation_name = '" +
             p.Table + "') and (rdb$field_name = '" + p.Column + "')";
  }

  TDBCQuery& q = *fQ;
  SetLines(q, {sql});
  ReadRows(q, [&](TDBCFields& f) {
    const std::int32_t code = f[0]->AsInteger();
    // The row of code 1 is the only one whose values are used; every other row only sets its
    // probe's flag.
    if (code == 1)
      Objs().IBServerOptions().SetDBCharSet(upz::Trim(f[1]->AsString()));
    else
      for (const TProbe& p : probes)
        if (p.Code == code) this->*p.Flag = true;
  });
  q.SQL()->Clear();
}

void TIBDBExtract::ExtractDatabaseSettings() {
  TIBDatabaseOptions& o = Objs().IBServerOptions().IBDatabaseOptions();
  // The settings are reset first, since each one is set below only when the server returns its
  // row.
  o.Linger = 0;
  o.PublicationActive = false;
  o.PublicationAutoEnable = false;
  o.DefaultSqlSecurityDefiner = false;
  o.CharSetDefaultCollations.clear();
  TDBCQuery& q = *fQ;
  // Type 1 lists only the character sets whose default collation name differs from the set's own
  // name.
  std::string sql =
      " select cast(1 as integer) Typ, cast(c.rdb$character_set_name as varchar(63)) Val1, "
      "cast(c.rdb$default_collate_name as varchar(63)) Val2 from rdb$character_sets c "
      "where c.rdb$default_collate_name <> c.rdb$character_set_name";
  // LINGER is read from ODS 12 on, and the publication and SQL SECURITY rows from ODS 13 on, so an
  // older database keeps the reset values.
  if (o.ODSMajorVersion >= 12)
    sql +=
        " union select cast(2 as integer), cast(d.rdb$linger as varchar(63)), "
        "cast(null as varchar(63)) from rdb$database d where d.rdb$linger is not null";
  if (o.ODSMajorVersion >= 13)
    sql +=
        " union select cast(3 as integer), cast(p.rdb$active_flag as varchar(63)), "
        "cast(p.rdb$auto_enable as varchar(63)) from rdb$publications p "
        "where p.rdb$publication_name = 'RDB$DEFAULT'";
  // The type-4 row exists only when rdb$sql_security is true, so its presence alone sets the
  // definer default.
  if (o.ODSMajorVersion >= 13)
    sql +=
        " union select cast(4 as integer), cast(null as varchar(63)), cast(null as varchar(63)) "
        "from rdb$database d where d.rdb$sql_security";
  SetLines(q, {sql});
  ReadRows(q, [&](TDBCFields& f) {
    // Any type other than 1, 3 and 4 is taken as the LINGER row of type 2; atoi gives 0 for text
    // it cannot read.
    if (f[0]->AsInteger() == 1)
      o.CharSetDefaultCollations[upz::Trim(f[1]->AsString())] = upz::Trim(f[2]->AsString());
    else if (f[0]->AsInteger() == 3) {
      // Only the text "1" counts as on; null or any other value is off.
      o.PublicationActive = !f[1]->IsNull() && upz::Trim(f[1]->AsString()) == "1";
      o.PublicationAutoEnable = !f[2]->IsNull() && upz::Trim(f[2]->AsString()) == "1";
    } else if (f[0]->AsInteger() == 4)
      o.DefaultSqlSecurityDefiner = true;
    else
      o.Linger = std::atoi(upz::Trim(f[1]->AsString()).c_str());
  });

  // The database's mappings (its own, not the server's global ones).
  o.Mappings.clear();
  if (o.ODSMajorVersion >= 12) {
    SetLines(q, {"select m.rdb$map_name, m.rdb$map_using, m.rdb$map_plugin, m.rdb$map_db, "
                 "m.rdb$map_from_type, m.rdb$map_from, m.rdb$map_to_type, m.rdb$map_to "
                 "from rdb$auth_mapping m where coalesce(m.rdb$system_flag, 0) = 0"});
    ReadRows(q, [&](TDBCFields& f) {
      auto text = [&f](int i) {
        return f[i]->IsNull() ? std::string() : upz::Trim(f[i]->AsString());
      };
      // Mappings are keyed by name, so a second row with the same name overwrites the first. A
      // null column becomes an empty string, and a null ToType becomes 0.
      TDbMapping& m = o.Mappings[text(0)];
      m.Using = text(1);
      m.Plugin = text(2);
      m.Db = text(3);
      m.FromType = text(4);
      m.From = text(5);
      m.ToType = f[6]->IsNull() ? 0 : f[6]->AsInteger();
      m.To = text(7);
    });
  }

  // The database's comment.
  o.Description.clear();
  SetLines(q, {"select d.rdb$description from rdb$database d"});
  ReadRows(q, [&](TDBCFields& f) {
    // A null comment leaves the cleared description empty.
    if (!f[0]->IsNull()) o.Description = StoredText(f[0]->AsString());
  });

  // The database's own collations, written as isql -x writes them, without
  // the COLL-VERSION the server adds itself (the ICU version of its machine).
  o.Collations.clear();
  SetLines(q, {"select c.rdb$collation_name, s.rdb$character_set_name, c.rdb$collation_attributes, "
               "c.rdb$base_collation_name, c.rdb$specific_attributes from rdb$collations c "
               "join rdb$character_sets s on s.rdb$character_set_id = c.rdb$character_set_id "
               "where coalesce(c.rdb$system_flag, 0) = 0 order by c.rdb$collation_name"});
  ReadRows(q, [&](TDBCFields& f) {
    const std::string name = Unpadded(f[0]->AsString());
    // Example: attributes 6 (2 and 4) append CASE INSENSITIVE and then ACCENT INSENSITIVE, while 1
    // alone appends PAD SPACE; a null value counts as 0.
    const std::int32_t attrs = f[2]->IsNull() ? 0 : f[2]->AsInteger();
    std::string def = "FOR " + upz::Trim(f[1]->AsString()) + " FROM EXTERNAL (" +
                      QuoteSqlLiteral(upz::Trim(f[3]->AsString()), dbInterBase) + ")";
    if (attrs & 1) def += " PAD SPACE";
    if (attrs & 2) def += " CASE INSENSITIVE";
    if (attrs & 4) def += " ACCENT INSENSITIVE";
    std::string specific;
    std::stringstream attributes(f[4]->IsNull() ? std::string() : f[4]->AsString());
    // Specific attributes are split on semicolons, empty and COLL-VERSION= parts are dropped, and
    // the rest are rejoined, so "A=1;COLL-VERSION=x;B=2" becomes "A=1;B=2". With nothing left, no
    // literal is appended.
    for (std::string a; std::getline(attributes, a, ';');)
      if (!a.empty() && !upz::StartsText(a, "COLL-VERSION="))
        specific += (specific.empty() ? "" : ";") + a;
    if (!specific.empty()) def += " " + QuoteSqlLiteral(specific, dbInterBase);
    o.Collations[name] = def;
  });

  // The comments on collations and character sets.
  o.CollationComments.clear();
  o.CharSetComments.clear();
  SetLines(
      q,
      {"select cast(1 as integer), c.rdb$collation_name, c.rdb$description from rdb$collations c "
       "where c.rdb$description is not null union all select cast(2 as integer), "
       "s.rdb$character_set_name, s.rdb$description from rdb$character_sets s where "
       "s.rdb$description is not null"});
  // Type 1 rows go to the collation comments and type 2 rows to the character set comments, each
  // keyed by the unpadded name; only non-null descriptions are read.
  ReadRows(q, [&](TDBCFields& f) {
    (f[0]->AsInteger() == 1 ? o.CollationComments : o.CharSetComments)[Unpadded(f[1]->AsString())] =
        f[2]->AsString();
  });
  // The shared query is left empty for the next step.
  q.SQL()->Clear();
}
