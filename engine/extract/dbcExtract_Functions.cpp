// Functions: external (legacy) functions with their arguments, and from
// Firebird 3 on the functions of PSQL or of an external engine.
#include "engine/extract/dbcIBDatabaseExtract.h"

#include <string>
#include <utility>
#include <vector>

#include "engine/access/dbcDBEngine.h"
#include "engine/model/dbcCompObj.h"
#include "engine/objects/dbcComp_Fnc.h"
#include "platform/StrUtils.h"

// CharLength equals the byte length, except for character types, where it is divided by bytes per
// character. A value below 1 counts as 1, so the division never divides by zero. Example: VARCHAR
// of 40 bytes at 4 bytes per character gives CharLength 10.
void TIBDBExtract::FillFunctionArgument(TDBCQuery& q, TFldData& f) {
  f.FldType = IntOf(q, "RDB$FIELD_TYPE");
  f.FieldType = f.FldTypeFromIbType(f.FldType);
  f.FieldLength = IntOf(q, "RDB$FIELD_LENGTH");
  f.CharLength = f.FieldLength;
  if (f.FieldType == iftVarchar || f.FieldType == iftChar || f.FieldType == iftCstring) {
    const std::int32_t bpc = IntOf(q, "RDB$BYTES_PER_CHARACTER");
    f.CharLength = f.FieldLength / (bpc < 1 ? 1 : bpc);
  }
  // Precision is read only when fRdbUdfPrecision is set. The collation is passed as 0 and an empty
  // name, because the legacy argument query selects none.
  InferNumericType(f, f.FldType, IntOf(q, "RDB$FIELD_SUB_TYPE"), IntOf(q, "RDB$FIELD_SCALE"),
                   fRdbUdfPrecision ? IntOf(q, "RDB$FIELD_PRECISION") : 0, fRdbUdfPrecision,
                   OdsGE10());
  f.BlobSubType = IntOf(q, "RDB$FIELD_SUB_TYPE");
  f.GetCharsetCollation(IntOf(q, "RDB$CHARACTER_SET_ID"),
                        upz::Trim(StrOf(q, "RDB$CHARACTER_SET_NAME")), 0, "");
}

// ---------------------------------------------------------------------------
// External functions.

