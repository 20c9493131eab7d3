// What a comparison pass of the object kinds works on: the master and target
// collections, the executor that collects the statements, the compared kinds
// and the quoting of the names that a pass writes itself (the comparer's).
#pragma once

#include <functional>
#include <string>

#include "engine/model/dbcTypes.h"

class TCustomDBComparer;
class TCustomObjs;
class TCustomSQLExec;

struct TPassArgs {
  TCustomObjs& M;        // master: the wanted state
  TCustomObjs& T;        // target: the database that is changed
  TCustomSQLExec& Exec;  // receives the statements
  TCmpObjSetType Kinds;  // the compared kinds
  // The comparer's identifier quoting; names are written unchanged without it.
  std::function<std::string(const std::string&)> Quote;

  std::string Q(const std::string& aIdent) const { return Quote ? Quote(aIdent) : aIdent; }
};

// A section of a pass: its heading comment goes out just before the first
// statement of the section, the closing line break only when it was opened.
class TPassSection {
 public:
  TPassSection(TCustomSQLExec& aExec, std::string aHeading)
      : fExec(aExec), fHeading(std::move(aHeading)) {}
  // Writes the heading the first time (nothing for an empty heading).
  void Open();
  // A comment statement of CR LF alone, when the section was opened.
  void Close();
  bool Opened() const { return fOpened; }

 private:
  TCustomSQLExec& fExec;
  std::string fHeading;
  bool fOpened = false;
};

// Runs aPass on the comparer's collections, executor, compared kinds and
// quoting; nothing when a collection or the executor is missing.
void RunPass(TCustomDBComparer& aComparer, const std::function<void(const TPassArgs&)>& aPass);
// Runs aPass on the collections, executor and kinds of the collection form.
void RunPass(TCustomObjs& aMObjs, TCustomObjs& aTObjs, TCustomSQLExec& aSQLExec,
             TCmpObjSetType aKinds, const std::function<void(const TPassArgs&)>& aPass);
