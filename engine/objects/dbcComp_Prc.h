// Stored procedures (TPrcData) with their parameters, and packages (TPkgData).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/objects/dbcComp_Tbl.h"

class TPassContext;
class TCustomSQLExec;

class TPrcData : public TDbObj {
 public:
  explicit TPrcData(TCustomObjs* aObjs = nullptr);
  TRoutineKind RoutineKind() const override { return TRoutineKind::Procedure; }

  // The key: the name.
  std::string GetCaption() const override { return ObjKeyDef(); }
  // "CREATE PROCEDURE " + name + ParamDef(true) + " AS" CR LF + body.
  std::string Def() const override;
  // "DROP PROCEDURE " + name; empty for an excluded object.
  std::string DropDef() const override;
  // The base's creation of what the procedure uses, then the views it uses:
  // a missing view is created, a view whose text changes is rebuilt first.
  void DoBeforeCreate() override;
  // The checks of domains that call the routine are dropped (not the
  // domains), then the base's handling of the users, then the computed
  // columns that use the procedure are dropped.
  void DoBeforeDrop() override;
  // The same with "ALTER PROCEDURE ".
  std::string AlterDef() const override;

  // The parameter part: "(" inputs ")" CR LF, then " RETURNS(" outputs ")" CR LF.
  virtual std::string ParamDef(bool ReturnsDef) const;
  // What the routine's users are compiled against: its parameters and what it
  // returns (ParamDef(true) for a procedure). Users are taken down before it
  // changes; anything else is altered in place.
  virtual std::string SignatureDef() const { return ParamDef(true); }
  // The body that does nothing: " BEGIN EXIT; END", or " BEGIN SUSPEND; END"
  // for a procedure with output parameters.
  virtual std::string EmptyBody() const;
  // The routine of this one's kind and name in another collection (a
  // procedure among the procedures); nullptr when it has none.
  virtual TPrcData* SameIn(const TCustomObjs& aObjs) const;
  bool HasEmptyBody() const { return Body() == EmptyBody(); }
  // The CREATE (ALTER) text with the empty body; empty for an excluded object.
  std::string EmptyDef() const;
  std::string AlterEmptyDef() const;
  // Gives a procedure that still exists its empty body: its uses are switched
  // off, the master procedure of the name is marked to have its body restored,
  // and with GenSQL the ALTER statement (odbEmpty) is added.
  void AssignEmptyBody(bool GenSQL);
  // On a master procedure whose target twin has another parameter list: the
  // twin's users are emptied (or dropped, views) and the twin gets the new
  // parameter list with the empty body now, for an object created before the
  // procedure passes that needs the new list; the real body comes later.
  void PrepareNewParams();

  // The real body must be written back later; setting it also sets the twin.
  bool RestoreBody() const { return fRestoreBody; }
  void SetRestoreBody(bool Value);

  // Files an input (output) parameter, owned, with this procedure as owner.
  TFldData* AddParam(std::unique_ptr<TFldData> aPrm);
  TFldData* AddReturn(std::unique_ptr<TFldData> aPrm);

 protected:
  // aVerb ("CREATE ", "ALTER ") + the routine's heading and parameters + " AS"
  // CR LF + aBody.
  virtual std::string DefText(const char* aVerb, const std::string& aBody) const;

 private:
  bool fRestoreBody = false;

 public:
  std::string SourceBody;         // the body as extracted
  TFldList Params{false, true};   // input parameters, catalogue order
  TFldList Returns{false, true};  // output parameters
  bool Func = false;              // a function of another dialect
  // A routine of an external engine (RDB$ENGINE_NAME, RDB$ENTRYPOINT, and
  // the source as the engine's own text): declared, never run here; it has
  // no PSQL body to empty.
  std::string EngineName;
  std::string EntryPoint;
  std::string ExternalBody;
  bool IsExternal() const { return !EngineName.empty(); }
  // SQL SECURITY of Firebird 4: "DEFINER", "INVOKER", or empty (the
  // database's); written in the heading of a PSQL routine.
  std::string SqlSecurity;
  // " SQL SECURITY " + SqlSecurity + CR LF, or empty.
  std::string SqlSecurityDef() const;
  // The declaration's tail: " EXTERNAL NAME '...' ENGINE name [AS '...']".
  std::string ExternalDef() const;
};