void TIBDBExtract::ExtractFunctions() {
  // q walks the function list, while qa is reopened for each legacy function's arguments and stays
  // separate from q.
  TDBCQuery& q = *fQ;
  std::unique_ptr<TDBCQuery> qa = NewQuery();
  // Firebird 3 keeps PSQL functions (and those of an external engine) in the
  // same table, without the legacy flag; the functions of a package are the
  // package's.
  const bool ods12 = Objs().IBServerOptions().IBDatabaseOptions().ODSMajorVersion >= 12;
  // From ODS 12 on, package functions are filtered out by the server, and the check in the loop
  // also skips them.
  SetSQL(q, {"select * from rdb$Functions where (rdb$system_flag<>1 or rdb$system_flag is null) ",
             ods12 ? "and rdb$package_name is null " : "", "order by Rdb$Function_Name "});
  // qf exists only on ODS 12. It is opened once and read forward by ExtractPsqlFunction, so it
  // relies on qf and q both being ordered by function name.
  std::unique_ptr<TDBCQuery> qf = ods12 ? NewQuery() : nullptr;
  // The arguments of every such function in one query, in function and
  // position order, read along with the functions.
  if (qf) {
    SetSQL(*qf, FunctionArgumentQuery());
    qf->Open();
  }
  q.Open();
  while (!q.Eof()) {
    // A package's functions belong to the package.
    if (TDBCField* pkg = q.FieldByName("RDB$PACKAGE_NAME"); pkg && !pkg->IsNull()) {
      q.Next();
      continue;
    }
    // On ODS 12, any row whose legacy flag is not 1 goes to ExtractPsqlFunction, which also
    // consumes its argument rows from qf.
    if (ods12 && q.FieldByName("RDB$LEGACY_FLAG")->AsInteger() != 1) {
      ExtractPsqlFunction(q, *qf);
      q.Next();
      continue;
    }
    auto udf = std::make_unique<TUdfData>(&Objs());
    udf->SetObjName(Unpadded(q.FieldByName("RDB$FUNCTION_NAME")->AsString()));
    udf->EntryPoint = upz::Trim(q.FieldByName("RDB$ENTRYPOINT")->AsString());
    udf->ModuleName = upz::Trim(q.FieldByName("RDB$MODULE_NAME")->AsString());
    udf->SetDescription(StoredText(q.FieldByName("RDB$DESCRIPTION")->AsString()));
    // retArg is the position whose argument row describes the return value.
    const std::int32_t retArg = q.FieldByName("RDB$RETURN_ARGUMENT")->AsInteger();

    // Built per function, with the precision column only when it exists, plus bytes per character
    // for FillFunctionArgument.
    std::vector<std::string> lines = {
        "Select A.Rdb$Field_Type, A.Rdb$Field_Length, A.Rdb$Field_Scale,",
        "A.Rdb$Field_Sub_Type, A.Rdb$Character_Set_ID, A.Rdb$Mechanism,",
        "A.Rdb$Argument_Position,"};
    if (fRdbUdfPrecision) lines.push_back("A.Rdb$Field_Precision,");
    lines.insert(lines.end(),
                 {"(Select C.RDB$Character_Set_Name from Rdb$Character_Sets C",
                  "where C.Rdb$Character_Set_ID=A.Rdb$Character_Set_ID) RDB$Character_Set_Name,",
                  "(Select C.RDB$Bytes_Per_Character from Rdb$Character_Sets C",
                  "where C.Rdb$Character_Set_ID=A.Rdb$Character_Set_ID) RDB$Bytes_Per_Character",
                  "from Rdb$Function_Arguments A"});
    lines.push_back("where A.Rdb$Function_Name=" + QuoteSqlLiteral(udf->ObjName(), dbInterBase));
    lines.push_back("Order by A.Rdb$Argument_Position");
    SetSQL(*qa, lines);
    qa->Open();
    while (!qa->Eof()) {
      const std::int32_t pos = qa->FieldByName("RDB$ARGUMENT_POSITION")->AsInteger();
      const std::int32_t mechanism = qa->FieldByName("RDB$MECHANISM")->AsInteger();
      // Mechanism -1 sets FreeIt, 0 sets by value and 2 sets by descriptor. Example: with retArg
      // 3, row 3 fills the return with FncParameter 3 and is also added as an argument below; with
      // retArg 0, row 0 fills only the return.
      if (pos == retArg) {
        TFldData& r = *udf->RtnFld();
        FillFunctionArgument(*qa, r);
        if (mechanism == -1) udf->FreeIt = true;
        if (mechanism == 0) r.FncByValue = true;
        if (mechanism == 2) r.FncByDescriptor = true;
        if (retArg != 0) r.FncParameter = retArg;
      }
      // Position 0 never becomes an ordinary argument.
      if (pos != 0) {
        auto a = std::make_unique<TFldData>(&Objs());
        FillFunctionArgument(*qa, *a);
        if (mechanism == 2) a->FncByDescriptor = true;
        udf->AddArg(std::move(a));
      }
      qa->Next();
    }
    // Closed and cleared before the next function's argument query is set.
    qa->Close();
    qa->SQL()->Clear();
    const std::string name = udf->ObjName();
    OfferObj(std::move(udf), name);
    q.Next();
  }
  q.Close();
  if (qf) qf->Close();
}

