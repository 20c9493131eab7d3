/*
 * Rewrites, in dialect 3 only, the texts of the master's procedures, functions, triggers, views,
 * computed columns, checks, expression indices and packages so that each word the script's
 * Firebird reserves and the master's does not becomes a quoted upper-case name. QuotedMasterMajors
 * picks the two majors: the master's comes from its on-disk structure and the other is the
 * script's. The constructor passes every text through QuoteNewlyReserved and records the old value
 * of each text it changes. The destructor writes those values back.
 */
#include "engine/objects/dbcBodyWords.h"

#include "engine/model/dbcCompObj.h"
#include "engine/model/dbcKeywords.h"
#include "engine/objects/dbcCompPass.h"
#include "engine/objects/dbcComp_Ctr.h"
#include "engine/objects/dbcComp_Fld.h"
#include "engine/objects/dbcComp_Fnc.h"
#include "engine/objects/dbcComp_Idx.h"
#include "engine/objects/dbcComp_Prc.h"
#include "engine/objects/dbcComp_Tbl.h"
#include "engine/objects/dbcComp_Trg.h"
#include "engine/objects/dbcComp_Viw.h"
#include "platform/SqlScanner.h"

namespace {

// The first entry for the word decides. A word first reserved in 4 is quoted going from 3 to 5,
// but not going from 4 to 5. A word without an entry is never quoted.
bool ReservedBetween(const std::string& aWord, int aFromMajor, int aToMajor) {
  for (const TIBReservedSince& r : kIBReservedSince)
    if (r.Word == aWord) return r.Major > aFromMajor && r.Major <= aToMajor;
  return false;
}

// The Firebird whose server wrote the catalogue, from its on-disk structure;
// 0 when it is not known. Before 3.0 no word of kIBReservedSince was reserved
// either.
int MajorOfOds(const TIBDatabaseOptions& o) {
  if (o.ODSMajorVersion <= 0) return 0;
  if (o.ODSMajorVersion < 13) return 3;
  // ODS 13.0 gives 4. ODS 13.1, or any ODS above 13, gives 5.
  return o.ODSMajorVersion > 13 || o.ODSMinorVersion >= 1 ? 5 : 4;
}

}  // namespace

std::string QuoteNewlyReserved(const std::string& s, int aFromMajor, int aToMajor) {
  std::string r;
  upz::TSqlScanner sc(s);
  upz::TSqlToken t;
  while (sc.Next(t)) {
    std::string w;
    // Only word tokens are upper-cased and looked up. Every other token is copied as its own text.
    if (t.Kind == upz::TSqlTokenKind::Word) w = sc.Upper(t);
    if (!w.empty() && ReservedBetween(w, aFromMajor, aToMajor))
      r += "\"" + w + "\"";
    else
      r += sc.Text(t);
  }
  return r;
}

std::pair<int, int> QuotedMasterMajors(const TPassContext& aComparer) {
  TCustomObjs* m = aComparer.MObjs();
  // Quoting is only done in dialect 3, since only there does a double-quoted word name an object.
  if (!m || aComparer.IBServerOptions().SQLDialect() != 3) return {0, 0};
  const int from = MajorOfOds(m->IBServerOptions().IBDatabaseOptions());
  const int to = aComparer.ScriptFirebirdMajor();
  // An unknown master ODS, or a script server that is not newer than the master's, means nothing
  // is quoted.
  if (from == 0 || to <= from) return {0, 0};
  return {from, to};
}

TQuotedMasterBodies::TQuotedMasterBodies(const TPassContext& aComparer) {
  TCustomObjs* m = aComparer.MObjs();
  const auto [from, to] = QuotedMasterMajors(aComparer);
  if (from == 0) return;
  // Only changed texts are recorded. Each record holds a pointer into the master, so the master's
  // objects must outlive this object.
  auto text = [&](std::string& aText) {
    std::string q = QuoteNewlyReserved(aText, from, to);
    if (q == aText) return;
    fSaved.emplace_back(&aText, aText);
    aText = std::move(q);
  };
  auto body = [&](TDbObj& o) {
    std::string q = QuoteNewlyReserved(o.Body(), from, to);
    if (q == o.Body()) return;
    fBodies.emplace_back(&o, o.Body());
    o.SetBody(q);
  };
  // External routines are left as they are.
  for (TPrcData* p : m->Prc)
    if (!p->IsExternal()) {
      body(*p);
      text(p->SourceBody);
    }
  for (TFncData* f : m->Fnc)
    if (!f->IsExternal()) {
      body(*f);
      text(f->SourceBody);
    }
  for (TTrgData* t : m->Trg)
    if (!t->External()) {
      body(*t);
      text(t->SourceBody);
    }
  for (TViwData* v : m->Viw) body(*v);
  // Computed columns, checks and expression indices are bodies too.
  for (TTblData* t : m->Tbl)
    for (TFldData* f : t->Flds)
      if (f->Computed()) body(*f);
  for (TCtrData* c : m->Ctr)
    if (c->ctType() == ctCheck) {
      body(*c);
      text(c->Source);
    }
  for (TIdxData* x : m->Idx)
    if (x->Computed()) body(*x);
  for (TPkgData* p : m->Pkg) {
    text(p->HeaderSource);
    text(p->BodySource);
  }
}

// Each recorded pair puts back the text held before this object was constructed.
TQuotedMasterBodies::~TQuotedMasterBodies() {
  for (auto& [o, b] : fBodies) o->SetBody(b);
  for (auto& [t, b] : fSaved) *t = std::move(b);
}
