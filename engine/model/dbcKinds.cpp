/*
 * Finds kind rows by a linear scan of kKinds that returns the first match, so a duplicate value
 * resolves to the earlier row. An empty key or dboUnknown returns nullptr before scanning, because
 * several rows hold empty names or dboUnknown; otherwise an empty folder would match the "keys"
 * row.
 */
#include "engine/model/dbcKinds.h"

namespace {

template <typename Match>
const TKind* FindKind(Match aMatch) {
  for (const TKind& k : kKinds)
    if (aMatch(k)) return &k;
  return nullptr;
}

}  // namespace

const TKind* KindByObject(TDbObject aObject) {
  if (aObject == dboUnknown) return nullptr;
  return FindKind([aObject](const TKind& k) { return k.Object == aObject; });
}

const TKind* KindByFolder(std::string_view aFolder) {
  if (aFolder.empty()) return nullptr;
  // A stub folder maps to its kind's row too, so "procedure-stubs" yields the procedure row.
  return FindKind(
      [aFolder](const TKind& k) { return aFolder == k.Folder || aFolder == k.StubFolder; });
}

const TKind* KindByOption(std::string_view aName) {
  if (aName.empty()) return nullptr;
  return FindKind([aName](const TKind& k) { return aName == k.Option; });
}

const TKind* KindByWord(std::string_view aWord) {
  if (aWord.empty()) return nullptr;
  return FindKind([aWord](const TKind& k) { return aWord == k.Word; });
}

const char* KindFolder(TDbObject aObject) {
  const TKind* k = KindByObject(aObject);
  // A kind with a row but an empty Folder, such as a column, gets kOtherKindFolder, as does one
  // without a row.
  return k && *k->Folder ? k->Folder : kOtherKindFolder;
}

bool IsKindFolder(std::string_view aFolder) {
  return aFolder == kOtherKindFolder || KindByFolder(aFolder);
}

std::string_view KindWordOfFolder(std::string_view aFolder) {
  if (aFolder == kOtherKindFolder) return kOtherKindWord;
  const TKind* k = KindByFolder(aFolder);
  return k ? std::string_view(k->Word) : aFolder;
}
