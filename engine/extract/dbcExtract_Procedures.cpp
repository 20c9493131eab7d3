// Procedures and their parameters.
#include "engine/extract/dbcIBDatabaseExtract.h"

#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/access/dbcDBEngine.h"
#include "engine/extract/dbcPackedRows.h"
#include "engine/model/dbcCompObj.h"
#include "engine/objects/dbcComp_Prc.h"
#include "platform/StrUtils.h"

// Reads by column alias from the parameter query built in ExtractProcedures. Each optional column
// is read only under the same flag that added it to that query.
void TIBDBExtract::FillProcedureParameter(TDBCQuery& q, TFldData& p) {
  p.FldType = IntOf(q, "F_FLD_TYPE");
  p.FieldType = p.FldTypeFromIbType(p.FldType);
  p.FieldLength = IntOf(q, "F_FLD_LENGTH");
  p.CharLength = IntOf(q, "F_CHR_LENGTH");
  p.BlobSubType = IntOf(q, "F_FLD_SUB_TYPE");
  p.BlobSegSize = IntOf(q, "F_SEGMENT_LENGTH");
  ReadDefault(p, TextOf(q, "FLD_DEFAULT_SOURCE", fInlineTexts));
  // Precision 0 is passed when the server has no precision column.
  InferNumericType(p, p.FldType, IntOf(q, "F_FLD_SUB_TYPE"), IntOf(q, "F_FLD_SCALE"),
                   fRdbFldPrecision ? IntOf(q, "F_FLD_PRECISION") : 0, fRdbFldPrecision, OdsGE10());
  const std::string source = Unpadded(StrOf(q, "RDB$FIELD_SOURCE"));
  // RDB$<number> is the parameter's own type; any other name is a domain,
  // the server's own (RDB$RELATION_NAME) as well as a user's.
  const bool domainBased = !upz::StartsWith(source, "RDB$") ||
                           source.find_first_not_of("0123456789", 4) != std::string::npos;
  if (domainBased) {
    p.FieldType = iftDomain;
    p.DomainName = source;
    // When the server keeps a parameter's own default, the default taken from the domain is
    // dropped. The parameter's own default, if any, is read just below.
    if (fRdbProcParamDefaultSource) p.FDefValue.clear();
  }
  // The server keeps a parameter's own default with the parameter, for a
  // parameter of a plain type as well as for one of a domain.
  if (fRdbProcParamDefaultSource && !TextIsNull(q, "PROC_DEFAULT_SOURCE", fInlineTexts))
    ReadDefault(p, TextOf(q, "PROC_DEFAULT_SOURCE", fInlineTexts));
  // The parameter's own collation wins when its column exists and is not null. Otherwise the
  // collation of the field source is used.
  if (fRdbProcParamCollationID && !IsNullOf(q, "PROC_COLLATION_ID"))
    p.GetCharsetCollation(
        IntOf(q, "RDB$CHARACTER_SET_ID"), upz::Trim(StrOf(q, "RDB$CHARACTER_SET_NAME")),
        IntOf(q, "PROC_COLLATION_ID"), upz::Trim(StrOf(q, "PROC_COLLATION_NAME")));
  else
    p.GetCharsetCollation(IntOf(q, "RDB$CHARACTER_SET_ID"),
                          upz::Trim(StrOf(q, "RDB$CHARACTER_SET_NAME")),
                          IntOf(q, "RDB$COLLATION_ID"), upz::Trim(StrOf(q, "RDB$COLLATION_NAME")));
  // A non-zero mechanism marks the parameter as TYPE OF, so it is typed like a domain.
  if (fRdbProcParamParameterMechanism && IntOf(q, "RDB$PARAMETER_MECHANISM") != 0) {
    p.TypeOf = true;
    p.FieldType = iftDomain;
    if (fRdbParamTableColumn) {
      const std::string rel = Unpadded(StrOf(q, "RDB$RELATION_NAME"));
      const std::string col = Unpadded(StrOf(q, "RDB$FIELD_NAME"));
      // TypeOfTbl and TypeOfFld are set only when both the relation and the column name are
      // present.
      if (!rel.empty() && !col.empty()) p.TypeOfTbl = rel, p.TypeOfFld = col;
    }
    // TYPE OF COLUMN T.C without a COLLATE of its own takes the column's
    // collation with its type; it is not the parameter's.
    if (!p.TypeOfTbl.empty() && (!fRdbProcParamCollationID || IsNullOf(q, "PROC_COLLATION_ID"))) {
      p.Collation.clear();
      p.CollationID = 0;
    }
  }
  // A non-zero null flag makes the parameter NOT NULL. Otherwise Nullable is left as filled
  // before.
  if (fRdbProcParamNullFlag && IntOf(q, "PROC_NULL_FLAG") != 0) p.Nullable = false;
}

