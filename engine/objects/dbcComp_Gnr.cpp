/*
 * Models a generator (sequence) with its start, step and other dialects' options, and writes the
 * generator passes. The TPassArgs passes create the master's unpaired generators, adjust start,
 * step and description of paired ones, and drop the target's unpaired ones. The TPassContext
 * overloads read the server version and compare options once, then run those passes through
 * RunPass.
 */
#include "engine/objects/dbcComp_Gnr.h"

#include <string>

#include "engine/model/dbcCompObj.h"
#include "engine/objects/dbcCompPass.h"
#include "engine/objects/dbcComp_Fld.h"
#include "engine/objects/dbcUseKindRules.h"
#include "engine/script/dbcSQL_Exec.h"

TGnrData::TGnrData(TCustomObjs* aObjs) : TDbObj(aObjs) {
  BecomeKind(*this, dboGenerator, TKindClass::Generator);
}

std::string TGnrData::Def() const {
  return "CREATE GENERATOR " + QuoteIdent(ObjName());
}

std::string TGnrData::DefWithOptions() const {
  std::string r = Def();
  // The start clause comes from StartClause with the collection's server options and may be empty.
  // A step is added only when set and not "1", so IncrementBy "5" ends the text with " INCREMENT
  // 5".
  if (const std::string start = StartClause(StartWith, IBserverOptions()); !start.empty())
    r += " " + start;
  if (!IncrementBy.empty() && IncrementBy != "1") r += " INCREMENT " + IncrementBy;
  return r;
}

std::string TGnrData::DropDef() const {
  const TIBServerOptions* o = IBserverOptions();
  // Without server options the plain DROP is written. At InterBase 6 or older the drop is a delete
  // of the catalogue row, led by a comment naming it.
  if (o && o->SQLServerVersion() <= st_InterBase_6x)
    return "/* Drop generator: " + CommentText(QuoteIdent(ObjName())) + " */" + CRLF +
           "DELETE FROM RDB$GENERATORS WHERE RDB$GENERATOR_NAME = " +
           QuoteSqlLiteral(ObjName(), dbInterBase);
  return "DROP GENERATOR " + QuoteIdent(ObjName());
}

void TGnrData::SetMaxValue(const std::string& Value) {
  // Exactly 27 nines clear the stored maximum and set NoMaxValue; any other text is stored and
  // NoMaxValue keeps its value.
  if (Value == std::string(27, '9')) {
    fMaxValue.clear();
    NoMaxValue = true;
  } else {
    fMaxValue = Value;
  }
}

void TGnrData::SetCache(const std::string& Value) {
  // "0" empties the cache and sets no-cache; any other text is stored and the no-cache flag keeps
  // its value.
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
    // Without options the base's CreateDef is written instead of the start and step.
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
      // An empty start counts as 0 on both sides, so empty against "0" is no change.
      const std::string start = g->StartWith.empty() ? "0" : g->StartWith;
      if (aStarts && start != (t->StartWith.empty() ? "0" : t->StartWith)) {
        // RESTART WITH is the one statement that sets the start value, and
        // it sets the current value too: the block puts that back.
        steps.Open();
        const std::string q = a.Q(g->ObjName());
        // Suppose the target's current value is 57 and the start changes to 100. The block reads
        // 57 through GEN_ID(..., 0), restarts at 100, then sets the generator back to 57.
        a.Exec.Add(
            std::string("EXECUTE BLOCK AS") + CRLF + "DECLARE VARIABLE V BIGINT;" + CRLF + "BEGIN" +
                CRLF + "  V = GEN_ID(" + q + ", 0);" + CRLF + "  EXECUTE STATEMENT " +
                QuoteSqlLiteral("ALTER SEQUENCE " + q + " RESTART WITH " + start, dbInterBase) +
                ";" + CRLF + "  EXECUTE STATEMENT " +
                QuoteSqlLiteral("SET GENERATOR " + q + " TO ", dbInterBase) + " || V;" + CRLF +
                "END",
            stProcedure, g->ObjName(), dboGenerator, odbAlter);
      }
      // An empty step counts as 1 on both sides; only a differing step writes INCREMENT BY.
      const std::string step = g->IncrementBy.empty() ? "1" : g->IncrementBy;
      if (step == (t->IncrementBy.empty() ? "1" : t->IncrementBy)) continue;
      steps.Open();
      a.Exec.Add("ALTER SEQUENCE " + a.Q(g->ObjName()) + " INCREMENT BY " + step, stStatement,
                 g->ObjName(), dboGenerator, odbAlter);
    }
    steps.Close();
  }
  // Descriptions of paired generators are compared whether or not options are written.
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
  // True when the comparer's own server version is Firebird 3 or later, or when the target is
  // flagged as Firebird 3.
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
  // The compare options decide whether start values are compared at all; steps are compared
  // whenever options are on.
  const bool starts = aComparer.IBServerOptions().IBCompareOptions().SequenceStartCompare();
  RunPass(aComparer,
          [options, starts](const TPassArgs& a) { AlterGenerators(a, options, starts); });
}

void DropGenerators(const TPassContext& aComparer) {
  RunPass(aComparer, [](const TPassArgs& a) { DropGenerators(a); });
}
