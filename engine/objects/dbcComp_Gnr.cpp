#include "engine/objects/dbcComp_Gnr.h"

#include <string>

#include "engine/model/dbcCompObj.h"
#include "engine/objects/dbcCompPass.h"
#include "engine/objects/dbcComp_Tbl.h"
#include "engine/script/dbcSQL_Exec.h"

std::string TGnrData::Def() const {
  return "CREATE GENERATOR " + QuoteIdent(ObjName());
}

namespace {

// Firebird 4 and later give a sequence or identity made without START WITH
// the start 1; before, 0.
bool StartsAtOne(const TIBServerOptions* aOptions) {
  return aOptions && (aOptions->SQLServerVersion() == st_Firebird_40 ||
                      aOptions->SQLServerVersion() == st_Firebird_50);
}

}  // namespace

std::string StartClause(const std::string& aStart, const TIBServerOptions* aOptions) {
  if (!aStart.empty() && aStart != "0") return "START WITH " + aStart;
  return StartsAtOne(aOptions) ? "START WITH 0" : std::string();
}

std::string TGnrData::DefWithOptions() const {
  std::string r = Def();
  if (const std::string start = StartClause(StartWith, IBserverOptions()); !start.empty())
    r += " " + start;
  if (!IncrementBy.empty() && IncrementBy != "1") r += " INCREMENT " + IncrementBy;
  return r;
}

std::string TGnrData::DropDef() const {
  const TIBServerOptions* o = IBserverOptions();
  if (o && o->SQLServerVersion() <= st_InterBase_6x)
    return "/* Drop generator: " + CommentText(QuoteIdent(ObjName())) + " */" + CRLF +
           "DELETE FROM RDB$GENERATORS WHERE RDB$GENERATOR_NAME = " +
           QuoteSqlLiteral(ObjName(), dbInterBase);
  return "DROP GENERATOR " + QuoteIdent(ObjName());
}

void TGnrData::SetMaxValue(const std::string& Value) {
  if (Value == std::string(27, '9')) {
    fMaxValue.clear();
    NoMaxValue = true;
  } else {
    fMaxValue = Value;
  }
}

void TGnrData::SetCache(const std::string& Value) {
  if (Value == "0") {
    fCache.clear();
    fNoCache = true;
  } else {
    fCache = Value;
  }
}

void TGnrData::SetNoCache(bool Value) {
  fNoCache = Value;
  if (Value) fCache.clear();
}

void CreateGenerators(const TPassArgs& a, bool aOptions) {
  TPassSection sec(a.Exec, "/* Create generator... */");
  for (int i = 0; i < a.M.Gnr.Count(); ++i) {
    TGnrData* g = a.M.Gnr[i];
    if (g->CompExclude || g->RefObj() || g->ObjCreated()) continue;
    sec.Open();
    a.Exec.Add(aOptions && !g->CompExclude ? g->DefWithOptions() : g->CreateDef(), stStatement,
               g->ObjName(), dboGenerator, odbCreate);
    if (a.Kinds.Contains(coDescription) && !g->Description().empty()) a.Exec.AddDescription(g);
  }
  sec.Close();
}

void AlterGenerators(const TPassArgs& a, bool aOptions, bool aStarts) {
  if (aOptions) {
    TPassSection steps(a.Exec, "/* Alter generator... */");
    for (int i = 0; i < a.M.Gnr.Count(); ++i) {
      TGnrData* g = a.M.Gnr[i];
      auto t = dynamic_cast<TGnrData*>(g->RefObj());
      if (g->CompExclude || !t) continue;
      const std::string start = g->StartWith.empty() ? "0" : g->StartWith;
      if (aStarts && start != (t->StartWith.empty() ? "0" : t->StartWith)) {
        // RESTART WITH is the one statement that sets the start value, and
        // it sets the current value too: the block puts that back.
        steps.Open();
        const std::string q = a.Q(g->ObjName());
        a.Exec.Add(
            std::string("EXECUTE BLOCK AS") + CRLF + "DECLARE VARIABLE V BIGINT;" + CRLF + "BEGIN" +
                CRLF + "  V = GEN_ID(" + q + ", 0);" + CRLF + "  EXECUTE STATEMENT " +
                QuoteSqlLiteral("ALTER SEQUENCE " + q + " RESTART WITH " + start, dbInterBase) +
                ";" + CRLF + "  EXECUTE STATEMENT " +
                QuoteSqlLiteral("SET GENERATOR " + q + " TO ", dbInterBase) + " || V;" + CRLF +
                "END",
            stProcedure, g->ObjName(), dboGenerator, odbAlter);
      }
      const std::string step = g->IncrementBy.empty() ? "1" : g->IncrementBy;
      if (step == (t->IncrementBy.empty() ? "1" : t->IncrementBy)) continue;
      steps.Open();
      a.Exec.Add("ALTER SEQUENCE " + a.Q(g->ObjName()) + " INCREMENT BY " + step, stStatement,
                 g->ObjName(), dboGenerator, odbAlter);
    }
    steps.Close();
  }
  if (!a.Kinds.Contains(coDescription)) return;
  TPassSection sec(a.Exec, "");
  for (int i = 0; i < a.M.Gnr.Count(); ++i) {
    TGnrData* g = a.M.Gnr[i];
    if (g->CompExclude || !g->RefObj() || g->Description() == g->RefObj()->Description()) continue;
    sec.Open();
    a.Exec.AddDescription(g);
  }
  sec.Close();
}