// Lists only arguments of functions outside packages, not legacy and not system. They are ordered
// by function and position, as ExtractPsqlFunction consumes them.
std::vector<std::string> TIBDBExtract::FunctionArgumentQuery() const {
  // The columns a procedure parameter is read from, under the same names.
  return {"select A.RDB$FUNCTION_NAME, A.RDB$ARGUMENT_NAME, A.RDB$ARGUMENT_POSITION,",
          "A.RDB$DESCRIPTION,",
          "A.RDB$FIELD_SOURCE,",
          "F.RDB$FIELD_TYPE F_FLD_TYPE, F.RDB$FIELD_LENGTH F_FLD_LENGTH,",
          "F.RDB$CHARACTER_LENGTH F_CHR_LENGTH, F.RDB$FIELD_SUB_TYPE F_FLD_SUB_TYPE,",
          "F.RDB$SEGMENT_LENGTH F_SEGMENT_LENGTH,",
          TextColumns("F.RDB$DEFAULT_SOURCE", "FLD_DEFAULT_SOURCE", 1000) + ",",
          "F.RDB$FIELD_PRECISION F_FLD_PRECISION, F.RDB$FIELD_SCALE F_FLD_SCALE,",
          "A.RDB$ARGUMENT_MECHANISM RDB$PARAMETER_MECHANISM,",
          TextColumns("A.RDB$DEFAULT_SOURCE", "PROC_DEFAULT_SOURCE", 1000) + ",",
          "A.RDB$COLLATION_ID PROC_COLLATION_ID,",
          "A.RDB$NULL_FLAG PROC_NULL_FLAG, A.RDB$RELATION_NAME, A.RDB$FIELD_NAME,",
          "F.RDB$CHARACTER_SET_ID, F.RDB$COLLATION_ID,",
          "(Select C1.Rdb$Collation_Name from Rdb$Collations C1",
          "where C1.Rdb$Character_Set_ID=F.Rdb$Character_Set_ID",
          "and C1.Rdb$Collation_ID=F.Rdb$Collation_ID) Rdb$Collation_Name,",
          "(Select C1.Rdb$Collation_Name from Rdb$Collations C1",
          "where C1.Rdb$Character_Set_ID=F.Rdb$Character_Set_ID",
          "and C1.Rdb$Collation_ID=A.Rdb$Collation_ID) Proc_Collation_Name,",
          "(Select C2.Rdb$Character_Set_Name from Rdb$Character_Sets C2",
          "where C2.Rdb$Character_Set_ID=F.Rdb$Character_Set_ID) Rdb$Character_Set_Name",
          "from rdb$function_arguments A join rdb$fields F",
          "on F.rdb$field_name = A.rdb$field_source",
          "join rdb$functions FN on FN.rdb$function_name = A.rdb$function_name",
          "and FN.rdb$package_name is null",
          "where A.RDB$PACKAGE_NAME IS NULL and FN.rdb$legacy_flag is distinct from 1",
          "and (FN.rdb$system_flag <> 1 or FN.rdb$system_flag is null)",
          "Order by A.rdb$function_name, A.rdb$argument_position"};
}

// Reads the function from q's current row, then consumes from qa the rows that belong to it,
// leaving qa on a later function's first row.
void TIBDBExtract::ExtractPsqlFunction(TDBCQuery& q, TDBCQuery& qa) {
  auto fnc = std::make_unique<TFncData>(&Objs());
  const std::string rawName = q.FieldByName("RDB$FUNCTION_NAME")->AsString();
  fnc->SetObjName(Unpadded(rawName));
  fnc->SetDescription(StoredText(q.FieldByName("RDB$DESCRIPTION")->AsString()));
  fnc->Deterministic = q.FieldByName("RDB$DETERMINISTIC_FLAG")->AsInteger() == 1;
  fnc->EngineName = upz::Trim(q.FieldByName("RDB$ENGINE_NAME")->AsString());
  const std::string source =
      SourceText(StoredText(q.FieldByName("RDB$FUNCTION_SOURCE")->AsString()));
  // An external function keeps its source as ExternalBody next to its entry point; otherwise the
  // source becomes the body.
  if (fnc->IsExternal()) {
    fnc->EntryPoint = upz::Trim(q.FieldByName("RDB$ENTRYPOINT")->AsString());
    fnc->ExternalBody = source;
  } else {
    fnc->SetBody(source);
  }
  // SourceBody is copied from Body() after the branch above has run.
  fnc->SourceBody = fnc->Body();
  fnc->SqlSecurity = SqlSecurity(q, OdsGE13());
  const std::int32_t retArg = q.FieldByName("RDB$RETURN_ARGUMENT")->AsInteger();
  // The arguments come in the function query's order: this function's are
  // the next rows, if it has any.
  TDBCField* owner = qa.FieldByName("RDB$FUNCTION_NAME");
  // Rows are consumed while the owner name matches; a function with no arguments consumes none.
  while (!qa.Eof() && Text(owner) == fnc->ObjName()) {
    // The row at the return position fills RtnFld, and every other row becomes a named parameter
    // with its description.
    if (qa.FieldByName("RDB$ARGUMENT_POSITION")->AsInteger() == retArg) {
      FillProcedureParameter(qa, *fnc->RtnFld());
    } else {
      auto p = std::make_unique<TFldData>(&Objs());
      p->SetObjName(Unpadded(qa.FieldByName("RDB$ARGUMENT_NAME")->AsString()));
      p->SetDescription(StoredText(qa.FieldByName("RDB$DESCRIPTION")->AsString()));
      FillProcedureParameter(qa, *p);
      fnc->AddParam(std::move(p));
    }
    qa.Next();
  }
  const std::string name = fnc->ObjName();
  OfferObj(std::move(fnc), name);
}
