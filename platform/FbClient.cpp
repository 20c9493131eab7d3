/*
 * Loads each Firebird client library once per distinct file and keeps it as a TClient for the life
 * of the process, then turns the library's status vectors into EFbError. TClient::Get is the entry
 * point, and the other helpers here work through the master and util interfaces that the chosen
 * TClient holds. TXpb builds parameter blocks through its own TStatus, so a failing builder call
 * throws Firebird::FbException.
 */
#include "platform/FbClient.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <climits>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace fbclient {

namespace {

// True only for an existing regular file, reached through any links; an empty name is never a
// file.
bool IsFile(const std::string& name) {
  struct stat sb {};
  return !name.empty() && ::stat(name.c_str(), &sb) == 0 && S_ISREG(sb.st_mode);
}

// Falls back to the name as given when realpath fails.
std::string RealPath(const std::string& name) {
  char buf[PATH_MAX];
  return ::realpath(name.c_str(), buf) ? std::string(buf) : name;
}

}  // namespace

TClient::TClient(std::string name, Firebird::IMaster* master)
    : fName(std::move(name)),
      fMaster(master),
      fUtil(master->getUtilInterface()),
      fProvider(master->getDispatcher()) {}

TClient& TClient::Get(const std::string& libraryName) {
  // Kept for the whole process on purpose (see the class comment).
  static auto* clients = new std::map<std::string, TClient*>();
  // Two databases may be opened at the same time, on two threads.
  static std::mutex lock;
  std::lock_guard<std::mutex> guard(lock);
  // A link and its target share one key and so one client. Any name that is not a regular file
  // (empty, missing, a folder) maps to the key "", the system libfbclient.
  std::string key = IsFile(libraryName) ? RealPath(libraryName) : std::string();
  auto it = clients->find(key);
  if (it != clients->end()) return *it->second;

  Firebird::IMaster* master = nullptr;
  if (key.empty()) {
    master = Firebird::fb_get_master_interface();
  } else {
    // RTLD_NOW resolves every symbol here, so a library that cannot be linked fails at once rather
    // than at a later call.
    void* h = ::dlopen(key.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!h) {
      const char* why = ::dlerror();
      throw EFbError("Cannot load the Firebird client library \"" + libraryName +
                     "\": " + (why ? why : "unknown error"));
    }
    using GetMaster = Firebird::IMaster* (*)();
    auto get = reinterpret_cast<GetMaster>(::dlsym(h, "fb_get_master_interface"));
    // A library without this entry point is closed and refused. Nothing is cached for it, so a
    // later Get tries to load it again.
    if (!get) {
      ::dlclose(h);
      throw EFbError("Cannot load the Firebird client library \"" + libraryName +
                     "\": it is not a Firebird 3 client library (no fb_get_master_interface)");
    }
    master = get();
  }
  // Stored under the lock before returning, so every later Get with the same key returns this same
  // object.
  auto* c = new TClient(key.empty() ? "libfbclient" : key, master);
  (*clients)[key] = c;
  return *c;
}

std::string TClient::FormatStatus(Firebird::IStatus* status) const {
  std::vector<char> buf(32768);
  unsigned n = fUtil->formatStatus(buf.data(), static_cast<unsigned>(buf.size()), status);
  // A length at or past the buffer's size is clamped to size - 1, keeping the copy inside the
  // buffer.
  if (n >= buf.size()) n = static_cast<unsigned>(buf.size()) - 1;
  std::string s(buf.data(), n);
  while (!s.empty() && (s.back() == '\n' || s.back() == '\0')) s.pop_back();
  return s;
}

EFbError TClient::Error(const std::string& context, const Firebird::FbException& e) const {
  Firebird::IStatus* st = e.getStatus();
  std::string text = FormatStatus(st);
  const ISC_STATUS* v = st->getErrors();
  // The first code counts only when the vector starts with isc_arg_gds; otherwise gds is 0.
  std::intptr_t gds = (v && v[0] == isc_arg_gds) ? static_cast<std::intptr_t>(v[1]) : 0;
  int sqlcode = v ? static_cast<int>(isc_sqlcode(v)) : 0;
  // Every error code: the one that tells what happened (a write that failed,
  // a lost connection) often follows the first.
  std::vector<std::intptr_t> codes;
  // Arguments take two slots (type, value), but isc_arg_cstring takes three (type, length,
  // pointer). The ISC_STATUS_LENGTH * 4 bound ends the walk on a vector without isc_arg_end.
  // Example: {gds, A, cstring, n, p, gds, B, end} yields codes {A, B}.
  for (size_t i = 0; v && v[i] != isc_arg_end && i < ISC_STATUS_LENGTH * 4;) {
    const ISC_STATUS type = v[i];
    if (type == isc_arg_gds) codes.push_back(static_cast<std::intptr_t>(v[i + 1]));
    i += type == isc_arg_cstring ? 3 : 2;
  }
  // When Firebird gives no text, the message still carries the first code.
  if (text.empty()) text = "Firebird error " + std::to_string(gds);
  return EFbError(context.empty() ? text : context + ":\n" + text, gds, sqlcode, std::move(codes));
}

TXpb::TXpb(const TClient& c, unsigned kind) : fSt(c) {
  fXpb = c.util()->getXpbBuilder(fSt.status(), kind, nullptr, 0);
}

void TXpb::AddString(unsigned char tag, const std::string& v) {
  fXpb->insertString(fSt.status(), tag, v.c_str());
}

void TXpb::AddInt(unsigned char tag, int v) {
  fXpb->insertInt(fSt.status(), tag, v);
}

void TXpb::AddTag(unsigned char tag) {
  fXpb->insertTag(fSt.status(), tag);
}

const unsigned char* TXpb::buffer() {
  return fXpb->getBuffer(fSt.status());
}

unsigned TXpb::length() {
  return fXpb->getBufferLength(fSt.status());
}

void AddNewTypeBindings(TXpb& dpb) {
  // isc_dpb_set_bind of Firebird 4; the 3.0 headers do not name it.
  constexpr unsigned char kDpbSetBind = 93;
  dpb.AddString(kDpbSetBind, "INT128 TO VARCHAR;DECFLOAT TO VARCHAR;TIME ZONE TO VARCHAR");
}

}  // namespace fbclient
