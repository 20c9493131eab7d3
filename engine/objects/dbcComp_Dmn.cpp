#include "engine/objects/dbcComp_Dmn.h"

#include <array>

#include "engine/model/dbcCompObj.h"
#include "engine/objects/dbcCompPass.h"
#include "engine/objects/dbcComp_FldAlter.h"
#include "engine/objects/dbcComp_FldRebuild.h"
#include "engine/objects/dbcComp_Prc.h"
#include "engine/objects/dbcComp_Viw.h"
#include "engine/objects/dbcUseKindRules.h"
#include "engine/script/dbcSQL_Exec.h"
#include "platform/StrUtils.h"

// ---------------------------------------------------------------------------
// TDmnData.

TDmnData::TDmnData(TCustomObjs* aObjs) : TDbObj(aObjs), fData(std::make_unique<TFldData>(aObjs)) {
  BecomeKind(*this, dboDomain, TKindClass::Domain);
  fData->OwnObj = this;
}

std::string TDmnData::Def() const {
  return "CREATE DOMAIN " + QuoteIdent(ObjName()) + " AS " + fData->StoredDef();
}

std::string TDmnData::DropDef() const {
  return TDbObj::DropDef();
}

void TDmnData::DoBeforeCreate() {
  TDbObj::DoBeforeCreate();
  for (int i = 0; i < UseOf().Count(); ++i) {
    TDependObj* e = UseOf()[i];
    if (e->Active && e->Obj && dynamic_cast<TDmnData*>(e->Obj)) {
      e->Active = false;
      e->Obj->CreateDependDef();
    }
  }
}

void TDmnData::DoBeforeDrop() {
  TDbObj::DoBeforeDrop();
  TCustomObjs* target = Objs() ? Objs()->ObjsTarget() : nullptr;
  for (int i = 0; i < UseIn().Count(); ++i) {
    TDependObj* e = UseIn()[i];
    TDbObj* user = e->Obj;
    if (!e->Active || !user) continue;
    if (dynamic_cast<TDmnData*>(user) || dynamic_cast<TViwData*>(user)) {
      e->Active = false;
      user->DropDependDef();
    } else if (dynamic_cast<TTblData*>(user)) {
      if (!e->ObjField.empty() && target)
        if (TFldData* f = target->GetTableField(user->ObjName(), e->ObjField)) f->DoBeforeDrop();
    } else if (dynamic_cast<TFldData*>(user)) {
      user->DoBeforeDrop();
    }
  }
}

void TDmnData::DoAfterDrop() {
  TDbObj::DoAfterDrop();
}

// ---------------------------------------------------------------------------
// Passes.

namespace {

bool IsStringType(TDBFieldType t) {
  return t == iftVarchar || t == iftChar || t == iftCstring;
}

// The statements of one domain alteration: every statement is an ALTER of the
// domain, warnings go to the comparer with their statement.
class TDomainAlter {
 public:
  TDomainAlter(const TPassContext& aComparer, TDmnData* aMaster, TDmnData* aTarget)
      : c(aComparer),
        exec(aComparer.SQLExec()),
        mD(aMaster),
        tD(aTarget),
        M(*aMaster->Data()),
        T(*aTarget->Data()),
        N(aMaster->ObjName()),
        Q(aComparer.QuoteIdent(aMaster->ObjName())),
        version(aComparer.IBServerOptions().SQLServerVersion()),
        fb3(WritesForFirebird3(aComparer)) {}