// ---------------------------------------------------------------------------
// Procedures and their parameters.

void TIBDBExtract::ExtractProcedures() {
  std::unique_ptr<TDBCQuery> packed;
  TDBCQuery& q = ManyRowsQuery(packed);
  std::vector<std::string> lines = {
      " Select rdb$Procedure_Name, rdb$System_Flag, " +
          TextColumns("rdb$Description", "RDB$DESCRIPTION", 1000) + ", ",
      " " + TextColumns("rdb$Procedure_Source", "RDB$PROCEDURE_SOURCE", 8000) +
          ", rdb$Procedure_BLR ",
      " from rdb$procedures ", " where (Rdb$System_Flag <> 1 or Rdb$System_Flag is Null) "};
  // A package's procedures belong to the package.
  const bool ods12 = Objs().IBServerOptions().IBDatabaseOptions().ODSMajorVersion >= 12;
  // Leaves out packaged procedures, which ExtractPackages handles.
  if (ods12) lines.push_back(" and rdb$package_name is null ");
  // Firebird 3: a procedure of an external engine names it and its entry point.
  if (ods12) lines.insert(lines.begin() + 2, " , rdb$Engine_Name, rdb$Entrypoint ");
  // Firebird 4: SQL SECURITY of the procedure (as a number: the packed rows
  // carry no BOOLEAN).
  if (Objs().IBServerOptions().IBDatabaseOptions().ODSMajorVersion >= 13)
    lines.insert(lines.begin() + 2, " , " + SqlSecurityColumn(""));
  // The IBE$ filter goes after the package filter and before the "order by" line.
  if (IgnoreIBEObjects()) lines.push_back(" and rdb$procedure_name not like 'IBE$%' ");
  lines.push_back(" order by rdb$procedure_name ");
  SetSQL(q, lines);

  // The parameters of every procedure in one query, in procedure, kind and
  // position order; they are handed to their procedure by name.
  std::vector<std::string> pl = {
      "select P.RDB$PROCEDURE_NAME, P.RDB$PARAMETER_NAME,",
      "P.RDB$PARAMETER_TYPE,",
      "P.RDB$PARAMETER_NUMBER,",
      TextColumns("P.RDB$DESCRIPTION", "RDB$DESCRIPTION", 1000) + ",",
      "P.RDB$FIELD_SOURCE,",
      "F.RDB$FIELD_TYPE F_FLD_TYPE,",
      "F.RDB$FIELD_LENGTH F_FLD_LENGTH,",
      "F.RDB$CHARACTER_LENGTH F_CHR_LENGTH,",
      "F.RDB$FIELD_SUB_TYPE F_FLD_SUB_TYPE,",
      "F.RDB$SEGMENT_LENGTH F_SEGMENT_LENGTH,",
      TextColumns("F.RDB$DEFAULT_SOURCE", "FLD_DEFAULT_SOURCE", 1000) + ","};
  // Each optional column is selected only when the server has it, matching the checks in
  // FillProcedureParameter.
  if (fRdbFldPrecision) pl.push_back("F.RDB$FIELD_PRECISION F_FLD_PRECISION,");
  if (fRdbProcParamParameterMechanism) pl.push_back("P.Rdb$Parameter_Mechanism,");
  if (fRdbProcParamDefaultSource)
    pl.push_back(TextColumns("P.Rdb$DEFAULT_SOURCE", "PROC_DEFAULT_SOURCE", 1000) + ",");
  if (fRdbProcParamCollationID) pl.push_back("P.Rdb$COLLATION_ID as PROC_COLLATION_ID,");
  if (fRdbProcParamNullFlag) pl.push_back("P.Rdb$NULL_FLAG as PROC_NULL_FLAG,");
  // Every column line ends with a comma except the character-set subquery, which is appended last
  // before "from".
  pl.insert(pl.end(),
            {"F.RDB$FIELD_SCALE F_FLD_SCALE,", "F.RDB$Character_Set_ID,", "F.RDB$Collation_ID,",
             "(Select C1.Rdb$Collation_Name from Rdb$Collations C1",
             "where C1.Rdb$Character_Set_ID=F.Rdb$Character_Set_ID",
             "and C1.Rdb$Collation_ID=F.Rdb$Collation_ID) Rdb$Collation_Name,"});
  // The parameter's own collation name is looked up in the character set of the field source.
  if (fRdbProcParamCollationID)
    pl.insert(pl.end(), {"(Select C1.Rdb$Collation_Name from Rdb$Collations C1",
                         "where C1.Rdb$Character_Set_ID=F.Rdb$Character_Set_ID",
                         "and C1.Rdb$Collation_ID=P.Rdb$Collation_ID) as Proc_Collation_Name,"});
  // These feed the TYPE OF COLUMN table and column names.
  if (fRdbParamTableColumn) pl.push_back("P.RDB$RELATION_NAME, P.RDB$FIELD_NAME,");
  pl.insert(pl.end(),
            {"(Select C2.Rdb$Character_Set_Name from Rdb$Character_Sets C2",
             "where C2.Rdb$Character_Set_ID=F.Rdb$Character_Set_ID) Rdb$Character_Set_Name",
             "from rdb$procedure_parameters P, rdb$fields F",
             "where F.rdb$field_name = P.rdb$field_source",
             "Order by P.rdb$procedure_name, P.rdb$parameter_type, P.rdb$parameter_number"});
  // Firebird 3 keeps the parameters of packaged procedures in the same
  // table: only those of procedures outside any package.
  if (Objs().IBServerOptions().IBDatabaseOptions().ODSMajorVersion >= 12)
    pl.insert(pl.end() - 1, "and P.RDB$PACKAGE_NAME IS NULL");
  struct TParams {
    std::vector<std::unique_ptr<TFldData>> Inputs, Outputs;
  };
  // Parameters keyed by procedure name, filled before any procedure is read.
  std::unordered_map<std::string, TParams> params;
  {
    std::unique_ptr<TDBCQuery> qp = ManyRows(NewQuery(), fConnection, Objs());
    SetSQL(*qp, pl);
    // Rows come sorted by procedure, so the map is looked up only when the name changes. A pointer
    // into an unordered_map stays valid after later inserts.
    TParams* owner = nullptr;
    std::string procedure;
    ReadRows(*qp, fInlineTexts, [&](TNamedRow& r) {
      if (std::string n = Text(r["RDB$PROCEDURE_NAME"]); !owner || n != procedure) {
        procedure = std::move(n);
        owner = &params[procedure];
      }
      auto p = std::make_unique<TFldData>(&Objs());
      p->SetObjName(Text(r["RDB$PARAMETER_NAME"]));
      p->SetDescription(r.TextOf("RDB$DESCRIPTION"));
      FillProcedureParameter(*qp, *p);
      (Int(r["RDB$PARAMETER_TYPE"]) == 0 ? owner->Inputs : owner->Outputs).push_back(std::move(p));
    });
  }

  ReadRows(q, fInlineTexts, [&](TNamedRow& r) {
    auto prc = std::make_unique<TPrcData>(&Objs());
    prc->SetObjName(Text(r["RDB$PROCEDURE_NAME"]));
    prc->SetDescription(r.TextOf("RDB$DESCRIPTION"));
    prc->SetBody(SourceText(r.TextOf("RDB$PROCEDURE_SOURCE")));
    if (ods12) prc->EngineName = upz::Trim(q.FieldByName("RDB$ENGINE_NAME")->AsString());
    // For an external procedure, the stored source is moved to ExternalBody and Body is emptied.
    if (prc->IsExternal()) {
      prc->EntryPoint = upz::Trim(q.FieldByName("RDB$ENTRYPOINT")->AsString());
      prc->ExternalBody = prc->Body();
      prc->SetBody("");
    }
    // Taken after that step, so SourceBody is empty for an external procedure.
    prc->SourceBody = prc->Body();
    prc->SqlSecurity = SqlSecurity(q, OdsGE13());
    // The procedure's parameters are moved in and its map entry is erased. A procedure with no
    // parameters has no entry, and entries for procedures that are not read are destroyed with the
    // map.
    if (auto it = params.find(prc->ObjName()); it != params.end()) {
      for (std::unique_ptr<TFldData>& p : it->second.Inputs) prc->AddParam(std::move(p));
      for (std::unique_ptr<TFldData>& p : it->second.Outputs) prc->AddReturn(std::move(p));
      params.erase(it);
    }
    // The name is copied before prc is moved into OfferObj.
    const std::string n = prc->ObjName();
    OfferObj(std::move(prc), n);
  });
}
