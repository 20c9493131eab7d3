// The table part of the Firebird script parser: CREATE TABLE, ALTER TABLE,
// field declarations, data types, defaults and constraints.
#include "engine/script/dbcIBParser.h"

#include <algorithm>
#include <charconv>
#include <exception>
#include <iterator>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/model/dbcDBStructure.h"
#include "engine/objects/dbcComp_Ctr.h"
#include "engine/objects/dbcComp_Dmn.h"
#include "engine/objects/dbcComp_Exc.h"
#include "engine/objects/dbcComp_Fnc.h"
#include "engine/objects/dbcComp_Gnr.h"
#include "engine/objects/dbcComp_Idx.h"
#include "engine/objects/dbcComp_Prc.h"
#include "engine/objects/dbcComp_Rol.h"
#include "engine/objects/dbcComp_Tbl.h"
#include "engine/objects/dbcComp_Trg.h"
#include "engine/objects/dbcComp_Viw.h"
#include "engine/script/dbcSQL_Exec.h"
#include "platform/StrUtils.h"

// Adds one bare TFldData per name that ReadNameList delivers, keyed by that name, so a
// constraint's column list holds names only; when the current symbol is not "(", nothing is read
// and the list stays as it was.
void TIbParser::ReadFieldList(TFldList& aList) {
  if (!Expect(syLParen)) return;
  ReadNameList({syEOF, syTerm}, [&](const std::string& aName) {
    auto fld = std::make_unique<TFldData>(Objs);
    fld->SetObjName(aName);
    aList.Add(aName, std::move(fld));
  });
}

// The first NextSymbol steps over the current symbol before the table name is read; TableName is
// set so that column-level constraints read inside ReadDataType are filed against this table.
void TIbParser::ParseCreateTable(bool aGlobalTemporary) {
  NextSymbol();
  std::string name = ReadName();
  DoLogNextLine("Table: " + name);
  TableName = name;
  // The table is filed at once, so that computed columns and checks read
  // below find it and its columns.
  auto owned = std::make_unique<TTblData>(Objs);
  owned->SetObjName(name);
  owned->GlobalTemporary = aGlobalTemporary;
  // When AddObj does not hand back a TTblData, the columns still need an owner: a scratch table
  // held in fScratchTable takes their place and is released only after EndStatement, since tbl
  // points into it until then.
  TTblData* tbl = dynamic_cast<TTblData*>(AddObj(std::move(owned)));
  if (!tbl) {
    fScratchTable = std::make_unique<TTblData>(Objs);
    fScratchTable->SetObjName(name);
    tbl = fScratchTable.get();
  }
  if (IsKw(Kw("EXTERNAL"))) {
    NextSymbol();
    if (IsKw(Kw("FILE"))) NextSymbol();
    if (Expect(syString)) {
      tbl->ExternalFile = StrVal;
      NextSymbol();
    }
  }
  // Counts columns only, not table constraints: "(A INT, PRIMARY KEY (A), B INT)" gives A position
  // 0 and B position 1.
  std::int32_t position = 0;
  if (Expect(syLParen)) {
    NextSymbol();
    while (Sy != syEOF && Sy != syTerm) {
      // A table-level constraint: no column is passed, so PRIMARY KEY, UNIQUE and FOREIGN KEY must
      // bring their own column list, and no separate statement is added for it.
      if (IsKw(Kw("CONSTRAINT")) || IsKw(Kw("PRIMARY")) || IsKw(Kw("UNIQUE")) ||
          IsKw(Kw("FOREIGN")) || IsKw(Kw("CHECK"))) {
        ReadConstraint(name, "", false);
      } else {
        std::unique_ptr<TFldData> fld = ReadFieldDecl(tbl);
        // A null field means ReadName found no name, and the list is abandoned at that symbol.
        if (!fld) break;
        fld->Position = position++;
        tbl->AddField(std::move(fld));
      }
      // The list ends at the first item not followed by a comma; ExpectNext then requires the
      // closing parenthesis.
      if (Sy != syComma) break;
      NextSymbol();
    }
    ExpectNext(syRParen);
  }
  // ON COMMIT DELETE ROWS or ON COMMIT PRESERVE ROWS; COMMIT and ROWS are optional, and the word
  // after them is stepped over even when it is neither DELETE nor PRESERVE.
  if (IsKw(Kw("ON"))) {
    NextSymbol();
    if (IsKw(Kw("COMMIT"))) NextSymbol();
    if (IsKw(Kw("DELETE")))
      tbl->TblOnCommit = tocDelete;
    else if (IsKw(Kw("PRESERVE")))
      tbl->TblOnCommit = tocPreserve;
    else
      ErrMsg("Must be: DELETE ROWS / PRESERVE ROWS.");
    NextSymbol();
    if (IsKw(Kw("ROWS"))) NextSymbol();
  }
  SkipSqlSecurity();
  EndStatement(true, stStatement, name, dboTable, odbCreate);
  fScratchTable.reset();
  // Cleared so that a later statement's constraints do not take this table or column as their
  // owner.
  TableName.clear();
  FieldName.clear();
}