  void Run() {
    const TIBCompareOptions& o = c.IBServerOptions().IBCompareOptions();
    const bool oldServer = version < st_InterBase_6x;
    if (fb3 && NeedsNewDomain()) {
      std::int64_t columns = 0, others = 0;
      std::string error;
      if (CountInTarget(c, ColumnsQuery(), columns, error) &&
          CountInTarget(c, OthersQuery(), others, error)) {
        if (columns == 0 && others == 0) return Recreate();
        if (others == 0 && RemakeUnderColumns()) return;
        if (others > 0 && CollationLostByType()) {
          // Parameters, variables and TYPE OF in routines keep the domain
          // from being made again, and ALTER DOMAIN ... TYPE would leave it
          // with its character set's default collation.
          mD->ChangeRefused = true;
          const std::string what =
              Shown(T) + " -> " + Shown(M) + ": ALTER DOMAIN ... TYPE takes no COLLATE and " +
              "would reset the collation to the character set's default, and " +
              std::to_string(others) +
              " uses by parameters or PSQL keep the domain from being made again";
          c.AddWarning("Domain " + Q + " not changed: " + what,
                       exec->AddComment(mD->GenComment("Domain " + Q + " not changed: " + what)));
          c.AddRefusal("DOMAIN " + N, "not changed: " + what);
          return;
        }
      }
    }
    // No type converts to or from BOOLEAN, and a default or CHECK of the one
    // does not fit the other: the domain is left as it is.
    if ((M.FieldType == iftBoolean) != (T.FieldType == iftBoolean)) {
      if (M.FieldType == iftBoolean && !c.RequireFb3("DOMAIN " + N, "BOOLEAN")) return;
      const std::string what = T.FieldTypeDef() + " -> " + M.FieldTypeDef() +
                               ": the server converts no other type to or from BOOLEAN";
      c.AddWarning("Domain " + Q + " not changed: " + what,
                   exec->AddComment(mD->GenComment("Domain " + Q + " not changed: " + what)));
      c.AddRefusal("DOMAIN " + N, "not changed: " + what);
      return;
    }
    if (fb3 && DateKindRefused()) {
      const std::string what = T.FieldTypeDef() + " -> " + M.FieldTypeDef() +
                               ": the server converts nothing to DATE, TIME or TIMESTAMP but "
                               "DATE and TIME to TIMESTAMP";
      c.AddWarning("Domain " + Q + " not changed: " + what,
                   exec->AddComment(mD->GenComment("Domain " + Q + " not changed: " + what)));
      c.AddRefusal("DOMAIN " + N, "not changed: " + what);
      return;
    }
    // 1. The type.
    if (M.CharLength != T.CharLength && IsStringType(M.FieldType) && T.FieldType == M.FieldType) {
      tD->DoBeforeDrop();
      if (oldServer)
        LengthUpdate();
      else if (M.CharLength >= T.CharLength)
        TypeStatement();
      else if (o.AllowDataTypeConversion())
        LengthUpdate();
      else
        TypeStatement();
    } else if (M.TypeDef() != T.TypeDef()) {
      tD->DoBeforeDrop();
      if (oldServer)
        OldTypeConversion();
      else
        TypeStatement();
    }
    // 4. Character set and collation.
    if (o.FldCharsetCompare()) CharSetCollation();
    // 5. BLOB attributes.
    if (M.FieldType == iftBlob && T.FieldType == iftBlob) {
      // One catalogue column of the BLOB set to the master's value.
      auto blobUpdate = [&](const std::string& aColumn, const std::string& aWhat, auto aTarget,
                            auto aMaster) {
        if (aMaster == aTarget) return;
        SysUpdate(
            "Update Rdb$Fields set " + aColumn + " = " + std::to_string(aMaster) + CRLF +
                "where Rdb$Field_Name=" + QuoteSqlLiteral(N, dbInterBase),
            "Domain " + Q + ": Blob " + aWhat + " difference",
            "BLOB " + aWhat + " " + std::to_string(aTarget) + " -> " + std::to_string(aMaster));
      };
      blobUpdate("RDB$FIELD_SUB_TYPE", "SUB_TYPE", T.BlobSubType, M.BlobSubType);
      blobUpdate("RDB$SEGMENT_LENGTH", "SEGMENT SIZE", T.BlobSegSize, M.BlobSegSize);
    }
    // 6. CHECK.
    if (M.CheckDef != T.CheckDef && version >= st_FireBird_1x) {
      // A check that calls a routine is added once the routine is declared
      // (AddPendingDomainChecks).
      const bool later = !M.CheckDef.empty() && DomainCheckWaits(*mD);
      if (!T.CheckDef.empty() || !later)
        exec->AddComment(mD->GenComment("Alter Domain: " + Q + " - Check(...)"));
      if (!T.CheckDef.empty()) Add("ALTER DOMAIN " + Q + " DROP CONSTRAINT");
      if (later)
        mD->CheckPending = true;
      else if (!M.CheckDef.empty())
        Add("ALTER DOMAIN " + Q + " ADD " + M.CheckClause());
    }
    // 7. Default.
    if (M.DefValue() != T.DefValue() && version >= st_InterBase_6x) {
      if (!M.DefValue().empty())
        Add("ALTER DOMAIN " + Q + " SET " + M.DefaultClause());
      else
        Add("ALTER DOMAIN " + Q + " DROP DEFAULT");
    }
    // 8. NOT NULL. A Firebird 3 server takes it as DDL (and checks the rows).
    if (M.Nullable != T.Nullable) {
      TStatement* st;
      if (fb3)
        st = Add("ALTER DOMAIN " + Q + (M.Nullable ? " DROP NOT NULL" : " SET NOT NULL"));
      else
        st = Add(std::string("Update Rdb$Fields set Rdb$Null_Flag = ") +
                 (M.Nullable ? "NULL" : "1") + CRLF +
                 "where Rdb$Field_Name=" + QuoteSqlLiteral(N, dbInterBase));
      c.AddWarning("Domain " + Q + ": Nullable difference", st);
    }
  }

