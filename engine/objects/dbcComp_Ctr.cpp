#include "engine/objects/dbcComp_Ctr.h"

#include "engine/model/dbcCompObj.h"

namespace {

std::string QuotedNames(const TDbObj& aObj, const TFldList& aList) {
  std::string r;
  for (TFldData* f : aList) {
    if (!r.empty()) r += ", ";
    r += aObj.QuoteIdent(f->ObjName());
  }
  return r;
}

const char* ActionText(TUDAction a) {
  switch (a) {
    case udaRestrict:
      return "RESTRICT";
    case udaCascade:
      return "CASCADE";
    case udaDefault:
      return "SET DEFAULT";
    case udaNull:
      return "SET NULL";
    default:
      return "";
  }
}

}  // namespace

TCtrData::TCtrData(TCustomObjs* aObjs) : TDbObj(aObjs) {
  SetObjType(dboConstraint);
}

void TCtrData::SetctType(TConstraintType Value) {
  fCtType = Value;
  switch (Value) {
    case ctPKey:
      SetObjType(dboPKey);
      break;
    case ctUnique:
      SetObjType(dboUnique);
      break;
    case ctFKey:
      SetObjType(dboFKey);
      break;
    case ctCheck:
      SetObjType(dboCheck);
      break;
    case ctDefault:
      SetObjType(dboDefault);
      break;
    case ctReferences:
      SetObjType(dboReferences);
      break;
    default:
      break;
  }
}

std::string TCtrData::GetObjKeyDef() const {
  return ObjName().empty() ? DefInSQLDialect1() : TDbObj::GetObjKeyDef();
}

std::string TCtrData::FieldsSeq() const {
  return QuotedNames(*this, Flds);
}

std::string TCtrData::RefFldsSeq() const {
  return QuotedNames(*this, RefFlds);
}

std::string TCtrData::ConstraintDef(bool /*ForField*/) const {
  std::string r;
  if (!ObjName().empty()) r = "CONSTRAINT " + QuoteIdent(ObjName()) + " ";
  std::string usingClause;
  if (!UsingIndex.empty())
    usingClause = std::string(CRLF) + (UsingDescIndex ? "USING DESC INDEX " : "USING INDEX ") +
                  QuoteIdent(UsingIndex);
  switch (fCtType) {
    case ctFKey: {
      r += "FOREIGN KEY (" + FieldsSeq() + ") REFERENCES " + QuoteIdent(fRefTblName);
      if (!RefFlds.Empty()) r += " (" + RefFldsSeq() + ")";
      std::int32_t ods = Objs() ? Objs()->ODSMajorVersionOfTarget() : 0;
      if (ods < 1 || ods > 8) {
        if (OnUpdate != udaNoAction) r += std::string(" ON UPDATE ") + ActionText(OnUpdate);
        if (OnDelete != udaNoAction) r += std::string(" ON DELETE ") + ActionText(OnDelete);
      }
      r += usingClause;
      break;
    }
    case ctCheck:
      r += "CHECK" + Body();
      break;
    case ctPKey:
      r += "PRIMARY KEY (" + FieldsSeq() + ")" + usingClause;
      break;
    case ctUnique:
      r += "UNIQUE (" + FieldsSeq() + ")" + usingClause;
      break;
    default:
      break;
  }
  return r;
}

std::string TCtrData::Def() const {
  return "ALTER TABLE " + QuoteIdent(fTblName) + " ADD " + ConstraintDef(false);
}
