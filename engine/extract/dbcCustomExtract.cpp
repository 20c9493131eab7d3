/*
 * Implements the base extractor: attaching to and detaching from the structure it fills,
 * forwarding its events to the handlers set on it, and filtering object names. SetDBStructure
 * links the structure back to the extractor and installs DoAccept_Obj as the collection's accept
 * handler, so each object filed is filtered by its class. AddObj runs the name filter before
 * filing. AcceptObjName combines the exclude and include masks, tested by MatchMask, with the
 * structure's prefix and finally with OnAcceptObj.
 */
#include "engine/extract/dbcCustomExtract.h"

#include <algorithm>

#include "engine/model/dbcCompObj.h"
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
#include "platform/StrUtils.h"

namespace {

// The kinds whose names must carry the structure's prefix.
bool KindNeedsPrefix(TDbObject aObjType) {
  // A trigger, index, constraint, role or any other kind not listed passes the prefix test
  // whatever its name.
  switch (aObjType) {
    case dboTable:
    case dboProcedure:
    case dboFunction:
    case dboException:
    case dboDomain:
    case dboView:
    case dboGenerator:
    case dboEvent:
      return true;
    default:
      return false;
  }
}

}  // namespace

TCustomExtract::TCustomExtract(TComponent* AOwner)
    : TComponent(AOwner), fMsgMngr(std::make_unique<TMsgManager>()) {}

TCustomExtract::~TCustomExtract() {
  Detach();
}

// The structure's links are cleared only when they still point to this extractor, so detaching a
// replaced extractor leaves the new one's links and accept handler in place. The free
// notifications are dropped both ways in either case.
void TCustomExtract::Detach() {
  if (!fStructure) return;
  TCustomDBStructure* s = fStructure;
  fStructure = nullptr;
  if (s->fExtractor == this) {
    s->fExtractor = nullptr;
    s->fFiller = nullptr;
    s->fFillerComponent = nullptr;
    if (s->Objs()) s->Objs()->SetOnAccept_Obj(nullptr);
  }
  s->RemoveFreeNotification(this);
  RemoveFreeNotification(s);
}

void TCustomExtract::SetDBStructure(TCustomDBStructure* Value) {
  if (Value == fStructure) return;
  Detach();
  if (!Value) return;
  // Another extractor attached to the structure lets go of it.
  if (Value->fExtractor && Value->fExtractor != this) Value->fExtractor->Detach();
  fStructure = Value;
  Value->FreeNotification(this);
  Value->fExtractor = this;
  Value->fFiller = this;
  Value->fFillerComponent = this;
  // The accept handler captures this, so Detach must clear it before the extractor goes away; the
  // destructor does so.
  if (Value->Objs())
    Value->Objs()->SetOnAccept_Obj([this](TObject* Sender, TDbObj* aObj, bool& Accept) {
      DoAccept_Obj(Sender, aObj, Accept);
    });
}

void TCustomExtract::Notification(TComponent* AComponent, TOperation Operation) {
  TComponent::Notification(AComponent, Operation);
  // A freed structure is only forgotten, not touched, and its links to this extractor go with it.
  if (Operation == opRemove && AComponent && AComponent == fStructure) fStructure = nullptr;
}

bool TCustomExtract::ExtractDatabase() {
  fMsgMngr->Clear();
  return false;
}

void TCustomExtract::DoErrorMessage(const std::string& ErrMsg) {
  // Recorded first, so that a handler that throws cannot keep it out.
  fMsgMngr->AddMsg(ErrMsg, mt_Err);
  if (fOnErrorMessage)
    fOnErrorMessage(this, ErrMsg);
  else
    ShowEngineMessage(ErrMsg);
}

void TCustomExtract::DoProgressUpdate(std::int32_t Value, std::int32_t MaxValue) {
  if (fOnProgressUpdate) fOnProgressUpdate(this, Value, MaxValue);
}

void TCustomExtract::DoProgressUpdateEx(bool Detailed, const std::string& aText, std::int32_t Value,
                                        std::int32_t MaxValue) {
  if (fOnProgressUpdateEx) fOnProgressUpdateEx(this, Detailed, aText, Value, MaxValue);
}

void TCustomExtract::DoDebugMessage(const std::string& aText) {
  if (fOnDebugMessage) fOnDebugMessage(this, aText);
}

