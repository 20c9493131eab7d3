/*
 * Implements base classes: class names taken from the runtime type, copying between objects,
 * components that tell each other when they are destroyed, and a list of text lines.
 * TPersistent::Assign hands the work to the source's AssignTo, and the chain ends in AssignError,
 * which throws. TComponent keeps each fFreeNotifies link on both sides, so a destructor can remove
 * itself from every partner and notify it. TStringList stores its lines in a vector and joins or
 * splits them on line breaks.
 */
#include "platform/Classes.h"

#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <typeinfo>

std::string TObject::ClassName() const {
  const char* mangled = typeid(*this).name();
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> name(
      abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
  // If demangling fails, the raw typeid name is used.
  std::string s = (status == 0 && name) ? name.get() : mangled;
  // Drop any namespace qualification: the class name alone is shown.
  auto p = s.rfind("::");
  return p == std::string::npos ? s : s.substr(p + 2);
}

// Letting the source's AssignTo do the work means its class decides whether it can be copied; a
// null source throws "Cannot assign a nil to a ...".
void TPersistent::Assign(const TPersistent* Source) {
  if (Source) {
    Source->AssignTo(this);
    return;
  }
  AssignError(nullptr);
}

void TPersistent::AssignTo(TPersistent* Dest) const {
  Dest->AssignError(this);
}

void TPersistent::AssignError(const TPersistent* Source) const {
  std::string src = Source ? Source->ClassName() : "nil";
  throw EConvertError("Cannot assign a " + src + " to a " + ClassName());
}

TComponent::~TComponent() {
  // Tell everyone who asked; copy first, a handler may change our list.
  auto notifies = fFreeNotifies;
  fFreeNotifies.clear();
  for (TComponent* c : notifies) {
    // Each partner drops its pointer to this object before it is notified, so it cannot reach the
    // object through its list afterwards.
    c->RemoveFreeNotification(this);
    c->Notification(this, opRemove);
  }
}

void TComponent::FreeNotification(TComponent* AComponent) {
  if (!AComponent || AComponent == this) return;
  // The duplicate check ends the mutual call: A links B, calls B.FreeNotification(A), and B's call
  // back to A finds B already listed.
  if (std::find(fFreeNotifies.begin(), fFreeNotifies.end(), AComponent) == fFreeNotifies.end()) {
    fFreeNotifies.push_back(AComponent);
    AComponent->FreeNotification(this);  // both ways, so neither keeps a dangling pointer
  }
}

void TComponent::RemoveFreeNotification(TComponent* AComponent) {
  // Removes the link on this side only; the destructor relies on this to clear each partner's
  // side.
  std::erase(fFreeNotifies, AComponent);
}

void TStringList::Delete(int i) {
  if (i < 0 || i >= Count())
    throw std::out_of_range("TStringList.Delete: line index " + std::to_string(i) +
                            " is outside the list of " + std::to_string(Count()) + " lines");
  fItems.erase(fItems.begin() + i);
}

void TStringList::Insert(int i, const std::string& s) {
  // i == Count() is allowed and appends at the end.
  if (i < 0 || i > Count())
    throw std::out_of_range("TStringList.Insert: line index " + std::to_string(i) +
                            " is outside the list of " + std::to_string(Count()) + " lines");
  fItems.insert(fItems.begin() + i, s);
}

int TStringList::IndexOf(const std::string& s) const {
  auto it = std::find(fItems.begin(), fItems.end(), s);
  return it == fItems.end() ? -1 : static_cast<int>(it - fItems.begin());
}

std::string TStringList::Text() const {
  std::string r;
  for (const auto& l : fItems) {
    r += l;
    // Every line, the last one included, ends in CRLF; an empty list gives "".
    r += "\r\n";
  }
  return r;
}

void TStringList::SetText(const std::string& text) {
  fItems.clear();
  size_t i = 0, n = text.size();
  while (i < n) {
    size_t j = i;
    while (j < n && text[j] != '\r' && text[j] != '\n') ++j;
    fItems.push_back(text.substr(i, j - i));
    // CR, LF and CRLF each end one line, and a final break adds no empty line: "a\r\n\r\nb" gives
    // "a", "", "b".
    if (j < n && text[j] == '\r' && j + 1 < n && text[j + 1] == '\n') ++j;
    i = j + 1;
  }
}

void TStringList::SetCrLfText(const std::string& text) {
  fItems.clear();
  size_t i = 0;
  const size_t n = text.size();
  while (i < n) {
    // Only CRLF splits here; a lone CR or LF stays inside the line, and "a\r\nb\r\n" gives "a",
    // "b".
    size_t j = text.find("\r\n", i);
    if (j == std::string::npos) j = n;
    fItems.push_back(text.substr(i, j - i));
    i = j + 2;
  }
}

void TStringList::Assign(const TPersistent* Source) {
  // Only another TStringList is copied; any other source goes to the base class, which throws.
  if (auto s = dynamic_cast<const TStringList*>(Source)) {
    if (s != this) fItems = s->fItems;
    return;
  }
  TPersistent::Assign(Source);
}
