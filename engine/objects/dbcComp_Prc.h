// Stored procedures (TPrcData) with their parameters, and packages (TPkgData).
#pragma once

#include <memory>
#include <string>

#include "engine/objects/dbcComp_Tbl.h"

class TPrcData : public TDbObj {
 public:
  explicit TPrcData(TCustomObjs* aObjs = nullptr);

  // "CREATE PROCEDURE " + name + ParamDef(true) + " AS" CR LF + body.
  std::string Def() const override;
  // The same with "ALTER PROCEDURE ".
  std::string AlterDef() const override;

  // The parameter part: "(" inputs ")" CR LF, then " RETURNS(" outputs ")" CR LF.
  std::string ParamDef(bool ReturnsDef) const;
  // The body that does nothing: " BEGIN EXIT; END", or " BEGIN SUSPEND; END"
  // for a procedure with output parameters.
  std::string EmptyBody() const;
  bool HasEmptyBody() const { return Body() == EmptyBody(); }
  // The CREATE (ALTER) text with the empty body; empty for an excluded object.
  std::string EmptyDef() const;
  std::string AlterEmptyDef() const;
  // Gives a procedure that still exists its empty body: its uses are switched
  // off, the master procedure of the name is marked to have its body restored,
  // and with GenSQL the ALTER statement (odbEmpty) is added.
  void AssignEmptyBody(bool GenSQL);

  // The real body must be written back later; setting it also sets the twin.
  bool RestoreBody() const { return fRestoreBody; }
  void SetRestoreBody(bool Value);

  // Files an input (output) parameter, owned, with this procedure as owner.
  TFldData* AddParam(std::unique_ptr<TFldData> aPrm);
  TFldData* AddReturn(std::unique_ptr<TFldData> aPrm);

 private:
  std::string DefText(const char* aVerb, const std::string& aBody) const;
  bool fRestoreBody = false;

 public:
  std::string SourceBody;         // the body as extracted
  TFldList Params{false, true};   // input parameters, catalogue order
  TFldList Returns{false, true};  // output parameters
  bool Func = false;              // a function of another dialect
};

// A package (other dialects).
class TPkgData : public TDbObj {
 public:
  explicit TPkgData(TCustomObjs* aObjs = nullptr) : TDbObj(aObjs) { SetObjType(dboPackage); }
};
