// Object collections: one sorted list per object kind, the per-database
// options, the comparison role and the link to the other collection of a
// comparison. TCustomObjs owns every object of its primary kind lists; the
// per-type constraint lists only refer to objects owned by Ctr.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/model/dbcClasses.h"
#include "engine/model/dbcDBOptions.h"

// The kinds are only named here: the lists free their objects as TDbObj, and
// what the collection does with a kind goes through the kinds' rules
// (dbcKindRules.h). Code that reaches into an object of a kind includes that
// kind's header itself.
class TCtrData;
class TDmnData;
class TExcData;
class TFncData;
class TFldData;
class TGnrData;
class TGntData;
class TIdxData;
class TPkgData;
class TPrcData;
class TRolData;
class TTblData;
class TTrgData;
class TUdfData;
class TViwData;
class TCustomDBStructure;
class TCustomExtract;
class TCustomSQLExec;

class TCustomObjs : public TObject, public TDialectOptions<TIBServerOptions> {
 public:
  TCustomObjs();
  ~TCustomObjs() override;
  TCustomObjs(const TCustomObjs&) = delete;
  TCustomObjs& operator=(const TCustomObjs&) = delete;

  // Virtual operations, in slot order.
  // Frees every object and empties every list; resets the terminator, the
  // database options, ExtractFrom and the schema and description texts.
  // Server version, SQL dialect, character set and connection options stay.
  virtual void Clear();
  virtual void SetSourceDefinition() {}
  virtual void ExtractMetadata() {}
  virtual void ExtractMetadata(TStringList& /*aScript*/) {}

  // Files an object under its key in the list of its class. The accept tests
  // run first (the extractor's name filter, then OnAccept_Obj); "IBE$" names
  // are refused for Firebird while IgnoreIBEObjects is on; a key already filed
  // keeps its first object. Returns the filed object, or nullptr: a refused
  // object is freed when FreeNotAdded is set and is otherwise left in aObj.
  TDbObj* AddObj(std::unique_ptr<TDbObj>& aObj, bool FreeNotAdded);
  // The same, freeing a refused object.
  TDbObj* AddObj(std::unique_ptr<TDbObj>&& aObj);
  // Merges the grant into a filed grant of the same object, grantee, grantee
  // kind and option when one can take it (nullptr: the new grant is freed);
  // otherwise files it under its key and returns it.
  TGntData* AddGrant(std::unique_ptr<TGntData>&& gntData);
  // Files a batch of grants by the rule of AddGrant, with hashed look-ups:
  // each is merged into the first filed grant, or earlier grant of the batch,
  // that can take it; the others are filed in the order of their keys (the
  // first of a key wins). Returns the grants filed, in key order; a merge into
  // a filed grant sorts the grant list again.
  std::vector<TGntData*> AddGrants(std::vector<std::unique_ptr<TGntData>>&& aGrants);
  // Files every grant under its current key again and sorts the grant list.
  void SortGrants();
  // Records that d1Obj uses d2Obj (or its field FldName): an entry in d1Obj's
  // UseOf and one in d2Obj's UseIn, once per pair.
  void LinkDepend(TDbObj* d1Obj, TDbObj* d2Obj, const std::string& FldName = "",
                  std::int32_t aPosX = -1, std::int32_t aPosY = -1);
  // Reports a log line: to OnLogNextLine, else the structure's extractor's,
  // else the executor's; the sender is the collection.
  void DoLogNextLine(const std::string& aText);
  // True while Clear frees the objects. Links that LinkDepend made between
  // two objects of this collection are then not undone one by one: both ends
  // go together, so every linked object must be owned by the collection's
  // lists (directly or through its owner) when the collection is cleared.
  bool Clearing() const { return fClearing; }
  // ODS major version of the target database of the comparison; 0 when unknown.
  std::int32_t ODSMajorVersionOfTarget() const;

