// Views: TViwData with its columns.
#pragma once

#include <memory>
#include <string>

#include "engine/objects/dbcComp_Tbl.h"

class TCustomSQLExec;
class TPassContext;

class TViwData : public TDbObj {
 public:
  explicit TViwData(TCustomObjs* aObjs = nullptr);

  // "CREATE VIEW " name FldsSeq CR LF " AS " CR LF body.
  std::string Def() const override;
  // Creates the view with its prerequisites, then its triggers with
  // placeholder bodies (restored later by the trigger passes).
  void CreateDependDef() override;
  // Empties the procedures and triggers that use the view, drops the
  // constraints that use it and its own triggers, then the base's handling.
  void DoBeforeDrop() override;
  // The base, then the grants on the view count as not created.
  void DoAfterDrop() override;
  // The base's creation of what the view uses, then the views it uses are
  // created or rebuilt first, and the generators it uses created.
  void DoBeforeCreate() override;
  // The base, then the views and domains that use it are seen again by the
  // drop cascade.
  void DoAfterCreate() override;
  // "DROP VIEW " + name; empty for an excluded view.
  std::string DropDef() const override;

  // The column list: empty without columns, else "(" CR LF col "," ... ")".
  std::string FldsSeq() const;

  // Breaks a cycle of objects that use each other for a drop: "ALTER VIEW"
  // with a body that selects typed NULLs from RDB$DATABASE, so that the view
  // no longer holds what it used; once per view.
  void AssignStubBody();

  // The view must be dropped and created again even when its text is
  // unchanged. Writing it also writes the twin when the value differs there.
  bool ReCreate() const { return fReCreate; }
  void SetReCreate(bool Value);

  // Files a column (owned), making this view its owner; returns it.
  TFldData* AddField(std::unique_ptr<TFldData> aFld);
  // The column of that name, letter case ignored, or nullptr.
  TFldData* FieldByName(const std::string& aName) const { return Flds.ObjectOf(aName); }

 private:
  bool fReCreate = false;
  bool fStubbed = false;

 public:
  TFldList Flds{false, false};  // position order; look-ups ignore letter case
};

// Before an object (aUserKind "view" or "procedure", named aUserName) is
// created: the master view it uses is created when missing, and rebuilt
// (target dropped, master created) when its text in the target differs.
void PrepareUsedView(TViwData& aView, const std::string& aUserKind, const std::string& aUserName);

// The view passes.
// Master views missing from the target, or dropped by an earlier cascade.
void CreateViewsOf(TCustomObjs& aMaster, TCustomObjs& aTarget, TCustomSQLExec& aExec,
                   TCmpObjSetType aCompare);
// The same in the comparer's form.
void CreateViews(const TPassContext& aComparer);
// Views whose text differs or that are flagged are dropped and created again.
void AlterViews(TCustomObjs& aMaster, TCustomObjs& aTarget, TCustomSQLExec& aExec,
                TCmpObjSetType aCompare);
// Target views the master does not have.
void DropViews(TCustomObjs& aMaster, TCustomObjs& aTarget, TCustomSQLExec& aExec,
               TCmpObjSetType aCompare);