 private:
  TStatement* Add(const std::string& aText) {
    return exec->Add(aText, stStatement, N, dboDomain, odbAlter);
  }

  // The character set in force for a text domain: its own, else the
  // database's.
  static std::string CharSetInForce(const TFldData& f) {
    const std::string cs = f.DefaultCharSet();
    return cs.empty() ? "NONE" : upz::UpperCase(cs);
  }

  // A change ALTER DOMAIN ... TYPE cannot make: to or from BOOLEAN, a type
  // the server converts only where no stored value is lost (shorter, smaller,
  // another kind), another character set or collation.
  bool NeedsNewDomain() const {
    if ((M.FieldType == iftBoolean) != (T.FieldType == iftBoolean)) return true;
    if (c.IBServerOptions().IBCompareOptions().FldCharsetCompare() && M.IsCharType() &&
        T.IsCharType() &&
        (CharSetInForce(M) != CharSetInForce(T) || !upz::SameText(M.Collation, T.Collation)))
      return true;
    if (M.TypeDef() == T.TypeDef()) return false;
    // ALTER DOMAIN ... TYPE takes no COLLATE and leaves the domain with its
    // character set's default collation.
    if (c.IBServerOptions().IBCompareOptions().FldCharsetCompare() && M.IsCharType() &&
        !M.Collation.empty())
      return true;
    if (M.FieldType == iftBlob || T.FieldType == iftBlob) return M.FieldType != T.FieldType;
    const bool sameKind = M.FieldType == T.FieldType ||
                          (IsNumberType(M.FieldType) && IsNumberType(T.FieldType)) ||
                          (IsStringType(M.FieldType) && IsStringType(T.FieldType));
    return !sameKind || CompareFieldTypes(&M, &T) < 0;
  }

  // A type change of a text domain with a collation of its own: ALTER
  // DOMAIN ... TYPE would drop that collation.
  bool CollationLostByType() const {
    return c.IBServerOptions().IBCompareOptions().FldCharsetCompare() && M.IsCharType() &&
           T.IsCharType() && !M.Collation.empty() && M.TypeDef() != T.TypeDef();
  }

  static bool IsNumberType(TDBFieldType t) {
    return t == iftSmallInt || t == iftInteger || t == iftBigInt || t == iftNumeric ||
           t == iftDecimal || t == iftFloat || t == iftDoublePrecision || t == iftDouble;
  }

  // Columns of tables and views of the domain's type in the target database.
  std::string ColumnsQuery() const {
    return "SELECT COUNT(*) FROM RDB$RELATION_FIELDS WHERE RDB$FIELD_SOURCE = " +
           QuoteSqlLiteral(N, dbInterBase);
  }

  // What else the target database records as using the domain: parameters
  // and arguments of its type, PSQL that names it.
  std::string OthersQuery() const {
    const std::string n = QuoteSqlLiteral(N, dbInterBase);
    return "SELECT (SELECT COUNT(*) FROM RDB$PROCEDURE_PARAMETERS WHERE RDB$FIELD_SOURCE = " + n +
           ") + (SELECT COUNT(*) FROM RDB$FUNCTION_ARGUMENTS WHERE RDB$FIELD_SOURCE = " + n +
           ") + (SELECT COUNT(*) FROM RDB$DEPENDENCIES WHERE RDB$DEPENDED_ON_NAME = " + n +
           " AND RDB$DEPENDED_ON_TYPE = 9) FROM RDB$DATABASE";
  }

