// The Firebird client library behind the access components (FbAccess.h): which
// library is loaded, small owning handles for its interfaces, and the
// conversion of its status vectors into EFbError. Used only by the access
// layer's own sources.
#pragma once

#include <firebird/Interface.h>

#include <string>
#include <utility>

#include "platform/FbAccess.h"

namespace fbclient {

// One loaded client library. Libraries stay loaded for the life of the process:
// the embedded engine keeps threads of its own in it.
class TClient {
 public:
  // The library of that file when it exists, else the system's libfbclient.
  // Raises EFbError when the file cannot be loaded as a Firebird client.
  static TClient& Get(const std::string& libraryName);

  Firebird::IMaster* master() const { return fMaster; }
  Firebird::IUtil* util() const { return fUtil; }
  Firebird::IProvider* provider() const { return fProvider; }
  const std::string& name() const { return fName; }

  // Firebird's complete text of a status vector: one line per message.
  std::string FormatStatus(Firebird::IStatus* status) const;
  // The error of a failed call: context (when not empty) on the first line,
  // then Firebird's text.
  EFbError Error(const std::string& context, const Firebird::FbException& e) const;

  TClient(std::string name, Firebird::IMaster* master);

 private:
  std::string fName;
  Firebird::IMaster* fMaster;
  Firebird::IUtil* fUtil;
  Firebird::IProvider* fProvider;
};

// A status of the client library, disposed with this object; pass status() to
// calls so that failures throw Firebird::FbException.
class TStatus {
 public:
  explicit TStatus(const TClient& c) : fStatus(c.master()->getStatus()), fWrapper(fStatus) {}
  ~TStatus() { fStatus->dispose(); }
  TStatus(const TStatus&) = delete;
  TStatus& operator=(const TStatus&) = delete;
  Firebird::ThrowStatusWrapper* status() { return &fWrapper; }

 private:
  Firebird::IStatus* fStatus;
  Firebird::ThrowStatusWrapper fWrapper;
};

// Owns one reference to a reference-counted interface (attachment,
// transaction, statement, result set, blob, metadata) and releases it.
// Operations that end the object on the server and release it on success
// (detach, commit, rollback, free, close) are followed by forget().
template <class T>
class TRef {
 public:
  TRef() = default;
  explicit TRef(T* p) : fP(p) {}
  ~TRef() { reset(); }
  TRef(TRef&& o) noexcept : fP(std::exchange(o.fP, nullptr)) {}
  TRef& operator=(TRef&& o) noexcept {
    if (this != &o) {
      reset();
      fP = std::exchange(o.fP, nullptr);
    }
    return *this;
  }
  TRef(const TRef&) = delete;
  TRef& operator=(const TRef&) = delete;

  T* get() const { return fP; }
  T* operator->() const { return fP; }
  explicit operator bool() const { return fP != nullptr; }
  void reset(T* p = nullptr) {
    if (fP) fP->release();
    fP = p;
  }
  // The server side ended and released the object: drop the pointer.
  void forget() { fP = nullptr; }

 private:
  T* fP = nullptr;
};

// Owns a parameter block builder.
class TXpb {
 public:
  TXpb(const TClient& c, unsigned kind);
  ~TXpb() {
    if (fXpb) fXpb->dispose();
  }
  TXpb(const TXpb&) = delete;
  TXpb& operator=(const TXpb&) = delete;
  void AddString(unsigned char tag, const std::string& v);
  void AddInt(unsigned char tag, int v);
  void AddTag(unsigned char tag);
  const unsigned char* buffer();
  unsigned length();

 private:
  TStatus fSt;
  Firebird::IXpbBuilder* fXpb = nullptr;
};

// Adds to a DPB the session's type bindings: Firebird 4 and later hand
// INT128 (and NUMERIC/DECIMAL of more than 18 digits), DECFLOAT and the types
// WITH TIME ZONE to the client as they are, and the Firebird 3 client knows
// none of them ("Data type unknown"). As text every value stays exact: a
// number with all its digits, a DECFLOAT as the server writes it, a time with
// its zone's name or offset. Engines before 4.0 ignore the item.
void AddNewTypeBindings(TXpb& dpb);

// Asks Firebird to cancel the statement that runs on every connected database
// (fb_cancel_raise); safe to call from another thread than the one that works.
void CancelRunningStatements() noexcept;
// Rolls back and detaches every connected database (TFbDatabase::Abandon); on
// the thread that works with them.
void AbandonAttachments() noexcept;

}  // namespace fbclient