void TIbParser::ParseAlterTable() {
  NextSymbol();
  std::string name = ReadName();
  TableName = name;
  // tbl is null when the table is not known or there is no object list; added columns are then
  // still read but discarded.
  TTblData* tbl = Objs ? Objs->GetTable(name) : nullptr;
  // Several clauses of one statement (ADD A ..., ADD B ...) are one
  // statement, named after its first column.
  std::string firstField;
  // Only a comma after an ADD clause repeats the loop; every other path leaves it, so ALTER and
  // DROP clauses are read one per statement.
  for (;;) {
    if (IsKw(Kw("ADD"))) {
      NextSymbol();
      if (IsKw(Kw("CONSTRAINT")) || IsKw(Kw("PRIMARY")) || IsKw(Kw("UNIQUE")) ||
          IsKw(Kw("FOREIGN")) || IsKw(Kw("CHECK"))) {
        // aHandOver true makes ReadConstraint add its own statement when it stops at the
        // terminator.
        ReadConstraint(name, "", true);
        if (Sy == syComma) {
          NextSymbol();
          continue;
        }
        EndStatement(false);
        break;
      }
      std::unique_ptr<TFldData> fld = ReadFieldDecl(tbl);
      std::string fname = fld ? fld->ObjName() : std::string();
      if (fld && tbl) {
        // Appended after the existing columns: on a table with three columns the new one gets
        // Position 3.
        fld->Position = tbl->Flds.Count();
        tbl->AddField(std::move(fld));
      }
      // An ADD whose name could not be read leaves firstField empty, so the next clause names the
      // statement.
      if (firstField.empty()) firstField = fname;
      if (Sy == syComma) {
        NextSymbol();
        continue;
      }
      EndStatement(true, stStatement, firstField, dboField, odbCreate, name);
    } else if (IsKw(Kw("ALTER"))) {
      NextSymbol();
      if (IsKw(Kw("COLUMN"))) NextSymbol();
      std::string fname = ReadName();
      // Only the column name is recorded; the rest of the ALTER clause is skipped up to the
      // terminator.
      SkipTo({syTerm});
      EndStatement(true, stStatement, fname, dboField, odbAlter, name);
    } else if (IsKw(Kw("DROP"))) {
      NextSymbol();
      if (IsKw(Kw("CONSTRAINT"))) {
        NextSymbol();
        std::string c = ReadName();
        EndStatement(true, stStatement, c, dboConstraint, odbDrop, name);
      } else if (Sy == syIdent || (Sy == syString && StrQuoteCh == '"')) {
        std::string fname = ReadName();
        EndStatement(true, stStatement, fname, dboField, odbDrop, name);
      } else {
        ErrMsg("Unknown ALTER TABLE <table-name> DROP statement");
        SkipStatement(false);
      }
    } else {
      ErrMsg("Unknown symbol");
      SkipStatement(false);
    }
    break;
  }
  TableName.clear();
  FieldName.clear();
}

// Returns null without reading a type when no name is found; with a null owner the field gets no
// owner name or object.
std::unique_ptr<TFldData> TIbParser::ReadFieldDecl(TDbObj* aOwner) {
  std::string name = ReadName();
  if (name.empty()) return nullptr;
  FieldName = name;
  auto fld = std::make_unique<TFldData>(Objs);
  fld->SetObjName(name);
  if (aOwner) {
    fld->OwnName = aOwner->ObjName();
    fld->OwnObj = aOwner;
  }
  ReadDataType(fld.get(), aOwner, false);
  return fld;
}