  // The type as the messages name it: with its character set and collation.
  std::string Shown(const TFldData& f) const {
    std::string r = f.FieldTypeDef();
    if (f.IsCharType() && c.IBServerOptions().IBCompareOptions().FldCharsetCompare()) {
      r += " CHARACTER SET " + CharSetInForce(f);
      if (!f.Collation.empty()) r += " COLLATE " + f.Collation;
    }
    return r;
  }

  // CREATE DOMAIN as the master has it; a check that calls a routine waits
  // for it (AddPendingDomainChecks).
  void CreateMasterDomain() {
    std::string check;
    if (DomainCheckWaits(*mD) && !M.CheckDef.empty()) {
      mD->Data()->CheckDef.swap(check);
      mD->CheckPending = true;
    }
    exec->Add(mD->Def(), stStatement, N, dboDomain, odbCreate);
    if (!check.empty()) mD->Data()->CheckDef.swap(check);
    // The comment goes with the old domain.
    tD->SetDescription({});
    tD->Data()->SetDescription({});
    if (c.CompareObjects().Contains(coDescription) && !M.Description().empty())
      exec->AddDescription(mD->Data());
  }

  // A domain that nothing uses holds no value: where ALTER DOMAIN cannot
  // make the change, it is dropped and made again as the master has it.
  void Recreate() {
    exec->AddComment(mD->GenComment("Domain " + Q + " made again (nothing uses it): " + Shown(T) +
                                    " -> " + Shown(M)));
    exec->Add("DROP DOMAIN " + Q, stStatement, N, dboDomain, odbDrop);
    CreateMasterDomain();
  }

  // A domain that only columns use: the old domain is renamed, the new one
  // made, and each column rebuilt into it (AlterField), when every stored
  // value fits the new type; otherwise the change is refused with the count
  // of those that do not. False: the columns could not be checked.
  bool RemakeUnderColumns() {
    TCustomObjs* m = c.MObjs();
    TCustomObjs* t = c.TgtObjs();
    if (!m || !t) return false;
    mD->Remade = true;  // the checks read the values against the new type
    for (TTblData* tt : t->Tbl) {
      auto* mt = dynamic_cast<TTblData*>(tt->RefObj());
      if (!mt) continue;
      for (TFldData* tf : tt->Flds) {
        if (tf->Computed() || !upz::SameText(tf->DomainName, N)) continue;
        TFldData* mf = mt->FieldByName(tf->ObjName());
        if (!mf || mf->Computed() || !upz::SameText(mf->DomainName, N)) continue;
        const TColumnFit fit = CheckColumnFit(c, mf, tf);
        if (fit.Fits()) continue;
        mD->Remade = false;
        if (!fit.Checked) return false;
        mD->ChangeRefused = true;
        // Stored values have no BOOLEAN form (nor a BOOLEAN another).
        const bool boolean = (M.FieldType == iftBoolean) != (T.FieldType == iftBoolean);
        const std::string what =
            Shown(T) + " -> " + Shown(M) + ": " +
            (boolean ? std::string("the server converts no other type to or from BOOLEAN")
                     : "column " + tt->ObjName() + "." + tf->ObjName() + ": " + fit.Describe());
        c.AddWarning("Domain " + Q + " not changed: " + what,
                     exec->AddComment(mD->GenComment("Domain " + Q + " not changed: " + what)));
        c.AddRefusal("DOMAIN " + N, "not changed: " + what);
        return true;
      }
    }
    exec->AddComment(mD->GenComment("Domain " + Q + " made again under its columns: " + Shown(T) +
                                    " -> " + Shown(M)));
    exec->Add("ALTER DOMAIN " + Q + " TO " + c.QuoteIdent(RebuildColumnName(N)), stStatement, N,
              dboDomain, odbAlter);
    CreateMasterDomain();
    return true;
  }