void DropGenerators(const TPassArgs& a) {
  TPassSection sec(a.Exec, "/* Drop generator... */");
  for (int i = 0; i < a.T.Gnr.Count(); ++i) {
    TGnrData* g = a.T.Gnr[i];
    if (g->CompExclude || g->RefObj() || !g->ObjCreated()) continue;
    sec.Open();
    g->DropDependDef();
  }
  sec.Close();
}

namespace {

// The script is for a Firebird 3 server, which takes a sequence's start value
// and step.
bool WithSequenceOptions(const TPassContext& aComparer) {
  return IsFirebird3Up(aComparer.IBServerOptions().SQLServerVersion()) ||
         aComparer.TargetIsFirebird3();
}

}  // namespace

void CreateGenerators(const TPassContext& aComparer) {
  const bool options = WithSequenceOptions(aComparer);
  RunPass(aComparer, [options](const TPassArgs& a) { CreateGenerators(a, options); });
}

void AlterGenerators(const TPassContext& aComparer) {
  const bool options = WithSequenceOptions(aComparer);
  const bool starts = aComparer.IBServerOptions().IBCompareOptions().SequenceStartCompare();
  RunPass(aComparer,
          [options, starts](const TPassArgs& a) { AlterGenerators(a, options, starts); });
}

void DropGenerators(const TPassContext& aComparer) {
  RunPass(aComparer, [](const TPassArgs& a) { DropGenerators(a); });
}

namespace {

// The catalogue's text of a start value ("" for 0) moved by aBy; unchanged
// when it is no number or would leave the 64-bit range.
void Shift(std::string& aStart, std::int64_t aBy) {
  std::int64_t v = 0;
  try {
    if (!aStart.empty()) v = std::stoll(aStart);
  } catch (const std::exception&) {
    return;
  }
  if (__builtin_add_overflow(v, aBy, &v)) return;
  aStart = v == 0 ? std::string() : std::to_string(v);
}

std::int64_t StepOf(const std::string& aIncrement) {
  try {
    return aIncrement.empty() ? 1 : std::stoll(aIncrement);
  } catch (const std::exception&) {
    return 1;
  }
}

}  // namespace

void AlignStartsToTarget(const TPassContext& aComparer) {
  TCustomObjs* m = aComparer.MObjs();
  TCustomObjs* t = aComparer.TgtObjs();
  if (!m || !t || m->StartsInTargetTerms) return;
  const std::int32_t mOds = m->IBServerOptions().IBDatabaseOptions().ODSMajorVersion;
  const std::int32_t tOds = t->IBServerOptions().IBDatabaseOptions().ODSMajorVersion;
  if (mOds < 12 || tOds < 12 || (mOds >= 13) == (tOds >= 13)) return;
  m->StartsInTargetTerms = true;
  // Firebird 3 master: its first value is start + step, which a later target
  // takes as its start; back, the start is the first value less the step.
  const std::int64_t sign = mOds < 13 ? 1 : -1;
  for (TGnrData* g : m->Gnr) Shift(g->StartWith, sign * StepOf(g->IncrementBy));
  // A Firebird 3 identity column steps by 1.
  for (TTblData* tbl : m->Tbl)
    for (TFldData* f : tbl->Flds)
      if (f->Identity) {
        std::string start = f->IdentityStart;
        Shift(start, sign);
        f->IdentityStart = start;
      }
}