// aDomain lets CHECK and CONSTRAINT belong to a domain; aTypeOnly stops after the type, array
// bounds, character set and COLLATE. Otherwise the order read is: type, domain link, array bounds,
// CHARACTER SET, a late COMPUTED BY, then column clauses.
void TIbParser::ReadDataType(TFldData* aFld, TDbObj* aOwner, bool aDomain, bool aTypeOnly) {
  // Skips a parenthesised size such as "(30)" or "(16)" without keeping its value, stopping early
  // at a terminator or end of input.
  auto bracketedSize = [this] {
    if (Sy != syLParen) return;
    NextSymbol();
    while (Sy != syRParen && Sy != syEOF && Sy != syTerm) NextSymbol();
    ExpectNext(syRParen);
  };
  std::string domain;
  if (IsKw(Kw("TYPE"))) {
    NextSymbol();
    if (IsKw(Kw("OF"))) NextSymbol();
    // TYPE OF COLUMN t.f only records a dependency on table t's column f; TYPE OF d treats d as a
    // domain name.
    if (IsKw(Kw("COLUMN"))) {
      NextSymbol();
      std::string t = ReadName();
      if (Sy == syDot) NextSymbol();
      std::string f = ReadName();
      if (Objs) AddDepend(aOwner, Objs->GetTable(t), f);
    } else {
      domain = ReadName();
    }
  } else if (IsKw(Kw("TIME")) || IsKw(Kw("TIMESTAMP"))) {
    NextSymbol();
    // [WITH | WITHOUT] TIME ZONE (Firebird 4).
    if (IsKw(Kw("WITH")) || IsIdent("WITHOUT")) {
      NextSymbol();
      ReadKw(Kw("TIME"));
      if (IsIdent("ZONE"))
        NextSymbol();
      else
        ErrMsg("Must be: TIME ZONE (" + GetSymbolName(Sy) + ")");
    }
  } else if (IsKw(Kw("FLOAT")) || IsIdent("DECFLOAT")) {  // FLOAT(p), DECFLOAT(16 | 34)
    NextSymbol();
    bracketedSize();
  } else if (IsKw(Kw("SMALLINT")) || IsKw(Kw("INTEGER")) || IsKw(Kw("BIGINT")) ||
             IsIdent("INT128") || IsKw(Kw("REAL")) || IsKw(Kw("DATE")) || (Sy == Kw("BOOLEAN"))) {
    NextSymbol();
  } else if (IsIdent("BINARY") || IsIdent("VARBINARY")) {  // BINARY [VARYING] (n)
    NextSymbol();
    if (IsKw(Kw("VARYING"))) NextSymbol();
    bracketedSize();
  } else if (IsKw(Kw("DOUBLE"))) {
    NextSymbol();
    if (IsKw(Kw("PRECISION"))) NextSymbol();
  } else if (IsKw(Kw("NUMERIC")) || IsKw(Kw("DECIMAL"))) {
    std::int32_t p = 0, s = 0;
    // p and s are discarded; ParsePrecision only consumes the NUMERIC/DECIMAL clause.
    ParsePrecision(p, s);
  } else if (IsKw(Kw("CHAR")) || IsKw(Kw("VARCHAR")) || IsKw(Kw("CSTRING")) || IsKw(Kw("NCHAR")) ||
             IsKw(Kw("NATIONAL"))) {
    if (IsKw(Kw("NATIONAL"))) NextSymbol();
    NextSymbol();
    if (IsKw(Kw("CHAR"))) NextSymbol();  // NATIONAL CHARACTER
    if (IsKw(Kw("VARYING"))) NextSymbol();
    bracketedSize();
  } else if (IsKw(Kw("BLOB"))) {
    NextSymbol();
    // BLOB(n) is skipped as a whole; otherwise SUB_TYPE takes an optionally signed number or one
    // of the named subtypes, and SEGMENT SIZE an integer.
    if (Sy == syLParen) {
      bracketedSize();
    } else {
      if (IsKw(Kw("SUB_TYPE"))) {
        NextSymbol();
        if (Sy == syMinus || Sy == syPlus) NextSymbol();
        if (Sy == syInteger || IsIdent("BINARY") || IsIdent("TEXT") || IsIdent("BLR"))
          NextSymbol();
        else
          ErrMsg("Unknown blob-subtype.");
      }
      if (IsKw(Kw("SEGMENT"))) {
        NextSymbol();
        if (IsKw(Kw("SIZE"))) NextSymbol();
        ExpectNext(syInteger);
      }
    }
  } else if (IsKw(Kw("COMPUTED")) && aFld && !aTypeOnly) {
    NextSymbol();
    if (IsKw(Kw("BY"))) NextSymbol();
    ReadBody(aFld, SyBegPos);
  } else if (Sy == syIdent || (Sy == syString && StrQuoteCh == '"')) {
    domain = ReadName();
  } else {
    ErrMsg("Missing: data type (" + GetSymbolName(Sy) + ")");
    return;
  }
  // A domain-typed field records the domain name, and is linked as depending on the domain only
  // when that domain is already known.
  if (!domain.empty() && aFld) {
    aFld->FieldType = iftDomain;
    aFld->DomainName = domain;
    if (Objs)
      if (TDmnData* d = Objs->GetDomain(domain)) Objs->LinkDepend(aFld, d, "");
  }
  // Array bounds such as "[1:10]" are skipped up to the closing bracket.
  if (Sy == syLBracket) {  // array bounds
    while (Sy != syRBracket && Sy != syEOF && Sy != syTerm) NextSymbol();
    ExpectNext(syRBracket);
  }
  if (IsKw(Kw("CHAR"))) {  // CHARACTER SET name
    NextSymbol();
    if (IsKw(Kw("SET"))) NextSymbol();
    ReadName();
  }
  // A computed column may name its type first (isql -x writes every one so).
  if (IsKw(Kw("COMPUTED")) && aFld && !aTypeOnly && domain.empty()) {
    NextSymbol();
    if (IsKw(Kw("BY"))) NextSymbol();
    ReadBody(aFld, SyBegPos);
  }
  if (aTypeOnly) {
    if (IsKw(Kw("COLLATE"))) {
      NextSymbol();
      ReadName();
    }
    return;
  }
  // Everything up to IDENTITY is skipped (e.g. BY DEFAULT AS), then an optional parenthesised
  // START WITH; without IDENTITY the skip runs to the terminator.
  if (IsIdent("GENERATED")) {
    while (Sy != syEOF && Sy != syTerm && !IsIdent("IDENTITY")) NextSymbol();
    if (IsIdent("IDENTITY")) NextSymbol();
    if (Sy == syLParen) SkipBracketed(true);  // (START WITH n)
  }
  // Column clauses come in any order and any number; the first symbol none of them knows ends the
  // loop and is left for the caller (usually "," or ")").
  for (;;) {
    // "=" is taken as DEFAULT; the default is stored as its source text.
    if (IsKw(Kw("DEFAULT")) || Sy == syEqual) {
      NextSymbol();
      std::string def = ReadDefault(aFld);
      if (aFld) aFld->FDefValue = def;
    } else if (IsKw(Kw("NOT"))) {
      NextSymbol();
      ExpectKwNext(Kw("NULL"));
      if (aFld) aFld->Nullable = false;
    } else if (IsKw(Kw("NULL"))) {
      NextSymbol();
    } else if (IsKw(Kw("COLLATE"))) {
      NextSymbol();
      ReadName();
    } else if (IsKw(Kw("BY"))) {
      NextSymbol();
      if (IsKw(Kw("DESCRIPTOR")) || IsKw(Kw("VALUE")))
        NextSymbol();
      else
        ErrMsg("Must be: BY DESCRIPTOR / BY VALUE");
    } else if (aDomain && IsKw(Kw("CHECK"))) {
      std::string check = ReadBracketed();  // from the "(" after CHECK, as raw text
      if (aFld) aFld->CheckDef = check;
      NextSymbol();
    } else if (aDomain && IsKw(Kw("CONSTRAINT"))) {
      NextSymbol();
      ReadName();
      // In a domain, a named constraint must be a CHECK; the CHECK itself is read on the next pass
      // of the loop.
      if (!IsKw(Kw("CHECK"))) Expect(Kw("CHECK"));
    } else if (!aDomain && (IsKw(Kw("CONSTRAINT")) || IsKw(Kw("PRIMARY")) || IsKw(Kw("UNIQUE")) ||
                            IsKw(Kw("REFERENCES")) || IsKw(Kw("CHECK")))) {
      // The column is passed so that a constraint without a column list applies to it, and the
      // field so that "CONSTRAINT n NOT NULL" can mark it.
      ReadConstraint(TableName, aFld ? aFld->ObjName() : std::string(), false, aFld);
    } else {
      break;
    }
  }
}