  // A direct update of the system tables with its warning. A Firebird 3
  // server refuses those: the change is then left undone, said in a comment
  // and a warning.
  void SysUpdate(const std::string& aText, const std::string& aWarning, const std::string& aWhat) {
    if (fb3) {
      std::string why = "Domain " + Q + " not changed: " + aWhat +
                        " needs an update of the system tables, which the server refuses";
      c.AddWarning(why, exec->AddComment(mD->GenComment(why)));
      c.AddRefusal("DOMAIN " + N, "not changed: " + aWhat +
                                      " needs an update of the system tables, which the server "
                                      "refuses");
      return;
    }
    c.AddWarning(aWarning, Add(aText));
  }

  // The master's type is a date or time kind the server does not convert the
  // target's type to.
  bool DateKindRefused() const {
    auto dateKind = [](TDBFieldType t) {
      return t == iftDate || t == iftTime || t == iftTimeStamp;
    };
    if (!dateKind(M.FieldType) || M.FieldType == T.FieldType) return false;
    return !(M.FieldType == iftTimeStamp && (T.FieldType == iftDate || T.FieldType == iftTime));
  }

  // 2. The type statement.
  void TypeStatement() {
    if (M.FieldType == iftBlob && T.FieldType == iftBlob) return;
    tD->DoBeforeDrop();
    if (M.FieldTypeDef() != T.FieldTypeDef()) {
      if (fb3 && CompareFieldTypes(&M, &T) < 0) {
        // A Firebird 3 server converts a domain's type only where no stored
        // value can be lost; anything else would fail when the script runs.
        std::string why = "Domain " + Q + " not changed: " + T.FieldTypeDef() + " -> " +
                          M.FieldTypeDef() +
                          " cannot be converted by the server without losing data";
        c.AddWarning(why, exec->AddComment(mD->GenComment(why)));
        c.AddRefusal("DOMAIN " + N, "not changed: " + T.FieldTypeDef() + " -> " + M.FieldTypeDef() +
                                        " cannot be converted by the server without losing data");
        return;
      }
      TStatement* st = Add("ALTER DOMAIN " + Q + " TYPE " + M.FieldTypeDef());
      c.AddWarning(
          "Domain " + Q + ": DataType conversion " + T.TypeDef() + " -> " + M.FieldTypeDef(), st);
    }
  }

  // 3. The length written straight into the catalogue.
  void LengthUpdate() {
    SysUpdate("UPDATE RDB$FIELDS SET RDB$FIELD_LENGTH=" + std::to_string(M.FieldLength) + ", " +
                  "RDB$CHARACTER_LENGTH=" + std::to_string(M.CharLength) + CRLF +
                  "  WHERE RDB$FIELD_NAME=" + QuoteSqlLiteral(N, dbInterBase),
              "Domain " + Q + ": character length alter",
              T.FieldTypeDef() + " -> " + M.FieldTypeDef());
  }

  // Servers before InterBase 6: date/time kinds, scale and precision through
  // the catalogue.
  void OldTypeConversion() {
    const std::string where =
        std::string(CRLF) + "  WHERE RDB$FIELD_NAME = " + QuoteSqlLiteral(N, dbInterBase);
    auto isDateKind = [](TDBFieldType t) {
      return t == iftDate || t == iftTime || t == iftTimeStamp;
    };
    auto isExact = [](TDBFieldType t) { return t == iftNumeric || t == iftDecimal; };
    if (isDateKind(M.FieldType) && isDateKind(T.FieldType) && M.FieldType != T.FieldType &&
        c.IBServerOptions().SQLDialect() == 3) {
      int code = M.FieldType == iftDate ? 12 : M.FieldType == iftTime ? 13 : 35;
      SysUpdate("UPDATE RDB$FIELDS SET RDB$FIELD_TYPE=" + std::to_string(code) + where,
                "Domain " + Q + ": Date/Time/TimeStamp conversion",
                T.FieldTypeDef() + " -> " + M.FieldTypeDef());
    } else if (isExact(M.FieldType) && isExact(T.FieldType)) {
      if (M.Scale != T.Scale) {
        exec->AddComment(mD->GenComment("Alter Domain: " + Q + " - scale conversion"));
        SysUpdate("UPDATE RDB$FIELDS SET RDB$FIELD_SCALE = " + std::to_string(-M.Scale) + where,
                  "Domain " + Q + ": Scale conversion",
                  T.FieldTypeDef() + " -> " + M.FieldTypeDef());
      }
      if (M.Precision != T.Precision) {
        exec->AddComment(mD->GenComment("Alter Domain: " + Q + " - precision conversion"));
        SysUpdate(
            "UPDATE RDB$FIELDS SET RDB$FIELD_PRECISION = " + std::to_string(M.Precision) + where,
            "Domain " + Q + ": Precision conversion", T.FieldTypeDef() + " -> " + M.FieldTypeDef());
      }
    }
  }