void TCustomExtract::DoLogNextLine(const std::string& aText) {
  if (fOnLogNextLine) fOnLogNextLine(this, aText);
}

void TCustomExtract::SetIncludeObjsNames(const TStringList& Value) {
  std::string text = upz::Trim(Value.Text());
  fInclObjsNames.SetText(text);
}

void TCustomExtract::SetExcludeObjsNames(const TStringList& Value) {
  std::string text = upz::Trim(Value.Text());
  fExclObjsNames.SetText(text);
}

// Worked cases: "ABC*" matches "ABCDEF" by prefix and "*DEF" matches it by suffix. "A*F", "AB**",
// a lone "*" and a mask without a wildcard match nothing, and "%ABC" behaves like "*ABC".
bool TCustomExtract::MatchMask(std::string_view aName, std::string_view aMask) {
  std::string mask(aMask);
  for (char& c : mask)
    if (c == '*') c = '%';
  size_t pos = mask.find('%');
  if (pos == std::string::npos || mask.find('%', pos + 1) != std::string::npos) return false;
  if (mask.size() == 1) return false;
  if (pos == mask.size() - 1) return aName.starts_with(std::string_view(mask).substr(0, pos));
  if (pos == 0) return aName.ends_with(std::string_view(mask).substr(1));
  return false;
}

bool TCustomExtract::AnyMaskMatches(const TStringList& aMasks, std::string_view aName) {
  for (const std::string& m : aMasks)
    if (MatchMask(aName, m)) return true;
  return false;
}

bool TCustomExtract::AcceptObjName(const std::string& aObjName, TDbObject aObjType) {
  bool excluded = AnyMaskMatches(fExclObjsNames, aObjName);
  // An empty include list includes every name, and an exclusion wins over an inclusion.
  bool included = fInclObjsNames.Count() == 0 || AnyMaskMatches(fInclObjsNames, aObjName);
  bool accept = !excluded && included;
  // With the prefix "XY_", a table "ORDERS" is refused here even when the masks accept it; an
  // empty prefix skips this test.
  if (accept && fStructure && !fStructure->db_prefix().empty() && KindNeedsPrefix(aObjType) &&
      !aObjName.starts_with(fStructure->db_prefix()))
    accept = false;
  // OnAcceptObj sees the filter's answer and may overwrite it in either direction.
  if (fOnAcceptObj) fOnAcceptObj(this, aObjName, aObjType, accept);
  return accept;
}

void TCustomExtract::DoAccept_Obj(TObject* /*Sender*/, TDbObj* aObj, bool& Accept) {
  if (!aObj) return;
  if (fOnAccept_Obj) {
    // Accept is set to true before the handler runs, so a handler that gives no answer lets the
    // object in.
    Accept = true;
    fOnAccept_Obj(this, aObj, Accept);
    return;
  }
  // The kinds filtered by their own names; an index and a key go with their
  // table, grants and every other class pass.
  static constexpr TDbObject kByOwnName[] = {dboDomain,    dboFunction, dboGenerator,
                                             dboTable,     dboView,     dboTrigger,
                                             dboException, dboPackage,  dboRole};
  // An index or constraint is filtered by its table's name as a table, so the prefix test applies
  // to it too, and a table that is excluded takes its indexes and keys with it.
  if (auto idx = dynamic_cast<TIdxData*>(aObj))
    Accept = AcceptObjName(idx->TblName, dboTable);
  else if (auto ctr = dynamic_cast<TCtrData*>(aObj))
    Accept = AcceptObjName(ctr->TblName(), dboTable);
  else if (dynamic_cast<TPrcData*>(aObj))  // a PSQL function too: its class is a procedure's
    Accept = AcceptObjName(aObj->ObjName(), dboProcedure);
  else if (std::ranges::find(kByOwnName, aObj->ObjType()) != std::end(kByOwnName))
    Accept = AcceptObjName(aObj->ObjName(), aObj->ObjType());
  else
    Accept = true;
}

// Filters by the object's own name and kind here, before the collection's accept handler filters
// it again by class.
TDbObj* TCustomExtract::AddObj(std::unique_ptr<TDbObj> aObj) {
  if (!aObj) return nullptr;
  if (!AcceptObjName(aObj->ObjName(), aObj->ObjType()) || !fStructure || !fStructure->Objs())
    return nullptr;  // aObj frees the object
  return fStructure->Objs()->AddObj(aObj, true);
}