std::string TIbParser::ReadDefault(TDbObj* /*aObj*/) {
  // Returns the default as trimmed source text from its first symbol to where reading stopped,
  // e.g. "DEFAULT -1" gives "-1"; on an unreadable value the result is empty.
  std::int32_t start = SyBegPos;
  if (Sy == syMinus || Sy == syPlus) {
    NextSymbol();
    if (Sy != syInteger && Sy != syFloat) {
      ErrMsg("DEFAUT <value> error...");
      return {};
    }
    NextSymbol();
  } else if (Sy == syCharsetIntro) {
    NextSymbol();
    ExpectNext(syString);
  } else if (IsKw(Kw("CURRENT_TIME")) || IsKw(Kw("CURRENT_TIMESTAMP"))) {
    // CURRENT_TIME and CURRENT_TIMESTAMP may carry a precision, skipped by SkipTimePrecision.
    SkipTimePrecision();
  } else if (Sy == syIdent || Sy == syInteger || Sy == syFloat || Sy == syString ||
             IsKw(Kw("CURRENT_DATE")) || IsKw(Kw("NULL")) || IsKw(Kw("USER"))) {
    NextSymbol();
  } else {
    ErrMsg("DEFAUT <value> error...");
    return {};
  }
  return upz::Trim(GetSourceFrom(start));
}