  // 4. Character set and collation (only with FldCharsetCompare).
  void CharSetCollation() {
    // The sets in force are compared: a domain without its own set has the
    // database's.
    const std::string mSet = CharSetInForce(M);
    const std::string tSet = CharSetInForce(T);
    if (M.IsCharType() && T.IsCharType() && mSet != tSet) {
      const std::string what = "CHARACTER SET " + tSet + " -> " + mSet;
      if (mSet == "NONE")
        SysUpdate(std::string("Update Rdb$Fields set Rdb$Character_Set_ID = NULL") + CRLF +
                      "where Rdb$Field_Name=" + QuoteSqlLiteral(N, dbInterBase),
                  "Domain " + Q + ": CharSet difference", what);
      else
        SysUpdate(std::string("Update Rdb$Fields set Rdb$Character_Set_ID =") + CRLF +
                      "(Select C.Rdb$Character_Set_ID from Rdb$Character_Sets C" + CRLF +
                      "where C.Rdb$Character_Set_Name=" + QuoteSqlLiteral(mSet, dbInterBase) + ")" +
                      CRLF + "where Rdb$Field_Name=" + QuoteSqlLiteral(N, dbInterBase),
                  "Domain " + Q + ": CharSet difference", what);
    }
    if (!upz::SameText(M.Collation, T.Collation)) {
      if (!M.Collation.empty())
        SysUpdate(std::string("Update Rdb$Fields set Rdb$Collation_ID =") + CRLF +
                      "(Select C.Rdb$Collation_ID from Rdb$Collations C" + CRLF +
                      "where C.Rdb$Collation_Name=" + QuoteSqlLiteral(M.Collation, dbInterBase) +
                      ")" + CRLF + "where Rdb$Field_Name=" + QuoteSqlLiteral(N, dbInterBase),
                  "Domain " + Q + ": Collation difference", "COLLATE");
      else
        SysUpdate(std::string("Update Rdb$Fields set Rdb$Collation_ID = NULL") + CRLF +
                      "where Rdb$Field_Name = " + QuoteSqlLiteral(N, dbInterBase),
                  "Domain " + Q + ": Collation difference", "COLLATE");
    }
  }

  const TPassContext& c;
  TCustomSQLExec* exec;
  TDmnData* mD;
  TDmnData* tD;
  const TFldData& M;
  const TFldData& T;
  const std::string N;
  const std::string Q;
  const TIBSQLServerVersionType version;
  const bool fb3;
};

bool WithDescriptions(const TPassContext& aComparer) {
  return aComparer.CompareObjects().Contains(coDescription);
}

}  // namespace

void CreateDomains(const TPassContext& aComparer) {
  TCustomObjs* m = aComparer.MObjs();
  TCustomSQLExec* exec = aComparer.SQLExec();
  if (!m || !exec) return;
  bool first = true;
  for (TDmnData* d : m->Dmn) {
    if (d->CompExclude || d->RefObj() || d->ObjCreated()) continue;
    if (first) exec->AddComment("/* Create Domains... */");
    first = false;
    // A check that calls a routine waits for it (AddPendingDomainChecks).
    std::string check;
    if (DomainCheckWaits(*d) && !d->Data()->CheckDef.empty()) {
      d->Data()->CheckDef.swap(check);
      d->CheckPending = true;
      // A routine the check calls that takes its parameters' types from the
      // domain comes after it.
      for (TDependObj* e : d->UseOf())
        if (auto r = dynamic_cast<TPrcData*>(e->Obj); r && ParamsDeclaredBy(*r, *d))
          e->Active = false;
    }
    d->CreateDependDef();
    if (!check.empty()) d->Data()->CheckDef.swap(check);
    if (WithDescriptions(aComparer)) {
      if (!d->Description().empty()) exec->AddDescription(d);
      if (!d->Data()->Description().empty()) exec->AddDescription(d->Data());
    }
  }
}