// The comparison passes of procedures. Each adds its statements to aExec
// (the executor of both collections) and keeps ObjCreated, CurrentDefinition
// and RestoreBody of both sides up to date.
//
// Procedures missing from the target are created as stubs with the empty body
// (odbEmptyCreate) and marked to have their bodies restored.
void CreateProceduresOf(TCustomObjs& aMaster, TCustomObjs& aTarget, TCustomSQLExec& aExec,
                        TCmpObjSetType aCompare);
// Four sweeps: the users of procedures whose parameter list changes are emptied
// (callers, triggers) or dropped (views, which the second view creation pass
// puts back); procedures whose parameters change and that procedures use get
// the new parameter list with an empty body; changed procedures are altered
// (their callers emptied first); stub bodies are restored at the end. Raises
// std::runtime_error "Procedure not found: " + name when a dependent procedure
// is missing from the target structure.
void AlterProceduresOf(TCustomObjs& aMaster, TCustomObjs& aTarget, TCustomSQLExec& aExec,
                       TCmpObjSetType aCompare,
                       const std::function<std::string(const std::string&)>& aQuote = {});
// Procedures the master does not have: emptied first when they use anything,
// then dropped with their users handled.
void DropProceduresOf(TCustomObjs& aMaster, TCustomObjs& aTarget, TCustomSQLExec& aExec,
                      TCmpObjSetType aCompare);

// The same three passes over any routines shaped like procedures (the PSQL
// functions): the master's and the target's routines of one kind in
// collection order, and the words of the comments the passes write.
struct TRoutineWords {
  const char* Create;      // "Create Procedure..."
  const char* Alter;       // "Alter Procedure..."
  const char* BeforeDrop;  // "Alter Procedure (Before Drop)..."
  const char* Drop;        // "Drop Procedure..."
  const char* Restore;     // "Restore proc. body: " + name
  const char* EmptyNew;    // "Alter empty procedure " + name + " with new param-list"
};
using TRoutineList = std::vector<TPrcData*>;
// The routines of one kind's list (procedures, PSQL functions) as a TRoutineList.
template <typename T>
TRoutineList RoutinesOf(const TOwnedObjList<T>& aList) {
  TRoutineList r;
  for (T* p : aList) r.push_back(p);
  return r;
}
void CreateRoutines(const TRoutineList& aMaster, TCustomSQLExec& aExec, TCmpObjSetType aCompare,
                    const TRoutineWords& aWords);
void AlterRoutines(const TRoutineList& aMaster, const TRoutineList& aTarget,
                   TCustomObjs& aMasterObjs, TCustomObjs& aTargetObjs, TCustomSQLExec& aExec,
                   TCmpObjSetType aCompare, const TRoutineWords& aWords,
                   const std::function<std::string(const std::string&)>& aQuote);
void DropRoutines(const TRoutineList& aTarget, TCustomSQLExec& aExec, const TRoutineWords& aWords);

// A parameter or output of the routine is declared by aUsed: a domain (TYPE
// OF or not), a table (TYPE OF COLUMN of one of its columns) or a column of a
// table (TYPE OF COLUMN T.C).
bool ParamsDeclaredBy(const TPrcData& aPrc, const TDbObj& aUsed);
// Before the target's aUsed (a domain, a table or a column of one) goes: the
// target procedures the master keeps whose parameters or outputs are declared
// by it take the master's parameters now, with an empty body (the master's
// body comes back with AlterProcedures).
void ReleaseParameterTypes(const TDbObj& aUsed);
// Before the signature of a PSQL function changes, or the header of a package:
// aUse's user, when it is a check, a domain's check or an expression index of
// the target, goes now (the passes of checks, domains and indices make it
// again) and the use is switched off. aWhy ends the comment written before.
// False when the user is of another kind, which the caller handles.
bool TakeDownRoutineUser(TCustomSQLExec& aExec, TDependObj& aUse, const std::string& aWhy);

// The same passes in the comparer's form: its collections, executor and
// compared kinds; AlterProcedures quotes names in its comments by the
// comparer's quoting.
void CreateProcedures(const TPassContext& aComparer);
void AlterProcedures(const TPassContext& aComparer);
void DropProcedures(const TPassContext& aComparer);
// A server before Firebird 3 has no external engines: the master's
// procedures and triggers declared EXTERNAL NAME ... ENGINE that the target
// lacks or has otherwise are refused ("needs Firebird 3: external engine")
// and left out of every later pass, with their grants.
void GateExternalEngines(const TPassContext& aComparer);