  // Look-ups by exact name; nullptr when absent.
  TDmnData* GetDomain(const std::string& aDomain) const;
  TTblData* GetTable(const std::string& aName) const;
  TViwData* GetView(const std::string& aName) const;
  TPrcData* GetProcedure(const std::string& aName) const;
  TTrgData* GetTrigger(const std::string& aName) const;
  TGnrData* GetGenerator(const std::string& aName) const;
  TExcData* GetException(const std::string& aName) const;
  TIdxData* GetIndex(const std::string& aName) const;
  TUdfData* GetFunction(const std::string& aName) const;
  TFncData* GetPsqlFunction(const std::string& aName) const;
  TRolData* GetRole(const std::string& aName) const;
  TRolData* GetLogin(const std::string& aName) const;
  TRolData* GetUser(const std::string& aName) const;
  // The domain or trigger of that name as a TDbObj, for code that sees its
  // kind only declared; nullptr when absent.
  TDbObj* DomainObject(const std::string& aName) const { return Dmn.BaseObjectOf(NameKey(aName)); }
  TDbObj* TriggerObject(const std::string& aName) const { return Trg.BaseObjectOf(NameKey(aName)); }
  TFldData* GetTableField(const std::string& aTable, const std::string& aField) const;
  TFldData* GetViewField(const std::string& aView, const std::string& aField) const;
  TFldData* GetProcParam(const std::string& aProc, const std::string& aParam) const;

  // Properties.
  TDatabaseType DatabaseType() const { return fDatabaseType; }
  // Sets the dialect and re-applies the case rule of its name lists.
  void SetDatabaseType(TDatabaseType Value);
  TCompareRoleType CompareRole() const { return fCompareRole; }
  void SetCompareRole(TCompareRoleType Value) { fCompareRole = Value; }
  const std::string& TermString() const { return fTermString; }
  void SetTermString(const std::string& Value) { fTermString = Value; }
  TCustomDBStructure* DBStructure() const { return fDBStructure; }
  TCmpObjSetType CompareObjects() const { return fCompareObjects; }
  void SetCompareObjects(TCmpObjSetType Value) { fCompareObjects = Value; }
  TCustomSQLExec* SQLExec() const { return fSQLExec ? fSQLExec->Executor() : nullptr; }
  void SetSQLExec(TStatementSink* Value) { fSQLExec = Value; }
  // The executor, as what the objects ask of it.
  TStatementSink* StatementSink() const { return fSQLExec; }
  // The other collection of the comparison; not owned. Linking is mutual:
  // the other collection is linked back, and former partners are let go.
  TCustomObjs* LinkedObjs() const { return fLinkedObjs; }
  void SetLinkedObjs(TCustomObjs* Value);
  // This collection when it is the master (target), else the linked one.
  TCustomObjs* ObjsMaster() const;
  TCustomObjs* ObjsTarget() const;
  // The structure's name prefix; empty without a structure.
  std::string db_prefix() const;
  // The extractor attached to the structure; nullptr when none.
  TCustomExtract* Extractor() const;
  TIdentQuoteType IdentQuote() const { return fIdentQuote; }
  void SetIdentQuote(TIdentQuoteType Value) { fIdentQuote = Value; }
  const TLogNextLineEvent& OnLogNextLine() const { return fOnLogNextLine; }
  void SetOnLogNextLine(TLogNextLineEvent e) { fOnLogNextLine = std::move(e); }
  const TAccept_ObjEvent& OnAccept_Obj() const { return fOnAccept_Obj; }
  void SetOnAccept_Obj(TAccept_ObjEvent e) { fOnAccept_Obj = std::move(e); }

  // Calls f on every primary (owning) kind list.
  template <typename F>
  void ForEachPrimaryList(F&& f) {
    f(Sch), f(Dmn), f(Udf), f(Trg), f(Prc), f(Tbl), f(Exc), f(Gnr), f(Idx), f(Viw), f(Rol), f(Gnt),
        f(Ctr), f(Rul), f(Def), f(Pkg), f(Pbl), f(Opr), f(Opc), f(Cnv), f(Evt), f(Fnc);
  }
  // Calls f on every per-type constraint list.
  template <typename F>
  void ForEachConstraintTypeList(F&& f) {
    f(Prk), f(Frk), f(Unq), f(Chk), f(Ref), f(Cdf);
  }

 private:
  // The key under which a name is filed: without the structure's prefix.
  std::string NameKey(const std::string& aName) const;
  void ApplyCaseRule();

  TCustomDBStructure* fDBStructure = nullptr;
  TCustomObjs* fLinkedObjs = nullptr;
  std::string fTermString = ";";
  TCmpObjSetType fCompareObjects = AllCmpObjs;
  TDatabaseType fDatabaseType = dbAbstract;
  TCompareRoleType fCompareRole = crUnknownRole;
  TStatementSink* fSQLExec = nullptr;
  TLogNextLineEvent fOnLogNextLine;
  TIdentQuoteType fIdentQuote = iqAutoQuote;
  TAccept_ObjEvent fOnAccept_Obj;
  bool fClearing = false;