void AlterDomains(const TPassContext& aComparer) {
  TCustomObjs* m = aComparer.MObjs();
  if (!m || !aComparer.SQLExec()) return;
  for (TDmnData* d : m->Dmn) {
    auto t = dynamic_cast<TDmnData*>(d->RefObj());
    if (d->CompExclude || !t) continue;
    AlterDomain(aComparer, d, t);
    if (WithDescriptions(aComparer) && d->Description() != t->Description())
      aComparer.SQLExec()->AddDescription(d);
  }
}

bool DomainCheckWaits(const TDmnData& aMaster) {
  if (CallsPsqlRoutine(aMaster)) return true;
  for (const TDependObj* e : aMaster.UseOf()) {
    if (dynamic_cast<const TTblData*>(e->Obj) && !e->Obj->RefObj()) return true;
    if (auto f = dynamic_cast<const TFldData*>(e->Obj);
        f && dynamic_cast<const TTblData*>(f->OwnObj) && !f->RefObj())
      return true;
  }
  return false;
}

bool DomainCheckReplaced(const TDmnData& aTarget) {
  auto m = dynamic_cast<const TDmnData*>(aTarget.RefObj());
  return m && !m->CompExclude && m->Data()->CheckDef != aTarget.Data()->CheckDef;
}

void AddPendingDomainChecks(const TPassContext& aComparer) {
  TCustomObjs* m = aComparer.MObjs();
  TCustomSQLExec* exec = aComparer.SQLExec();
  if (!m || !exec) return;
  for (TDmnData* d : m->Dmn) {
    if (!d->CheckPending) continue;
    d->CheckPending = false;
    const std::string q = aComparer.QuoteIdent(d->ObjName());
    exec->AddComment(d->GenComment("Alter Domain: " + q + " - Check(...)"));
    exec->Add("ALTER DOMAIN " + q + " ADD " + d->Data()->CheckClause(), stStatement, d->ObjName(),
              dboDomain, odbAlter);
  }
}

void DropDomains(const TPassContext& aComparer) {
  TCustomObjs* m = aComparer.MObjs();
  TCustomObjs* t = aComparer.TgtObjs();
  TCustomSQLExec* exec = aComparer.SQLExec();
  if (!m || !t || !exec) return;
  std::vector<TDmnData*> drops;
  for (TDmnData* d : t->Dmn)
    if (!d->CompExclude && !d->RefObj() && d->ObjCreated()) drops.push_back(d);
  for (TDmnData* d : drops)
    for (TDependObj* e : d->UseIn())
      if (auto v = dynamic_cast<TViwData*>(e->Obj); v && m->GetView(v->ObjName()))
        v->SetReCreate(true);
  if (!drops.empty()) exec->AddComment("/* Drop domains... */");
  for (TDmnData* d : drops) d->DropDependDef();
  // The old domains of those made again under their columns, which the
  // rebuilt columns no longer use.
  for (TDmnData* d : m->Dmn) {
    if (!d->Remade) continue;
    d->Remade = false;
    exec->Add("DROP DOMAIN " + aComparer.QuoteIdent(RebuildColumnName(d->ObjName())), stStatement,
              d->ObjName(), dboDomain, odbDrop);
  }
  for (TViwData* v : t->Viw) {
    if (!v->ReCreate()) continue;
    v->DropDependDef();
    if (TViwData* mv = m->GetView(v->ObjName())) {
      mv->CreateDependDef();
      v->SetCurrentDefinition(mv->CurrentDefinition());
      mv->SetReCreate(false);
    }
    v->SetReCreate(false);
  }
}

void AlterDomain(const TPassContext& aComparer, TDmnData* aMaster, TDmnData* aTarget) {
  if (!aMaster || !aTarget || !aComparer.SQLExec()) return;
  TDomainAlter(aComparer, aMaster, aTarget).Run();
}

TDbObj* TDmnData::TypeData() const {
  return fData.get();
}