// Whether two routine texts are the same once carriage returns are left out:
// line ends count as no difference.
bool SameLines(std::string_view a, std::string_view b);

// A package of Firebird 3: its header (the declarations of its procedures and
// functions) and its body (their implementations) as one object, compared
// part by part. The sources are the texts after AS, beginning with BEGIN.
class TPkgData : public TDbObj {
 public:
  explicit TPkgData(TCustomObjs* aObjs = nullptr);
  TRoutineKind RoutineKind() const override { return TRoutineKind::Package; }
  // The header and the body are the same.
  bool SameBodyAs(const TDbObj& aOther) const override;

  // A procedure or function the header declares, with the comments on it and
  // on its parameters (name, comment) in catalogue order.
  struct TRoutine {
    bool Func = false;
    std::string Name;
    std::string Description;
    std::vector<std::pair<std::string, std::string>> Params;
  };

  std::string GetCaption() const override { return ObjKeyDef(); }
  // The header's CREATE text, then the body's when there is one.
  std::string Def() const override;
  // "DROP PACKAGE " + name; empty for an excluded object.
  std::string DropDef() const override;
  // aVerb ("CREATE ", "CREATE OR ALTER ") + "PACKAGE " + name + " AS" CR LF + header.
  std::string HeaderDef(const std::string& aVerb) const;
  // aVerb ("CREATE ", "RECREATE ") + "PACKAGE BODY " + name + " AS" CR LF + body.
  std::string BodyDef(const std::string& aVerb) const;
  std::string DropBodyDef() const;
  // The COMMENT ON statements that give the package, its routines and their
  // parameters this package's comments where aOld (the target's twin as it
  // stands, or nullptr for none) has others.
  std::vector<std::string> DescriptionDefs(const TPkgData* aOld) const;
  const TRoutine* Routine(bool aFunc, const std::string& aName) const;
  // On a target package whose body uses what is dropped or rebuilt now: the
  // body goes first (DROP PACKAGE BODY) and lets go of what it used; the
  // master's body is written back at the end.
  void DropBodyFirst();
  // On a target package that uses aUsed (a table, a column of one or a
  // domain), which is dropped or rebuilt now: a header that takes a type
  // from it (TYPE OF, TYPE OF COLUMN) lets it go only with the whole package
  // (its users taken down first; the second CreatePackages makes it again),
  // else the body goes first (DropBodyFirst).
  void LetGoOf(const TDbObj& aUsed);

  std::string HeaderSource;  // RDB$PACKAGE_HEADER_SOURCE
  // SQL SECURITY of Firebird 4: "DEFINER", "INVOKER", or empty (the database's).
  std::string SqlSecurity;
  // What a change of the header is judged by: its SQL SECURITY and source.
  std::string HeaderKey() const { return SqlSecurity + "\n" + HeaderSource; }
  std::string BodySource;  // RDB$PACKAGE_BODY_SOURCE; empty: no body
  // The source of a body the server holds as invalid (its header changed
  // since); such a body is no body (BodySource empty).
  std::string InvalidBodySource;
  std::vector<TRoutine> Routines;
  // On a target package, the texts it has as the script stands (set from the
  // sources when read, and again by the first package pass); the header as
  // HeaderKey().
  std::string CurrentHeader, CurrentBody;
};

// The comparison passes of packages. For a 2.5 target every master package is
// refused ("needs Firebird 3") and nothing is written.
//
// Packages the master does not have, and the users of packages whose header
// changes: what uses such a package (procedures, triggers, views, computed
// columns) is emptied or dropped first, as for a procedure whose parameters
// change; then DROP PACKAGE. A body the master's package does not have is
// dropped here too.
void DropPackages(const TPassContext& aComparer);
// New headers (CREATE PACKAGE) and changed ones (CREATE OR ALTER PACKAGE,
// which also drops the body), after the domains they name and before the
// procedures, views and triggers that use them; a new table or column that a
// header takes a type from (TYPE OF COLUMN) is made just before the header.
// A header that takes a type from a view still to be made waits for the
// views. Run again after the tables, columns and domains are dropped (the
// packages dropped whole for them, LetGoOf, come back before what uses them)
// and after the first view pass (the headers that waited for views).
void CreatePackages(const TPassContext& aComparer);
// Bodies, at the end, when everything they use exists: CREATE PACKAGE BODY
// where the target has none, RECREATE PACKAGE BODY where it has another one;
// then the comments.
void AlterPackages(const TPassContext& aComparer);