// aColumn is empty at table level; aHandOver adds a statement of its own when the constraint ends
// the statement; aNotNullOf is the column that a named NOT NULL applies to.
void TIbParser::ReadConstraint(const std::string& aTable, const std::string& aColumn,
                               bool aHandOver, TFldData* aNotNullOf) {
  auto ctr = std::make_unique<TCtrData>(Objs);
  ctr->SetTblName(aTable);
  if (IsKw(Kw("CONSTRAINT"))) {
    NextSymbol();
    ctr->SetObjName(ReadName());
  }
  // For a column-level constraint without a list, the constraint's only field is that column; at
  // table level nothing is added.
  auto columnOnly = [&] {
    if (aColumn.empty()) return;
    auto f = std::make_unique<TFldData>(Objs);
    f->SetObjName(aColumn);
    ctr->Flds.Add(aColumn, std::move(f));
  };
  // Reads USING [ASC | DESC] [INDEX] name; only DESC is remembered.
  auto usingIndex = [&] {
    if (!IsKw(Kw("USING"))) return;
    NextSymbol();
    if (IsKw(Kw("ASC"))) NextSymbol();
    if (IsKw(Kw("DESC"))) {
      ctr->UsingDescIndex = true;
      NextSymbol();
    }
    if (IsKw(Kw("INDEX"))) NextSymbol();
    ctr->UsingIndex = ReadName();
  };
  TDbObject kind = dboUnknown;
  if (IsKw(Kw("PRIMARY")) || IsKw(Kw("UNIQUE"))) {
    bool primary = IsKw(Kw("PRIMARY"));
    ctr->SetctType(primary ? ctPKey : ctUnique);
    kind = primary ? dboPKey : dboUnique;
    NextSymbol();
    // KEY is required after PRIMARY, not after UNIQUE.
    if (primary) ExpectKwNext(Kw("KEY"));
    if (Sy == syLParen)
      ReadFieldList(ctr->Flds);
    else
      columnOnly();
    usingIndex();
  } else if (IsKw(Kw("FOREIGN")) || IsKw(Kw("REFERENCES"))) {
    ctr->SetctType(ctFKey);
    kind = dboFKey;
    if (IsKw(Kw("FOREIGN"))) {
      NextSymbol();
      ExpectKwNext(Kw("KEY"));
      ReadFieldList(ctr->Flds);
    } else {
      // REFERENCES without FOREIGN KEY is the column-level form.
      columnOnly();
    }
    ExpectKwNext(Kw("REFERENCES"));
    ctr->SetRefTblName(ReadName());
    if (Sy == syLParen) ReadFieldList(ctr->RefFlds);
    // ON DELETE and ON UPDATE may come in any order; a repeated rule overwrites the earlier one,
    // and NO ACTION or an unknown action stores udaNoAction.
    while (IsKw(Kw("ON"))) {
      NextSymbol();
      bool del = IsKw(Kw("DELETE"));
      if (!del && !IsKw(Kw("UPDATE"))) {
        ErrMsg("Missing: UPDATE/DELETE");
        break;
      }
      NextSymbol();
      TUDAction a = udaNoAction;
      if (IsKw(Kw("NO"))) {
        NextSymbol();
        if (!IsKw(Kw("ACTION"))) ErrMsg("Must be: ACTION");
      } else if (IsKw(Kw("CASCADE"))) {
        a = udaCascade;
      } else if (IsKw(Kw("SET"))) {
        NextSymbol();
        if (IsKw(Kw("DEFAULT")))
          a = udaDefault;
        else if (IsKw(Kw("NULL")))
          a = udaNull;
        else
          ErrMsg("Missing: DEFAULT/NULL");
      } else {
        ErrMsg("Unknown action into UPDATE/DELETE rule.");
      }
      // Steps over the action word (ACTION, CASCADE, DEFAULT, NULL) even after an error.
      NextSymbol();
      (del ? ctr->OnDelete : ctr->OnUpdate) = a;
    }
    usingIndex();
  } else if (IsKw(Kw("CHECK"))) {
    ctr->SetctType(ctCheck);
    kind = dboCheck;
    columnOnly();
    ReadBody(ctr.get(), -1);
  } else if (aNotNullOf && !ctr->ObjName().empty() && IsKw(Kw("NOT"))) {
    // A column's named NOT NULL: "CONSTRAINT F_NN NOT NULL".
    NextSymbol();
    ExpectKwNext(Kw("NULL"));
    // A named NOT NULL only marks the column and keeps its constraint name; no constraint object
    // is filed.
    aNotNullOf->Nullable = false;
    aNotNullOf->NotNullName = ctr->ObjName();
    return;
  } else {
    ErrMsg("Missing: PRIMARY... or UNIQUE...");
    return;
  }
  std::string def = ctr->Def();
  switch (kind) {
    case dboPKey:
      DoLogNextLine("Primary key: " + def);
      break;
    case dboUnique:
      DoLogNextLine("Unique: " + def);
      break;
    case dboFKey:
      DoLogNextLine("Foreign key: " + def);
      break;
    default:
      DoLogNextLine("Check: " + def);
      break;
  }
  // Any primary key already filed for the same table counts as a duplicate; the type is switched
  // to ctUnique only to print the new key's definition as UNIQUE, then restored, and the new key
  // is not filed.
  bool duplicate = false;
  if (kind == dboPKey && Objs) {
    for (TCtrData* k : Objs->Ctr)
      if (k->ctType() == ctPKey && k->TblName() == aTable) {
        WrnMsg("Duplicate Primary Key, Table: " + QuoteIdent(aTable) + " (convert to Unique)");
        WrnMsg(k->Def());
        WrnMsg(def);
        ctr->SetctType(ctUnique);
        WrnMsg(ctr->Def());
        ctr->SetctType(ctPKey);
        WrnMsg("");
        duplicate = true;
        break;
      }
  }
  // Foreign keys compare by ObjKeyDef; a duplicate is only warned about and still filed.
  if (kind == dboFKey && Objs) {
    std::string key = ctr->ObjKeyDef();
    for (TCtrData* k : Objs->Ctr)
      if (k->ctType() == ctFKey && k->ObjKeyDef() == key) {
        WrnMsg("Duplicate Foreign Key:");
        WrnMsg(def);
        WrnMsg("");
        break;
      }
  }
  // Runs before the early returns below, so the statement is added even when the constraint object
  // is not.
  if (aHandOver && Sy == syTerm)
    fStatement = DoAddStatement(stStatement, ctr->ObjName(), kind, odbCreate);
  if (duplicate) return;
  // With the option set, a constraint named with, or on a table named with, the "IBE$" prefix is
  // dropped.
  if (Objs && Objs->IBServerOptions().IBCompareOptions().IgnoreIBEObjects() &&
      (upz::StartsText(ctr->ObjName(), "IBE$") || upz::StartsText(aTable, "IBE$")))
    return;
  AddObj(std::move(ctr));
}