 public:
  // One sorted list per kind, keyed by ObjKeyDef; first object of a key wins.
  // Each is made sorted and case-sensitive by the constructor.
  TOwnedObjList<TDbObj> Sch;    // schemas (other dialects)
  TOwnedObjList<TDmnData> Dmn;  // domains
  TOwnedObjList<TUdfData> Udf;  // external functions
  TOwnedObjList<TTrgData> Trg;  // triggers
  TOwnedObjList<TPrcData> Prc;  // procedures
  TOwnedObjList<TTblData> Tbl;  // tables
  TOwnedObjList<TExcData> Exc;  // exceptions
  TOwnedObjList<TGnrData> Gnr;  // generators
  TOwnedObjList<TIdxData> Idx;  // indices
  TOwnedObjList<TViwData> Viw;  // views
  TOwnedObjList<TRolData> Rol;  // roles
  TOwnedObjList<TGntData> Gnt;  // grants
  TOwnedObjList<TCtrData> Ctr;  // constraints of every type
  TRefObjList<TCtrData> Prk;    // primary keys (owned by Ctr)
  TRefObjList<TCtrData> Frk;    // foreign keys (owned by Ctr)
  TRefObjList<TCtrData> Unq;    // unique constraints (owned by Ctr)
  TRefObjList<TCtrData> Chk;    // checks (owned by Ctr)
  TRefObjList<TCtrData> Ref;    // references (owned by Ctr)
  TRefObjList<TCtrData> Cdf;    // default constraints (owned by Ctr)
  TOwnedObjList<TDbObj> Rul;    // rules (other dialects)
  TOwnedObjList<TDbObj> Def;    // defaults (other dialects)
  TOwnedObjList<TPkgData> Pkg;  // packages
  TOwnedObjList<TDbObj> Pbl;    // publications (other dialects)
  TOwnedObjList<TDbObj> Opr;    // operators (other dialects)
  TOwnedObjList<TDbObj> Opc;    // operator classes (other dialects)
  TOwnedObjList<TDbObj> Cnv;    // conversions (other dialects)
  TOwnedObjList<TDbObj> Evt;    // events (other dialects)
  TOwnedObjList<TFncData> Fnc;  // PSQL functions (and those of an external engine)
  TStringList MetaData;         // lines of a metadata script
  std::string CurrentSchema;
  std::string CurrentSchemaPath;
  // The start values of its sequences and identity columns were put in the
  // terms of a target of the other side of Firebird 4 (AlignStartsToTarget).
  bool StartsInTargetTerms = false;
  std::string DBDescription;
  TExtractFromType ExtractFrom = efUnknown;

  friend class TCustomDBStructure;
  friend class TDBStructure;
};

// The collection of a database structure, with its script options.
class TObjs : public TCustomObjs {
 public:
  TObjs();
  ~TObjs() override;

  // Frees every object of the kind lists, then the base Clear.
  void Clear() override;
  // Snapshots the Def of every view, procedure and trigger as its
  // SourceDefinition and CurrentDefinition.
  void SetSourceDefinition() override;

  TScriptOptions& ScriptOptions() { return *fScriptOptions; }
  void SetScriptOptions(const TScriptOptions& v) { fScriptOptions->Assign(&v); }

  bool MsQuotedIdent = false;
  bool MsAnsiNulls = false;

 private:
  std::unique_ptr<TScriptOptions> fScriptOptions;

 public:
  std::string MetadataSaveDir;
};

// Pairing of a comparison: every object of a master kind list gets the target
// object of the same key as its RefObj and the other way round (constraints
// and columns by a scan, each target object taken once; the other kinds by
// their sorted key); paired tables and views pair their columns the same way.
// Objects without a counterpart get no RefObj. Earlier pairings of both
// collections are undone first, on both sides of each earlier pair.
void PairObjs(TCustomObjs& aMaster, TCustomObjs& aTarget);
// Before generating: a master object counts as created exactly when it has a
// counterpart, every target object counts as created (columns included).
void ResetObjCreated(TCustomObjs& aMaster, TCustomObjs& aTarget);
