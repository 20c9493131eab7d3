/*
 * Connects the program to Firebird databases through the client library's object API. TFbDatabase
 * attaches using its list of parameter lines, TFbTransaction starts and ends transactions on that
 * attachment, and TFbCustomQuery and its subclasses parse, prepare, execute and fetch statements
 * inside a transaction. Each query and transaction joins its database's list when assigned, and
 * each query also joins its transaction's list. That way, ending a transaction closes its cursors,
 * and closing a database unprepares its queries and ends its transactions before it detaches. A
 * generation number, raised on each attach, lets a query tell that its prepared statement belongs
 * to an earlier attachment. Connected databases are also kept in a process-wide list under a
 * mutex, so they can be cancelled or abandoned from outside.
 */
#include "platform/FbAccess.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <locale.h>
#include <netdb.h>
#include <poll.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <mutex>
#include <optional>
#include <sstream>
#include <string_view>
#include <unordered_map>

#include "platform/FbAccessImpl.h"
#include "platform/FbAccessInterrupt.h"
#include "platform/FbCharsets.h"
#include "platform/FbClient.h"
#include "platform/FbMessage.h"
#include "platform/FbShutdown.h"
#include "platform/FbSqlParams.h"
#include "platform/FbValues.h"
#include "platform/FbWireTrace.h"
#include "platform/Posix.h"
#include "platform/StrUtils.h"
#include "platform/VirtualFiles.h"

using fbclient::kCsNone;
using fbclient::kCsOctets;
using fbclient::TClient;
using fbclient::TColumn;
using fbclient::TRef;
using fbclient::TStatus;
using Firebird::FbException;
using Firebird::IAttachment;
using Firebird::IBlob;
using Firebird::IMessageMetadata;
using Firebird::IResultSet;
using Firebird::IStatement;
using Firebird::IStatus;
using Firebird::ITransaction;
using Firebird::IXpbBuilder;

namespace {

using upz::Trim;

// An unset variable and one set to an empty text both give "", so callers treat the two alike.
std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

// --- connection parameter lines --------------------------------------------

// The canonical name of a parameter spelling, "" when unknown.
std::string CanonicalParam(const std::string& name) {
  // Spaces become underscores before matching, so " Role Name " becomes "role_name" and maps to
  // "sql_role_name", and "Character Set" maps to "lc_ctype".
  std::string n = upz::LowerCase(Trim(name));
  for (char& c : n)
    if (c == ' ') c = '_';
  if (n == "user_name" || n == "user") return "user_name";
  if (n == "password") return "password";
  if (n == "sql_role_name" || n == "role" || n == "sql_role" || n == "role_name")
    return "sql_role_name";
  if (n == "lc_ctype" || n == "character_set" || n == "charset" || n == "char_set" || n == "names")
    return "lc_ctype";
  if (n == "page_size") return "page_size";
  if (n == "set_db_charset" || n == "default_character_set") return "set_db_charset";
  if (n == "num_buffers") return "num_buffers";
  if (n == "cache_pages") return "cache_pages";
  if (n == "connect_timeout") return "connect_timeout";
  if (n == "force_write") return "force_write";
  if (n == "no_db_triggers") return "no_db_triggers";
  return "";
}

// One parsed parameter line. Attach dispatches on key, while name is kept for error texts and for
// matching a name that has no canonical key.
struct TParamLine {
  std::string key;    // canonical, or "" when unknown
  std::string name;   // as written
  std::string value;  // unquoted
};

// "name=value" or a CREATE DATABASE clause (USER 'x', PAGE_SIZE 8192,
// DEFAULT CHARACTER SET UTF8).
TParamLine ParseParamLine(const std::string& line) {
  TParamLine r;
  size_t eq = line.find('=');
  size_t quote = line.find('\'');
  // The '=' form is taken only when the '=' comes before any quote. So "USER 'a=b'" is read as the
  // USER clause with value a=b, not as a name "USER 'a". In this form the value is everything
  // after the first '=', untrimmed.
  if (eq != std::string::npos && (quote == std::string::npos || eq < quote)) {
    r.name = Trim(line.substr(0, eq));
    r.value = line.substr(eq + 1);
    r.key = CanonicalParam(r.name);
    return r;
  }
  std::string t = Trim(line);
  std::string u = upz::UpperCase(t);
  // These are the clause keywords that can open a line in the CREATE DATABASE style; each is
  // compared against the upper-cased, trimmed line.
  static const char* const kClauses[] = {
      "DEFAULT CHARACTER SET", "SET NAMES", "PAGE_SIZE", "PAGE SIZE", "PASSWORD", "USER", "ROLE"};
  for (const char* k : kClauses) {
    size_t kl = std::strlen(k);
    // The keyword must end the line or be followed by a space or a quote. So "USERS 'x'" matches
    // no clause, while "PASSWORD'x'" matches PASSWORD.
    if (u.compare(0, kl, k) == 0 && (u.size() == kl || u[kl] == ' ' || u[kl] == '\'')) {
      r.name = k;
      std::string v = Trim(t.substr(kl));
      // A value in single quotes loses its quotes, and each doubled quote inside collapses to one:
      // 'O''Brien' gives O'Brien. An unquoted value is kept as written.
      if (v.size() >= 2 && v.front() == '\'' && v.back() == '\'') {
        std::string raw = v.substr(1, v.size() - 2), out;
        for (size_t i = 0; i < raw.size(); ++i) {
          out += raw[i];
          if (raw[i] == '\'' && i + 1 < raw.size() && raw[i + 1] == '\'') ++i;
        }
        v = out;
      }
      r.value = v;
      // "SET NAMES" alone would canonicalise to "set_names", which is unknown, so it is renamed
      // "names" to reach lc_ctype. "DEFAULT CHARACTER SET" lowers to "default_character_set"
      // (set_db_charset), and "PAGE SIZE" lowers to "page_size".
      std::string key = k;
      if (key == "SET NAMES") key = "names";
      r.key = CanonicalParam(key);
      return r;
    }
  }
  // A line in neither form keeps an empty key, which Attach reports as an unknown connection
  // parameter.
  r.name = t;
  return r;
}

// The whole trimmed value must be a decimal int. "8192 " passes; "8k", "", "+5" and numbers beyond
// int's range throw, naming the parameter as written.
int ParseIntParam(const TParamLine& p, const std::string& what) {
  int v = 0;
  std::string s = Trim(p.value);
  auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || ptr != s.data() + s.size())
    throw EFbError(what + ": the connection parameter " + p.name + " needs a number");
  return v;
}

// --- info buffers ----------------------------------------------------------

std::int64_t LittleEndian(const unsigned char* p, unsigned len) {
  // Reads len bytes, least significant first, as Firebird's info answers store numbers. It
  // sign-extends from the top byte when len is below 8: bytes 0xFE 0xFF with len 2 give -2. Bytes
  // past the eighth are ignored, and len 0 gives 0.
  std::uint64_t v = 0;
  for (unsigned i = 0; i < len && i < 8; ++i) v |= static_cast<std::uint64_t>(p[i]) << (8 * i);
  if (len > 0 && len < 8 && (p[len - 1] & 0x80)) v |= ~std::uint64_t{0} << (8 * len);
  return static_cast<std::int64_t>(v);
}

// Calls fn(item, data, length) for every clump of an info answer.
template <class Fn>
void ForEachInfo(const std::vector<unsigned char>& buf, Fn fn) {
  // Each clump is an item byte, a two-byte length, then that many data bytes. The walk stops at
  // isc_info_end, at isc_info_truncated, or at a clump that would run past the buffer.
  size_t i = 0;
  while (i < buf.size() && buf[i] != isc_info_end && buf[i] != isc_info_truncated) {
    unsigned char item = buf[i];
    if (i + 3 > buf.size()) break;
    // The mask undoes LittleEndian's sign extension, so length bytes 0x00 0x80 give 32768, not
    // -32768.
    unsigned len = static_cast<unsigned>(LittleEndian(&buf[i + 1], 2)) & 0xFFFF;
    if (i + 3 + len > buf.size()) break;
    fn(item, &buf[i + 3], len);
    i += 3 + len;
  }
}

// Asks the attachment for the items, starting with 1024 bytes and quadrupling whenever the answer
// carries isc_info_truncated, for at most six tries (up to 1048576 bytes). After the last try the
// truncated answer is returned as is, and ForEachInfo stops at its truncation mark.
std::vector<unsigned char> AttachmentInfo(const TClient& c, IAttachment* att,
                                          const std::vector<unsigned char>& items) {
  TStatus st(c);
  std::vector<unsigned char> buf(1024);
  for (int tries = 0; tries < 6; ++tries) {
    att->getInfo(st.status(), static_cast<unsigned>(items.size()), items.data(),
                 static_cast<unsigned>(buf.size()), buf.data());
    bool truncated = false;
    size_t i = 0;
    while (i < buf.size() && buf[i] != isc_info_end) {
      if (buf[i] == isc_info_truncated) {
        truncated = true;
        break;
      }
      if (i + 3 > buf.size()) break;
      i += 3 + (static_cast<unsigned>(LittleEndian(&buf[i + 1], 2)) & 0xFFFF);
    }
    if (!truncated) return buf;
    buf.resize(buf.size() * 4);
  }
  return buf;
}

// "TFbDatabase(Main)" for a named component, or just the class name when it has no name; used to
// open error texts.
std::string Describe(const TComponent& c) {
  return c.Name().empty() ? c.ClassName() : c.ClassName() + "(" + c.Name() + ")";
}

// The name with its control characters written as \xNN, for error texts.
std::string Printable(const std::string& name) {
  // A tab becomes \x09 and DEL becomes \x7F. Bytes of 0x80 and above, such as UTF-8 letters, are
  // kept as they are.
  std::string r;
  for (char ch : name) {
    const auto b = static_cast<unsigned char>(ch);
    if (b < 0x20 || b == 0x7F) {
      char code[8];
      std::snprintf(code, sizeof code, "\\x%02X", b);
      r += code;
    } else {
      r += ch;
    }
  }
  return r;
}

// The host and port (number or service name) of a server's database name;
// false when the name gives none that can be looked up here.
bool ServerAddress(const std::string& name, std::string& host, std::string& port) {
  // The port starts at 3050, Firebird's usual one, and stays so when the name gives none.
  port = "3050";
  std::string l = upz::LowerCase(name);
  for (const char* u : {"inet://", "inet4://", "inet6://"}) {
    if (l.rfind(u, 0) != 0) continue;
    std::string rest = name.substr(std::strlen(u));
    size_t slash = rest.find('/');
    if (slash == std::string::npos) return false;
    host = rest.substr(0, slash);
    size_t colon = host.rfind(':');
    // A host holding ']' (a bracketed IPv6 literal such as [::1]) is not split at a colon. The
    // brackets are then stripped so getaddrinfo gets "::1".
    if (colon != std::string::npos && host.find(']') == std::string::npos) {
      port = host.substr(colon + 1);
      host = host.substr(0, colon);
    }
    if (host.size() > 2 && host.front() == '[' && host.back() == ']')
      host = host.substr(1, host.size() - 2);
    return !host.empty() && !port.empty();
  }
  // The classic form host[/port]:path, e.g. "server/3051:/db/x.fdb", gives host "server" and port
  // "3051"; "server:/db" keeps port 3050. A bracketed host in this form gives false, so no probe
  // is made for it.
  if (!FbIsRemoteName(name)) return false;
  host = name.substr(0, name.find(':'));
  size_t slash = host.find('/');
  if (slash != std::string::npos) {
    port = host.substr(slash + 1);
    host = host.substr(0, slash);
  }
  host = Trim(host);
  port = Trim(port);
  return !host.empty() && !port.empty() && host.find('[') == std::string::npos;
}

// Answered means some address accepted a TCP connection. Refused means the name lookup failed or
// each address failed without the deadline passing. Silent means the deadline passed while
// waiting.
enum class TProbe { Answered, Refused, Silent };

// Opens (and closes) a network connection to the server within the timeout.
TProbe ProbeAddress(const std::string& host, const std::string& port, int seconds) {
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_ADDRCONFIG;
  addrinfo* list = nullptr;
  if (::getaddrinfo(host.c_str(), port.c_str(), &hints, &list) != 0 || !list)
    return TProbe::Refused;  // Firebird's client names what is wrong with the name
  // One deadline covers all addresses of the name, so two silent addresses do not double the wait.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  TProbe result = TProbe::Refused;
  for (addrinfo* a = list; a && result != TProbe::Answered; a = a->ai_next) {
    const int fd =
        ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
    if (fd < 0) continue;
    int rc = ::connect(fd, a->ai_addr, a->ai_addrlen);
    if (rc == 0) {
      result = TProbe::Answered;
    } else if (errno == EINPROGRESS) {
      for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
        if (left <= 0) {
          result = TProbe::Silent;
          break;
        }
        pollfd p{fd, POLLOUT, 0};
        // Polls in slices of at most 200 ms, so FbCheckInterrupt runs between them while a silent
        // server is awaited.
        rc = ::poll(&p, 1, static_cast<int>(std::min<long long>(left, 200)));
        if (rc > 0) {
          int err = 0;
          socklen_t len = sizeof err;
          ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len);
          if (err == 0) result = TProbe::Answered;
          break;
        }
        // An interrupted poll (EINTR) waits again. Any other poll error gives up on this address.
        if (rc < 0 && errno != EINTR) break;
        FbCheckInterrupt();
      }
    }
    ::close(fd);
    // Once a wait has used up the deadline, the remaining addresses are not tried.
    if (result == TProbe::Silent) break;  // the time is used up
  }
  ::freeaddrinfo(list);
  return result;
}

// Firebird's lock folder for the embedded engine of this process.
std::string LockFolder() {
  // FIREBIRD_LOCK, when set and non-empty, overrides /tmp/firebird.
  const std::string env = Env("FIREBIRD_LOCK");
  return env.empty() ? "/tmp/firebird" : env;
}

// What this user misses to use the embedded engine's lock folder, with how to
// grant it; "" when nothing is missing that can be seen from here.
std::string LockFolderProblem() {
  // Root passes every permission check, so nothing is reported for it.
  if (::geteuid() == 0) return "";
  const std::string folder = LockFolder();
  struct stat sb {};
  // A folder that does not exist gives "", as there is no folder whose rights could be reported.
  if (::stat(folder.c_str(), &sb) != 0) return "";
  // Even with full access to the folder, one entry that this user may not read and write (EACCES)
  // marks it blocked. Names starting with '.' are skipped.
  if (::access(folder.c_str(), R_OK | W_OK | X_OK) == 0) {
    // The folder itself is open to us; a lock file inside may still not be.
    bool blocked = false;
    if (DIR* d = ::opendir(folder.c_str())) {
      while (dirent* e = ::readdir(d)) {
        if (e->d_name[0] == '.') continue;
        const std::string f = folder + "/" + e->d_name;
        if (::access(f.c_str(), R_OK | W_OK) != 0 && errno == EACCES) blocked = true;
      }
      ::closedir(d);
    }
    if (!blocked) return "";
  }
  // User, owner and group are named from the system databases when possible, and otherwise by
  // their numeric ids.
  std::string user = std::to_string(::geteuid());
  if (const passwd* pw = ::getpwuid(::geteuid())) user = pw->pw_name;
  std::string owner = std::to_string(sb.st_uid), groupName = std::to_string(sb.st_gid);
  if (const passwd* pw = ::getpwuid(sb.st_uid)) owner = pw->pw_name;
  if (const struct group* gr = ::getgrgid(sb.st_gid)) groupName = gr->gr_name;
  char mode[8];
  // The permission bits as four octal digits, setuid/setgid/sticky included, e.g. "2770".
  std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(sb.st_mode & 07777));
  return "The embedded Firebird engine keeps its locks in the folder " + folder + " (owner " +
         owner + ":" + groupName + ", mode " + mode + "), which user \"" + user +
         "\" may not use. Grant it by membership of the group \"" + groupName +
         "\": as root run \"adduser " + user + " " + groupName +
         "\", then log in again. (The folder is shared with the Firebird server and every "
         "other program that opens the database: a folder of one's own would let two engines "
         "write the same database file without seeing each other's locks.)";
}

// The on-disk structure version of a local database file, read from its
// header page ("13.1"); "" when the file cannot be read as one.
std::string OdsOfFile(const std::string& path) {
  // Reads the first 66 bytes of the file; a shorter file, or a first byte other than 1, gives "".
  std::ifstream f(path, std::ios::binary);
  unsigned char h[66] = {};
  if (!f.read(reinterpret_cast<char*>(h), sizeof h) || h[0] != 1) return "";  // 1: header page
  // The two numbers are little-endian 16-bit values. Bytes 0x0D 0x80 at 18..19 and 0x01 0x00 at
  // 64..65 give major 13 (high bit cleared) and minor 1, so the result is "13.1".
  const unsigned major = (h[18] | h[19] << 8) & 0x7fffu;  // high bit: a Firebird ODS
  const unsigned minor = h[64] | h[65] << 8;
  return std::to_string(major) + "." + std::to_string(minor);
}

// The Firebird release that writes an on-disk structure, "" when unknown.
std::string FirebirdOfOds(const std::string& ods) {
  // Only the structures listed here map to a release; any other, including "", gives "" and the
  // hint speaks of "that version".
  if (ods == "13.1") return "5.0";
  if (ods == "13.0") return "4.0";
  if (ods.starts_with("12.")) return "3.0";
  if (ods == "11.2") return "2.5";
  return "";
}

// What to do with a local file that the loaded engine cannot open because a
// later Firebird made it.
std::string WrongOdsHint(const std::string& path, unsigned clientVersion) {
  // clientVersion holds the major release in its high byte and the minor in its low byte: 0x0300
  // is printed as "3.0".
  const std::string ods = OdsOfFile(path);
  const std::string release = FirebirdOfOds(ods);
  std::string r = "The database file " + path;
  r += ods.empty() ? " is of an on-disk structure" : " has on-disk structure (ODS) " + ods;
  if (!release.empty()) r += ", written by Firebird " + release;
  r += "; the Firebird " + std::to_string(clientVersion >> 8) + "." +
       std::to_string(clientVersion & 0xffu) + " engine of this program cannot open it.";
  r += " Open it through the server that runs it, as host:path (e.g. localhost:" + path +
       "), or run this program with the client library of Firebird " +
       (release.empty() ? std::string("of that version") : release) +
       ": FIREBIRD=<its root> LD_LIBRARY_PATH=<its root>/lib.";
  return r;
}

// The engine plugin of the loaded client library: Engine12 for Firebird 3,
// Engine13 for 4.0 and 5.0.
std::string EngineProvider(unsigned clientVersion) {
  // Every client below major version 4 gets Engine12.
  return (clientVersion >> 8) >= 4 ? "Engine13" : "Engine12";
}

}  // namespace

// Searches every code of the failed status vector, not only the first, so a condition reported as
// a secondary code is found too.
bool EFbError::HasGdsCode(std::intptr_t code) const {
  for (std::intptr_t c : fCodes)
    if (c == code) return true;
  return false;
}

// The URL prefixes mark a remote name whatever follows them.
bool FbIsRemoteName(const std::string& name) {
  static const char* const kUrls[] = {"inet://", "inet4://", "inet6://", "wnet://", "xnet://"};
  std::string l = upz::LowerCase(name);
  for (const char* u : kUrls)
    if (l.rfind(u, 0) == 0) return true;
  size_t colon = name.find(':');
  // A colon at index 0 or 1 is no host separator: "C:\db.fdb" is a drive letter.
  if (colon == std::string::npos || colon <= 1) return false;  // no host, or a drive letter
  std::string host = name.substr(0, colon);
  // A local path with a colon further on ("/data/a:b.fdb", "./x:y").
  return host.find('/') != 0 && host.find('\\') == std::string::npos && host.front() != '.';
}

namespace fbclient {

namespace {

// Both globals are read and changed only under gAttachmentsLock. A database is added at the end of
// a successful Attach and removed at the start of Abandon and EndConnection.
std::mutex gAttachmentsLock;
std::vector<TFbDatabase*> gAttachments;  // every connected database

}  // namespace

// Holds the lock across the cancel calls, so no database can unregister and detach while it is
// being cancelled. fb_cancel_raise stops the request running on each attachment.
void CancelRunningStatements() noexcept {
  std::lock_guard lock(gAttachmentsLock);
  for (TFbDatabase* db : gAttachments) {
    auto& d = db->impl();
    if (!d.client || !d.att) continue;
    try {
      TStatus st(*d.client);
      d.att->cancelOperation(st.status(), fb_cancel_raise);
    } catch (const FbException&) {
      // Nothing runs there, or the connection is gone: nothing to cancel.
    }
  }
}

// The list is copied and the lock released before Abandon runs. Abandon calls Unregister, which
// takes the same non-recursive mutex and would deadlock under it.
void AbandonAttachments() noexcept {
  std::vector<TFbDatabase*> open;
  {
    std::lock_guard lock(gAttachmentsLock);
    open = gAttachments;
  }
  for (TFbDatabase* db : open) db->Abandon();
}

}  // namespace fbclient

namespace {

void Register(TFbDatabase* db) {
  std::lock_guard lock(fbclient::gAttachmentsLock);
  fbclient::gAttachments.push_back(db);
}

void Unregister(TFbDatabase* db) {
  std::lock_guard lock(fbclient::gAttachmentsLock);
  std::erase(fbclient::gAttachments, db);
}

}  // namespace

// ===========================================================================
// TFbParam

void TFbParam::LoadFromFile(const std::string& fileName) {
  // Binary mode keeps the bytes unchanged. A file that cannot be opened, or a read that fails
  // midway (bad), throws with the parameter's name.
  std::ifstream f(fileName, std::ios::binary);
  if (!f) throw EFbError("Cannot read the file \"" + fileName + "\" for the parameter " + fName);
  std::string data((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  if (f.bad())
    throw EFbError("Cannot read the file \"" + fileName + "\" for the parameter " + fName);
  SetAsBytes(data);
}

// Copies the value and its kind but not fName, so the parameter keeps its own name.
void TFbParam::AssignValue(const TFbParam& o) {
  fKind = o.fKind;
  fText = o.fText;
  fInt = o.fInt;
  fFloat = o.fFloat;
}

// ===========================================================================
// TFbDatabase

TFbDatabase::TFbDatabase(TComponent* AOwner)
    : TComponent(AOwner), fImpl(std::make_unique<Impl>()) {}

// Close ends the transactions and detaches.
TFbDatabase::~TFbDatabase() {
  try {
    Close();
  } catch (...) {
    // A destructor has nobody to tell; the attachment is released all the same.
  }
  // Transactions and queries that outlive the database have their back-pointers cleared, so they
  // no longer reach it.
  for (TFbTransaction* t : fTransactions) t->fDatabase = nullptr;
  for (TFbCustomQuery* q : fQueries) q->fDatabase = nullptr;
}

void TFbDatabase::SetDBName(const std::string& v) {
  fDBName = v;
}

// A known parameter matches any spelling of it: DBParam("user") finds "USER 'SYSDBA'" as well as
// "user_name=x". An unknown one compares names case-insensitively. The first matching line wins,
// and "" can mean absent as well as empty.
std::string TFbDatabase::DBParam(const std::string& name) const {
  std::string key = CanonicalParam(name);
  for (const auto& line : fDBParams) {
    TParamLine p = ParseParamLine(line);
    if (key.empty() ? upz::LowerCase(p.name) == upz::LowerCase(Trim(name)) : p.key == key)
      return p.value;
  }
  return "";
}

// The first matching line becomes name=value, and later duplicates are deleted. An empty value
// removes every match, and a value with no match is added at the end. With lines "user=a" and
// "USER 'b'", SetDBParam("user_name","c") leaves only "user_name=c".
void TFbDatabase::SetDBParam(const std::string& name, const std::string& value) {
  std::string key = CanonicalParam(name);
  bool placed = false;
  // i advances only past a kept line, because Delete shifts the following lines down.
  for (int i = 0; i < fDBParams.Count();) {
    TParamLine p = ParseParamLine(fDBParams[i]);
    bool same = key.empty() ? upz::LowerCase(p.name) == upz::LowerCase(Trim(name)) : p.key == key;
    if (same && !placed && !value.empty()) {
      fDBParams[i] = name + "=" + value;
      placed = true;
      ++i;
    } else if (same) {
      fDBParams.Delete(i);
    } else {
      ++i;
    }
  }
  if (!placed && !value.empty()) fDBParams.Add(name + "=" + value);
}

// Connected means an attachment is held.
bool TFbDatabase::Connected() const {
  return static_cast<bool>(fImpl->att);
}

void TFbDatabase::SetConnected(bool v) {
  v ? Open() : Close();
}

void TFbDatabase::Open() {
  if (!Connected()) Attach(false);
}

void TFbDatabase::Close() {
  if (Connected()) EndConnection(false);
}

// Any current attachment is closed first, so the component ends up attached to the new database.
void TFbDatabase::CreateDatabase() {
  Close();
  Attach(true);
}

void TFbDatabase::DropDatabase() {
  if (!Connected())
    throw EFbError(Describe(*this) + ": cannot drop a database that is not connected");
  // Ends the transactions like Close does, then drops the database instead of detaching.
  EndConnection(true);
}

void TFbDatabase::SetConnectTimeout(int seconds) {
  // A new timeout forgets the remembered silent server, so the next attach probes it again.
  fConnectTimeout = seconds;
  fUnansweredName.clear();
}

void TFbDatabase::ProbeServer(const std::string& context, int timeout) {
  std::string host, port;
  // A non-positive timeout, or a name whose host and port cannot be worked out, skips the probe
  // and leaves the connecting to the client library.
  if (timeout <= 0 || !ServerAddress(fDBName, host, port)) return;
  // A server that already stayed silent for this same name fails at once with the remembered text,
  // so repeated attaches in one run do not each wait out the timeout.
  if (fUnansweredName == fDBName) throw EFbError(fUnansweredError);
  // When the server answered or refused, the client library tries the connection itself and
  // reports any error in its own words.
  if (ProbeAddress(host, port, timeout) != TProbe::Silent) return;
  fUnansweredName = fDBName;
  fUnansweredError = context + ":\nthe server " + host + " (port " + port +
                     ") did not answer the connection within " + std::to_string(timeout) +
                     " seconds, the connection timeout: the computer is off or unreachable, or "
                     "a firewall drops the connection (not tried again in this run)";
  throw EFbError(fUnansweredError);
}

void TFbDatabase::Attach(bool create) {
  FbCheckInterrupt();
  if (fDBName.empty()) throw EFbError(Describe(*this) + ": no database name is set");
  // A control character in the name is refused before the client library sees it, and the name is
  // shown with Printable.
  if (const std::string bad = upz::DescribeControlChar(fDBName); !bad.empty())
    throw EFbError(
        std::string(create ? "Cannot create database \"" : "Cannot attach to database \"") +
        Printable(fDBName) + "\": the name holds " + bad + ", which no file or server name has");
  TClient& c = TClient::Get(fLibraryName);
  const bool remote = FbIsRemoteName(fDBName);
  // A local name may stand for an in-process virtual file.
  const std::string path = remote ? fDBName : ResolveVirtualFile(fDBName);

  std::string user, password, role, charset;
  // forceWrite starts at -1 for "not given", so 0 (off) can still be asked for. The timeout starts
  // from fConnectTimeout, and a connect_timeout line overrides it.
  int timeout = fConnectTimeout, buffers = 0, cachePages = 0, pageSize = 0, forceWrite = -1;
  bool noDbTriggers = false;
  std::string dbCharset;
  const std::string what = Describe(*this);
  // Blank lines are skipped. A later line with the same key overrides an earlier one, and a line
  // of any other key, or of none, throws.
  for (const auto& line : fDBParams) {
    if (Trim(line).empty()) continue;
    TParamLine p = ParseParamLine(line);
    if (p.key == "user_name")
      user = p.value;
    else if (p.key == "password")
      password = p.value;
    else if (p.key == "sql_role_name")
      role = p.value;
    else if (p.key == "lc_ctype")
      charset = Trim(p.value);
    else if (p.key == "num_buffers")
      buffers = ParseIntParam(p, what);
    else if (p.key == "cache_pages")
      cachePages = ParseIntParam(p, what);
    else if (p.key == "connect_timeout")
      timeout = ParseIntParam(p, what);
    else if (p.key == "page_size")
      pageSize = ParseIntParam(p, what);
    else if (p.key == "force_write")
      forceWrite = ParseIntParam(p, what);
    else if (p.key == "set_db_charset")
      dbCharset = Trim(p.value);
    else if (p.key == "no_db_triggers")
      noDbTriggers = ParseIntParam(p, what) != 0;
    else
      throw EFbError(what + ": unknown connection parameter \"" + p.name + "\"");
  }
  // With fCatalogueReads set, a plain attach that asks for UTF8 uses UNICODE_FSS instead; creating
  // a database keeps UTF8. The chosen name also becomes fConnectionCharSet below.
  if (fCatalogueReads && !create && upz::SameText(charset, "UTF8")) charset = "UNICODE_FSS";
  // ISC_USER and ISC_PASSWORD, when set and non-empty, override the user and password lines.
  if (!Env("ISC_USER").empty()) user = Env("ISC_USER");
  if (!Env("ISC_PASSWORD").empty()) password = Env("ISC_PASSWORD");

  std::string context =
      std::string(create ? "Cannot create database \"" : "Cannot attach to database \"") + fDBName +
      "\"" + (user.empty() ? "" : " as user \"" + user + "\"");
  // The probe runs only for remote names, before the client library's own attempt.
  if (remote) ProbeServer(context, timeout);
  TRef<IAttachment> att;
  // Database and DDL triggers are skipped where the server lets this user
  // (SYSDBA, the owner) ask for it; anyone else attaches with them.
  bool skipTriggers = noDbTriggers && !create;
// Each retry builds the parameter block afresh from the current flags.
retry:
  try {
    fbclient::TXpb dpb(c, IXpbBuilder::DPB);
    // The name is UTF-8 whatever the locale: letters such as those of
    // "Kế toán" must reach the file system (or the server) unchanged.
    dpb.AddTag(isc_dpb_utf8_filename);
    if (!user.empty()) dpb.AddString(isc_dpb_user_name, user);
    if (!password.empty()) dpb.AddString(isc_dpb_password, password);
    if (!role.empty()) dpb.AddString(isc_dpb_sql_role_name, role);
    if (!charset.empty()) dpb.AddString(isc_dpb_lc_ctype, charset);
    if (buffers > 0) dpb.AddInt(isc_dpb_num_buffers, buffers);
    if (timeout > 0) dpb.AddInt(isc_dpb_connect_timeout, timeout);
    // The SQL dialect is always sent, whatever the parameter lines say.
    dpb.AddInt(isc_dpb_sql_dialect, fSQLDialect);
    if (skipTriggers) dpb.AddInt(isc_dpb_no_db_triggers, 1);
    fbclient::AddNewTypeBindings(dpb);
    // The in-process engine sizes a database's page cache at its first
    // attachment from its configuration (num_buffers does not change it); a
    // server's cache is the server's, and is left alone.
    if (!remote)
      dpb.AddString(isc_dpb_config,
                    "Providers=" + EngineProvider(c.util()->getClientVersion()) +
                        (cachePages > 0 ? "\nDefaultDbCachePages=" + std::to_string(cachePages)
                                        : std::string()));
    // The engine of a local database runs in this process: a LINGER would
    // keep the file open, and locked against every other program (isql-fb,
    // gbak, the application), until the process ends. Ours closes it when
    // our last attachment ends; the database's setting is left as it is.
    if (!remote && !create) dpb.AddTag(isc_dpb_nolinger);
    // Page size, database character set and forced writes are sent only when creating; on an
    // attach these lines are read but have no effect.
    if (create) {
      if (pageSize > 0) dpb.AddInt(isc_dpb_page_size, pageSize);
      if (!dbCharset.empty()) dpb.AddString(isc_dpb_set_db_charset, dbCharset);
      if (forceWrite >= 0) dpb.AddInt(isc_dpb_force_write, forceWrite);
    }
    TStatus st(c);
    // Firebird's client turns a file name into the system's character set as
    // the locale of the calling thread names it (the C locale of a program
    // that never set one knows no letter beyond ASCII): the name is UTF-8, so
    // the thread speaks UTF-8 while it attaches.
    const TUtf8Locale utf8;
    if (fbclient::WireTraceOn()) fbclient::WireTraceMark("(attach " + fDBName + ")");
    IAttachment* a =
        create
            ? c.provider()->createDatabase(st.status(), path.c_str(), dpb.length(), dpb.buffer())
            : c.provider()->attachDatabase(st.status(), path.c_str(), dpb.length(), dpb.buffer());
    // The attachment is held in the local att until all info reads succeed, and only then moved
    // into the component.
    att.reset(a);
  } catch (const FbException& e) {
    EFbError error = c.Error(context, e);
    // A user who may not skip database triggers gets isc_adm_task_denied; the attach is tried once
    // more without isc_dpb_no_db_triggers.
    if (skipTriggers && error.HasGdsCode(isc_adm_task_denied)) {
      skipTriggers = false;
      goto retry;
    }
    // Our own database held in single-user shutdown, its one place taken
    // for a moment by another login that may attach then.
    if (error.HasGdsCode(isc_shutdown) && FbWaitForHeldDatabase(fDBName)) goto retry;
    // For a local file of a later on-disk structure, the hint is appended while the original GDS
    // and SQL codes are kept for callers that test them.
    if (!remote && error.HasGdsCode(isc_wrong_ods))
      throw EFbError(
          std::string(error.what()) + "\n" + WrongOdsHint(path, c.util()->getClientVersion()),
          error.GdsCode(), error.SqlCode(), error.GdsCodes());
    // Any other local failure gets the lock-folder explanation appended when one is found.
    if (!remote) {
      if (const std::string lock = LockFolderProblem(); !lock.empty())
        throw EFbError(std::string(error.what()) + "\n" + lock, error.GdsCode(), error.SqlCode(),
                       error.GdsCodes());
    }
    throw error;
  }

  // Defaults if the server leaves an item out of its answer: charset id kCsNone and ODS 0.
  unsigned csId = kCsNone;
  int ods = 0;
  try {
    std::vector<unsigned char> info =
        AttachmentInfo(c, att.get(), {frb_info_att_charset, isc_info_ods_version, isc_info_end});
    ForEachInfo(info, [&](unsigned char item, const unsigned char* d, unsigned len) {
      if (item == frb_info_att_charset) csId = static_cast<unsigned>(LittleEndian(d, len));
      if (item == isc_info_ods_version) ods = static_cast<int>(LittleEndian(d, len));
    });
  } catch (const FbException& e) {
    throw c.Error(context, e);
  }

  // The component's state is set only after every step succeeded, so a failed attach leaves it
  // unconnected.
  fImpl->client = &c;
  fImpl->att = std::move(att);
  // NONE when no lc_ctype was given; otherwise the name upper-cased, "utf8" giving "UTF8".
  fConnectionCharSet = charset.empty() ? "NONE" : upz::UpperCase(charset);
  fImpl->codec = std::make_unique<fbclient::TTextCodec>(fConnectionCharSet);
  fImpl->charSetId = csId;
  fImpl->mbpc = fbclient::TTextCodec::MaxBytesPerChar(fConnectionCharSet);
  fImpl->odsMajor = ods;
  // Raising the generation makes Prepared and Unprepare treat statements prepared on an earlier
  // attachment as dead.
  ++fImpl->generation;
  Register(this);
}

// Like EndConnection, but it never throws: each transaction is rolled back, and each failure is
// swallowed.
void TFbDatabase::Abandon() noexcept {
  if (!Connected()) return;
  Unregister(this);
  TClient& c = *fImpl->client;
  try {
    TStatus st(c);
    // A cancel asked for a moment ago must not stop the roll-back.
    fImpl->att->cancelOperation(st.status(), fb_cancel_disable);
  } catch (const FbException&) {
  }
  // Statements and cursors are freed while the attachment still lives.
  for (TFbCustomQuery* q : fQueries) {
    q->Unprepare();
    q->Deactivated();
  }
  for (TFbTransaction* t : fTransactions) {
    try {
      t->EndTransaction(false);
    } catch (...) {
      // A rollback that failed drops our handle to the transaction, so it is no longer Active.
      t->fImpl->tra.reset();
    }
  }
  try {
    TStatus st(c);
    fImpl->att->detach(st.status());
    // forget, not reset: in Firebird's API a successful detach already ends the attachment
    // interface. On failure, reset gives up our side of it.
    fImpl->att.forget();
  } catch (const FbException&) {
    fImpl->att.reset();
  }
  fImpl->codec.reset();
  fConnectionCharSet.clear();
}

// Order matters: queries are unprepared while the attachment still lives, transactions are ended
// by their EndAction, and only then is the database detached or dropped.
void TFbDatabase::EndConnection(bool dropDatabase) {
  // Stopped: roll back rather than commit.
  FbCheckInterrupt();
  Unregister(this);
  TClient& c = *fImpl->client;
  for (TFbCustomQuery* q : fQueries) {
    q->Unprepare();
    q->Deactivated();
  }
  // Only the first transaction failure is kept. The rest are still ended, and that failure is
  // rethrown after the detach, so a failed commit does not leave the attachment open.
  std::optional<EFbError> failure;
  for (TFbTransaction* t : fTransactions) {
    if (!t->Active()) continue;
    try {
      t->EndTransaction(t->EndAction() == TFbEndAction::Commit);
    } catch (const EFbError& e) {
      if (!failure) failure = e;
      // A transaction whose commit failed is rolled back. If that fails too, its handle is
      // dropped.
      try {
        t->EndTransaction(false);
      } catch (const EFbError&) {
        t->fImpl->tra.reset();
      }
    }
  }
  try {
    TStatus st(c);
    fbclient::WireTraceMark("(detach)");
    if (dropDatabase) {
      fImpl->att->dropDatabase(st.status());
    } else {
      fImpl->att->detach(st.status());
    }
    fImpl->att.forget();
  } catch (const FbException& e) {
    // A failed drop is reported to the caller. A failed detach is not, since the connection is
    // gone.
    if (dropDatabase) throw c.Error("Cannot drop database \"" + fDBName + "\"", e);
    // The connection is gone (lost, shut down): nothing is left to release
    // but our side of it.
    fImpl->att.reset();
  }
  fImpl->codec.reset();
  fConnectionCharSet.clear();
  if (failure) throw *failure;
}

namespace {

// The database facts that the server answers with one number each.
struct TNumberFact {
  // A pointer to member, so one loop fills whichever field of TFbDatabaseFacts an item stands for.
  unsigned char item;
  std::int32_t TFbDatabaseFacts::*field;
};
// Eight facts that the server answers as one little-endian integer each, read by the generic
// branch of DatabaseFacts.
constexpr TNumberFact kNumberFacts[] = {
    {isc_info_ods_version, &TFbDatabaseFacts::ODSMajorVersion},
    {isc_info_ods_minor_version, &TFbDatabaseFacts::ODSMinorVersion},
    {isc_info_page_size, &TFbDatabaseFacts::PageSize},
    {isc_info_forced_writes, &TFbDatabaseFacts::ForcedWrites},
    {isc_info_sweep_interval, &TFbDatabaseFacts::SweepInterval},
    {isc_info_db_read_only, &TFbDatabaseFacts::ReadOnly},
    {isc_info_num_buffers, &TFbDatabaseFacts::NumBuffers},
    {isc_info_db_sql_dialect, &TFbDatabaseFacts::DBSQLDialect},
};

}  // namespace

TFbDatabaseFacts TFbDatabase::DatabaseFacts() {
  if (!Connected()) throw EFbError(Describe(*this) + ": the database is not connected");
  TFbDatabaseFacts f;
  // The request lists the two structured items, then every number item, then isc_info_end.
  std::vector<unsigned char> items = {isc_info_firebird_version, isc_info_implementation};
  for (const TNumberFact& n : kNumberFacts) items.push_back(n.item);
  items.push_back(isc_info_end);
  std::vector<unsigned char> info;
  try {
    info = AttachmentInfo(*fImpl->client, fImpl->att.get(), items);
  } catch (const FbException& e) {
    throw fImpl->client->Error("Cannot read the facts of database \"" + fDBName + "\"", e);
  }
  ForEachInfo(info, [&](unsigned char item, const unsigned char* d, unsigned len) {
    if (item == isc_info_firebird_version) {
      // A count, then length-prefixed texts: the server's first.
      if (len >= 2 && d[0] >= 1 && 2u + d[1] <= len)
        f.ServerVersion.assign(reinterpret_cast<const char*>(d + 2), d[1]);
    } else if (item == isc_info_implementation) {
      // A count, then pairs of implementation number and class.
      if (len >= 3) {
        // Only the first implementation pair is taken.
        f.DBImplementationNo = d[1];
        f.DBImplementationClass = d[2];
      }
    } else {
      // Items the server did not answer leave their field at the value TFbDatabaseFacts starts
      // with.
      for (const TNumberFact& n : kNumberFacts)
        if (n.item == item) f.*n.field = static_cast<std::int32_t>(LittleEndian(d, len));
    }
  });
  return f;
}

int TFbDatabase::DataSetCount() const {
  // Counts only the queries that are TFbDataSet objects, in the order they joined the database.
  return static_cast<int>(std::count_if(fQueries.begin(), fQueries.end(), [](TFbCustomQuery* q) {
    return dynamic_cast<TFbDataSet*>(q) != nullptr;
  }));
}

TFbDataSet* TFbDatabase::DataSets(int i) const {
  // Returns the i-th dataset in that order. A negative or too large i never reaches zero and
  // throws.
  int k = i;
  for (TFbCustomQuery* q : fQueries)
    if (auto* d = dynamic_cast<TFbDataSet*>(q))
      if (k-- == 0) return d;
  throw EFbError(Describe(*this) + ": no dataset " + std::to_string(i));
}

// ===========================================================================
// TFbTransaction

TFbTransaction::TFbTransaction(TComponent* AOwner)
    : TComponent(AOwner), fImpl(std::make_unique<Impl>()) {}

// An active transaction is ended by its EndAction. If that fails it is rolled back, and if that
// fails too its handle is dropped, so the destructor never throws.
TFbTransaction::~TFbTransaction() {
  if (Active()) {
    try {
      EndTransaction(fEndAction == TFbEndAction::Commit);
    } catch (...) {
      try {
        EndTransaction(false);
      } catch (...) {
        fImpl->tra.reset();
      }
    }
  }
  for (TFbCustomQuery* q : fQueries) q->fTransaction = nullptr;
  // The transaction leaves its database's list, so EndConnection no longer reaches it.
  if (fDatabase) std::erase(fDatabase->fTransactions, this);
}

void TFbTransaction::SetDefaultDatabase(TFbDatabase* db) {
  if (db == fDatabase) return;
  // The handle belongs to the old attachment, so an active transaction is ended (by EndAction)
  // before it moves to the new database.
  if (Active()) EndTransaction(fEndAction == TFbEndAction::Commit);
  if (fDatabase) std::erase(fDatabase->fTransactions, this);
  fDatabase = db;
  if (fDatabase) fDatabase->fTransactions.push_back(this);
}

bool TFbTransaction::Active() const {
  return static_cast<bool>(fImpl->tra);
}

void TFbTransaction::SetActive(bool v) {
  if (v == Active()) return;
  // Ending through SetActive(false) commits or rolls back as fEndAction says.
  if (v)
    StartTransaction();
  else
    EndTransaction(fEndAction == TFbEndAction::Commit);
}

void TFbTransaction::StartTransaction() {
  FbCheckInterrupt();
  const std::string what = Describe(*this);
  if (Active()) throw EFbError(what + ": the transaction is already active");
  if (!fDatabase) throw EFbError(what + ": no database is assigned");
  if (!fDatabase->Connected())
    throw EFbError(what + ": database \"" + fDatabase->DBName() + "\" is not connected");
  TClient& c = *fDatabase->fImpl->client;
  struct Word {
    const char* name;
    unsigned char tag;
  };
  // The recognised transaction words, each sent as its single TPB tag.
  static const Word words[] = {
      {"concurrency", isc_tpb_concurrency},
      {"consistency", isc_tpb_consistency},
      {"read_committed", isc_tpb_read_committed},
      {"rec_version", isc_tpb_rec_version},
      {"no_rec_version", isc_tpb_no_rec_version},
      {"wait", isc_tpb_wait},
      {"nowait", isc_tpb_nowait},
      {"read", isc_tpb_read},
      {"write", isc_tpb_write},
      {"autocommit", isc_tpb_autocommit},
      {"no_auto_undo", isc_tpb_no_auto_undo},
      {"ignore_limbo", isc_tpb_ignore_limbo},
  };
  try {
    fbclient::TXpb tpb(c, IXpbBuilder::TPB);
    bool any = false;
    for (const auto& raw : fTRParams) {
      // Lines are trimmed and lower-cased, and an optional isc_tpb_ prefix is dropped, so
      // "isc_tpb_NOWAIT" and "nowait" are the same. Blank lines are skipped.
      std::string line = upz::LowerCase(Trim(raw));
      if (line.rfind("isc_tpb_", 0) == 0) line = line.substr(8);
      if (line.empty()) continue;
      any = true;
      // lock_timeout needs the form lock_timeout=N. "lock_timeout 5" has no '=' and throws.
      if (line.rfind("lock_timeout", 0) == 0) {
        size_t eq = line.find('=');
        int secs = 0;
        std::string v = eq == std::string::npos ? "" : Trim(line.substr(eq + 1));
        auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), secs);
        if (v.empty() || ec != std::errc() || p != v.data() + v.size())
          throw EFbError(
              what + ": the transaction parameter lock_timeout needs a number (lock_timeout=N)");
        tpb.AddInt(isc_tpb_lock_timeout, secs);
        continue;
      }
      auto w = std::find_if(std::begin(words), std::end(words),
                            [&](const Word& x) { return line == x.name; });
      if (w == std::end(words))
        throw EFbError(what + ": unknown transaction parameter \"" + Trim(raw) + "\"");
      tpb.AddTag(w->tag);
    }
    TStatus st(c);
    fbclient::WireTraceMark("(transaction start)");
    // With no parameter lines an empty TPB is passed, and the server applies its default
    // transaction kind.
    ITransaction* t = fDatabase->fImpl->att->startTransaction(st.status(), any ? tpb.length() : 0,
                                                              any ? tpb.buffer() : nullptr);
    fImpl->tra.reset(t);
  } catch (const FbException& e) {
    throw c.Error(
        "Cannot start transaction " + what + " on database \"" + fDatabase->DBName() + "\"", e);
  }
}

void TFbTransaction::CloseCursors() {
  for (TFbCustomQuery* q : fQueries) {
    // Cursors of every query of this transaction are closed. So is any query whose current row
    // came from it without a cursor, such as the single row of an EXECUTE PROCEDURE.
    if (q->fImpl->cursor || q->fImpl->rowTransaction == this) {
      q->CloseCursor();
      q->Deactivated();
    }
  }
}

void TFbTransaction::EndTransaction(bool commit) {
  if (!Active()) return;
  // The interrupt is checked only before a commit, so a stop request never prevents a rollback.
  if (commit) FbCheckInterrupt();
  TClient& c = *fDatabase->fImpl->client;
  // Cursors are closed before the transaction ends.
  CloseCursors();
  try {
    TStatus st(c);
    fbclient::WireTraceMark("(transaction end)");
    if (commit)
      fImpl->tra->commit(st.status());
    else
      fImpl->tra->rollback(st.status());
    // forget after success, as the ended transaction interface is gone. On failure the handle
    // stays, so the transaction stays Active and callers can still roll back.
    fImpl->tra.forget();
  } catch (const FbException& e) {
    throw c.Error(std::string(commit ? "Cannot commit the changes to"
                                     : "Cannot roll back the "
                                       "changes to") +
                      " database \"" + fDatabase->DBName() + "\"",
                  e);
  }
}

void TFbTransaction::Commit() {
  if (!Active()) throw EFbError(Describe(*this) + ": cannot commit, the transaction is not active");
  EndTransaction(true);
}

void TFbTransaction::Rollback() {
  if (!Active())
    throw EFbError(Describe(*this) + ": cannot roll back, the transaction is not active");
  EndTransaction(false);
}

// The transaction stays active, and its cursors are not closed.
void TFbTransaction::CommitRetaining() {
  if (!Active()) throw EFbError(Describe(*this) + ": cannot commit, the transaction is not active");
  TClient& c = *fDatabase->fImpl->client;
  try {
    TStatus st(c);
    fImpl->tra->commitRetaining(st.status());
  } catch (const FbException& e) {
    throw c.Error("Cannot commit the changes to database \"" + fDatabase->DBName() + "\"", e);
  }
}

// ===========================================================================
// TFbCustomQuery

TFbCustomQuery::TFbCustomQuery(TComponent* AOwner)
    : TComponent(AOwner), fImpl(std::make_unique<Impl>()) {}

TFbCustomQuery::~TFbCustomQuery() {
  // The statement is freed while the database pointer is still known.
  Unprepare();
  if (fDatabase) std::erase(fDatabase->fQueries, this);
  if (fTransaction) std::erase(fTransaction->fQueries, this);
}

void TFbCustomQuery::SetDatabase(TFbDatabase* db) {
  if (db == fDatabase) return;
  // A prepared statement belongs to its attachment, so changing databases unprepares it.
  Unprepare();
  if (fDatabase) std::erase(fDatabase->fQueries, this);
  fDatabase = db;
  if (fDatabase) fDatabase->fQueries.push_back(this);
}

void TFbCustomQuery::SetTransaction(TFbTransaction* tr) {
  if (tr == fTransaction) return;
  // A new transaction closes the cursor but keeps the prepared statement, which belongs to the
  // attachment.
  CloseCursor();
  Deactivated();
  if (fTransaction) std::erase(fTransaction->fQueries, this);
  fTransaction = tr;
  if (fTransaction) fTransaction->fQueries.push_back(this);
}

void TFbCustomQuery::SetParamCheck(bool v) {
  // The change takes effect at the next SyncText, which compares parsedParamCheck.
  fParamCheck = v;
}

std::string TFbCustomQuery::Describe() const {
  return ::Describe(*this);
}

void TFbCustomQuery::SyncText() {
  auto& m = *fImpl;
  std::string text = fSQL.Text();
  // The text is parsed again only when it or fParamCheck changed.
  if (m.parsed && m.parsedText == text && m.parsedParamCheck == fParamCheck) return;
  // A new text: what was prepared, open or read for the old one goes.
  Unprepare();
  Deactivated();
  // Parameters are created anew from the parsed names, so values set before a text change are
  // lost. sql.slots lists, for each placeholder in order, the index of its parameter.
  m.sql = fbclient::ParseSqlParams(text, fParamCheck);
  m.params.clear();
  for (const auto& n : m.sql.names) m.params.push_back(std::make_unique<TFbParam>(n));
  if (fbclient::WireTraceOn()) m.traceLabel = fbclient::WireTraceLabel(text);
  m.parsedText = std::move(text);
  m.parsedParamCheck = fParamCheck;
  m.parsed = true;
}

int TFbCustomQuery::ParamCount() {
  // BeforeParamAccess is a virtual hook run first; TFbStoredProc builds its statement text there.
  BeforeParamAccess();
  SyncText();
  return static_cast<int>(fImpl->params.size());
}

TFbParam& TFbCustomQuery::Params(int i) {
  BeforeParamAccess();
  SyncText();
  if (i < 0 || i >= static_cast<int>(fImpl->params.size()))
    throw EFbError(Describe() + ": no parameter " + std::to_string(i) + " (the text has " +
                   std::to_string(fImpl->params.size()) + ")");
  return *fImpl->params[static_cast<size_t>(i)];
}

TFbParam* TFbCustomQuery::FindParam(const std::string& name) {
  BeforeParamAccess();
  SyncText();
  for (auto& p : fImpl->params)
    if (!p->Name().empty() && upz::SameText(p->Name(), name)) return p.get();
  return nullptr;
}

TFbParam& TFbCustomQuery::ParamByName(const std::string& name) {
  if (TFbParam* p = FindParam(name)) return *p;
  throw EFbError(Describe() + ": parameter \"" + name + "\" not found");
}

bool TFbCustomQuery::Prepared() const {
  // Prepared only while the statement was made on this same database, in its current attachment
  // generation, and the database is still connected.
  return fImpl->stmt && fImpl->stmtDb == fDatabase && fDatabase &&
         fImpl->stmtGeneration == fDatabase->fImpl->generation && fDatabase->Connected();
}

void TFbCustomQuery::Unprepare() {
  CloseCursor();
  auto& m = *fImpl;
  if (m.stmt) {
    // The statement is freed on the server only when its attachment still lives. Otherwise the
    // handle belongs to a gone attachment and is only dropped locally.
    bool live =
        m.stmtDb && m.stmtDb->Connected() && m.stmtGeneration == m.stmtDb->fImpl->generation;
    if (live) {
      try {
        TStatus st(*m.stmtDb->fImpl->client);
        m.stmt->free(st.status());
        m.stmt.forget();
      } catch (const FbException&) {
        // Released below.
      }
    }
    // reset also covers a free that failed; after a successful free, forget has already emptied
    // it.
    m.stmt.reset();
  }
  m.inMeta.reset();
  m.outMeta.reset();
  m.cols.clear();
  m.fields.clear();
  m.fieldIndex.clear();
  m.row.clear();
  m.scratch.clear();
  m.hasRow = false;
  m.blobs.clear();
  m.stmtDb = nullptr;
}

void TFbCustomQuery::EnsureTransaction() {
  if (!fDatabase) throw EFbError(Describe() + ": no database is assigned");
  if (!fDatabase->Connected())
    throw EFbError(Describe() + ": database \"" + fDatabase->DBName() + "\" is not connected");
  if (!fTransaction) throw EFbError(Describe() + ": no transaction is assigned");
  if (fTransaction->DefaultDatabase() != fDatabase)
    throw EFbError(Describe() + ": its transaction belongs to another database");
  if (!fTransaction->Active()) {
    // Only a query with fAutoStart (set by TFbDataSet) starts an inactive transaction itself;
    // others throw.
    if (!fAutoStart)
      throw EFbError(Describe() + ": transaction " + ::Describe(*fTransaction) + " is not active");
    fTransaction->StartTransaction();
  }
}

void TFbCustomQuery::Prepare() {
  FbCheckInterrupt();
  SyncText();
  EnsureTransaction();
  // SyncText and EnsureTransaction run first, so a changed text or a lost attachment is noticed
  // before a still-prepared statement is reused.
  if (Prepared()) return;
  Unprepare();
  auto& m = *fImpl;
  auto& dbi = *fDatabase->fImpl;
  TClient& c = *dbi.client;
  if (Trim(m.sql.sql).empty()) throw EFbError(Describe() + ": the statement text is empty");
  // The UTF-8 text is converted to the connection's character set; the codec reports failures with
  // the given context.
  std::string text = dbi.codec->FromUtf8(m.sql.sql, Describe() + ": statement text");
  try {
    TStatus st(c);
    fbclient::WireTraceMark(m.traceLabel);
    m.stmt.reset(dbi.att->prepare(st.status(), fTransaction->fImpl->tra.get(),
                                  static_cast<unsigned>(text.size()), text.c_str(),
                                  static_cast<unsigned>(fDatabase->SQLDialect()),
                                  IStatement::PREPARE_PREFETCH_METADATA));
    m.stmtDb = fDatabase;
    m.stmtGeneration = dbi.generation;
    m.stmtType = m.stmt->getType(st.status());
    m.inMeta.reset(m.stmt->getInputMetadata(st.status()));
    m.outMeta.reset(m.stmt->getOutputMetadata(st.status()));
    unsigned nIn = m.inMeta->getCount(st.status());
    // The server's parameter count must match the placeholders: a text showing two placeholders
    // for a statement that takes three is refused, and the statement unprepared.
    if (nIn != m.sql.slots.size()) {
      std::string msg = Describe() + ": the statement takes " + std::to_string(nIn) +
                        " parameters, its text shows " + std::to_string(m.sql.slots.size());
      Unprepare();
      throw EFbError(msg);
    }
    unsigned n = m.outMeta->getCount(st.status());
    for (unsigned i = 0; i < n; ++i) {
      TColumn col;
      const char* alias = m.outMeta->getAlias(st.status(), i);
      const char* field = m.outMeta->getField(st.status(), i);
      // The alias is preferred, then the field name, then "", converted to UTF-8 so FieldByName
      // matches UTF-8 names.
      std::string name = dbi.codec->ToUtf8(alias && *alias ? alias : (field ? field : ""));
      col.name = name;
      col.type = m.outMeta->getType(st.status(), i);
      col.subType = m.outMeta->getSubType(st.status(), i);
      col.length = m.outMeta->getLength(st.status(), i);
      col.scale = m.outMeta->getScale(st.status(), i);
      col.charSet = m.outMeta->getCharSet(st.status(), i);
      col.offset = m.outMeta->getOffset(st.status(), i);
      col.nullOffset = m.outMeta->getNullOffset(st.status(), i);
      // emplace keeps the first index for a repeated name, so FieldByName("ID") finds the first of
      // two ID columns.
      m.fieldIndex.emplace(col.name, m.cols.size());
      m.cols.push_back(std::move(col));
      m.fields.push_back(std::make_unique<TFbField>(this, static_cast<int>(i)));
    }
    unsigned len = m.outMeta->getMessageLength(st.status());
    // row and scratch have the same size because FetchNext reads into scratch and swaps, so a
    // failed fetch leaves the current row intact.
    m.row.assign(len, 0);
    m.scratch.assign(len, 0);
  } catch (const FbException& e) {
    Unprepare();
    throw c.Error("", e);
  }
}

int TFbCustomQuery::FieldCount() const {
  return static_cast<int>(fImpl->fields.size());
}

TFbField& TFbCustomQuery::Fields(int i) {
  if (i < 0 || i >= FieldCount())
    throw EFbError(Describe() + ": no field " + std::to_string(i) + " (the result has " +
                   std::to_string(FieldCount()) + ")");
  return *fImpl->fields[static_cast<size_t>(i)];
}

TFbField* TFbCustomQuery::FindField(std::string_view name) {
  // An exact, case-sensitive lookup of the UTF-8 column name.
  auto it = fImpl->fieldIndex.find(name);
  return it == fImpl->fieldIndex.end() ? nullptr : fImpl->fields[it->second].get();
}

TFbField& TFbCustomQuery::FieldByName(std::string_view name) {
  if (TFbField* f = FindField(name)) return *f;
  throw EFbError(Describe() + ": field \"" + std::string(name) + "\" not found");
}

bool TFbCustomQuery::CursorOpen() const {
  return static_cast<bool>(fImpl->cursor);
}

void TFbCustomQuery::CloseCursor() {
  auto& m = *fImpl;
  if (m.cursor) {
    try {
      // Close errors are swallowed and the handle dropped, so CloseCursor never throws a client
      // error.
      TStatus st(*m.stmtDb->fImpl->client);
      fbclient::WireTraceMark(m.traceLabel);
      m.cursor->close(st.status());
      m.cursor.forget();
    } catch (const FbException&) {
      m.cursor.reset();
    }
  }
  // Clearing rowTransaction and fEof also ends a single-row result that has no cursor.
  m.rowTransaction = nullptr;
  m.blobs.clear();
  fEof = true;
}

void TFbCustomQuery::Execute() {
  FbCheckInterrupt();
  Prepare();
  EnsureTransaction();
  // A cursor left from a previous run is closed first.
  CloseCursor();
  auto& m = *fImpl;
  auto& dbi = *fDatabase->fImpl;
  TClient& c = *dbi.client;
  ITransaction* tra = fTransaction->fImpl->tra.get();

  // COMMIT and ROLLBACK run through the transaction component, so its state and the cursors of its
  // queries stay consistent.
  if (m.stmtType == isc_info_sql_stmt_commit || m.stmtType == isc_info_sql_stmt_rollback) {
    m.stmtType == isc_info_sql_stmt_commit ? fTransaction->Commit() : fTransaction->Rollback();
    return;
  }
  if (m.stmtType == isc_info_sql_stmt_start_trans)
    throw EFbError(Describe() +
                   ": SET TRANSACTION cannot run as a statement; set the parameters of the "
                   "transaction component instead");

  try {
    TStatus st(c);
    std::vector<const TFbParam*> values;
    values.reserve(m.sql.slots.size());
    // Values are listed in placeholder order, so a parameter named twice fills both of its slots
    // with the same value.
    for (int slot : m.sql.slots) values.push_back(m.params[static_cast<size_t>(slot)].get());
    fbclient::WireTraceMark(m.traceLabel);
    fbclient::TInputMessage in = fbclient::BuildInputMessage(
        {c, dbi.att.get(), tra, *dbi.codec, dbi.charSetId, Describe()}, m.inMeta.get(), values);
    IMessageMetadata* inMeta = in.meta.get();

    m.hasRow = false;
    // The per-column blob cache starts empty for each run.
    m.blobs.assign(m.cols.size(), std::nullopt);
    const bool select =
        m.stmtType == isc_info_sql_stmt_select || m.stmtType == isc_info_sql_stmt_select_for_upd;
    // A select opens a cursor, and the FetchNext at the end reads its first row, so fEof tells at
    // once whether any row came.
    if (select && !m.cols.empty()) {
      m.cursor.reset(m.stmt->openCursor(st.status(), tra, inMeta, in.Data(), m.outMeta.get(), 0));
      m.rowTransaction = fTransaction;
      fEof = false;
      fRowsAffected = 0;
    } else if (!m.cols.empty()) {
      m.stmt->execute(st.status(), tra, inMeta, in.Data(), m.outMeta.get(), m.row.data());
      m.hasRow = true;
      m.rowTransaction = fTransaction;
      fEof = false;
      fRowsAffected = static_cast<std::int64_t>(m.stmt->getAffectedRecords(st.status()));
      return;
    } else {
      m.stmt->execute(st.status(), tra, inMeta, in.Data(), nullptr, nullptr);
      fEof = true;
      fRowsAffected = static_cast<std::int64_t>(m.stmt->getAffectedRecords(st.status()));
      // A DDL statement is prepared again for its next run: Firebird 3 names
      // what it makes when it prepares the statement (the RDB$FOREIGNn index
      // of an unnamed foreign key), so the prepared one run again would make
      // an index of the same name ("Index RDB$FOREIGN6 already exists").
      if (m.stmtType == isc_info_sql_stmt_ddl) Unprepare();
      return;
    }
  } catch (const FbException& e) {
    // A failed run leaves no cursor open.
    CloseCursor();
    throw c.Error("", e);
  }
  FetchNext();
}

void TFbCustomQuery::FetchNext() {
  auto& m = *fImpl;
  // Reading past the end does nothing.
  if (fEof) return;
  FbCheckInterrupt();
  if (!m.cursor) {
    // The single row of EXECUTE PROCEDURE / RETURNING was the only one.
    fEof = true;
    return;
  }
  TClient& c = *m.stmtDb->fImpl->client;
  try {
    TStatus st(c);
    fbclient::WireTraceMark(m.traceLabel);
    // The row is fetched into scratch and swapped into row only on success.
    int r = m.cursor->fetchNext(st.status(), m.scratch.data());
    if (r == IStatus::RESULT_OK) {
      std::swap(m.row, m.scratch);
      m.hasRow = true;
      m.blobs.assign(m.cols.size(), std::nullopt);
      return;
    }
    // Past the last row: the last row stays readable.
    m.cursor->close(st.status());
    m.cursor.forget();
    fEof = true;
  } catch (const FbException& e) {
    // After a failed fetch the cursor is dropped and fEof set, so no further fetch is tried.
    m.cursor.reset();
    fEof = true;
    throw c.Error("", e);
  }
}

// ===========================================================================
// TFbStatement

void TFbStatement::ExecQuery() {
  // Prepare is called here too, though Execute prepares anyway.
  Prepare();
  Execute();
  const unsigned type = fImpl->stmtType;
  const bool select = type == isc_info_sql_stmt_select || type == isc_info_sql_stmt_select_for_upd;
  // Only a statement that is not a select is committed, since the commit would close the select's
  // cursor.
  if (fAutoCommit && !select && fTransaction && fTransaction->Active()) fTransaction->Commit();
}

// ===========================================================================
// TFbDataSet

TFbDataSet::TFbDataSet(TComponent* AOwner) : TFbCustomQuery(AOwner) {
  // Datasets start their transaction themselves when it is not active.
  fAutoStart = true;
}

TFbDataSet::~TFbDataSet() = default;

void TFbDataSet::Open() {
  // SyncText runs before fActive is tested, so a changed text deactivates the dataset first, and
  // Open then executes the new text.
  SyncText();
  if (fActive) return;
  Execute();
  fActive = true;
  // fRowNo is 1 when the first row was read and 0 for an empty result.
  fRowNo = fEof ? 0 : 1;
}

void TFbDataSet::Close() {
  CloseCursor();
  fActive = false;
  fRowNo = 0;
}

void TFbDataSet::First() {
  // Already on the first row, or open and empty, there is nothing to do. Otherwise the query is
  // run again, as cursors read only forwards.
  if (fActive && fRowNo <= 1) return;
  Close();
  Open();
}

void TFbDataSet::Next() {
  if (!fActive) throw EFbError(Describe() + ": the dataset is not open");
  if (fEof) return;
  FetchNext();
  // fRowNo stays on the last row read once fEof is reached.
  if (!fEof) ++fRowNo;
}

void TFbDataSet::ExecSQL() {
  Close();
  Execute();
  // A select run this way keeps no cursor, and the dataset stays closed.
  CloseCursor();
}

void TFbDataSet::Last() {
  // Reads every row, so fRowNo ends as the number of rows.
  if (!fActive) Open();
  while (!fEof) Next();
}

// ===========================================================================
// TFbStoredProc

void TFbStoredProc::SetStoredProcName(const std::string& v) {
  std::string t = Trim(v);
  // A double-quoted name is kept exactly; any other is upper-cased. "myproc" gives MYPROC, while
  // "\"MyProc\"" gives MyProc.
  std::string name = t.size() >= 2 && t.front() == '"' && t.back() == '"'
                         ? t.substr(1, t.size() - 2)
                         : upz::UpperCase(t);
  if (name == fProcName) return;
  Unprepare();
  fProcName = name;
  // Clearing the text makes Prepare build the EXECUTE PROCEDURE statement for the new name.
  fSQL.Clear();
}

namespace {

// The name as written in SQL: bare when it is a plain upper-case name.
std::string SqlName(const std::string& name, bool param) {
  // Plain means a first letter A..Z followed only by A..Z, digits, '_' or '$'. Anything else is
  // double-quoted with inner quotes doubled: My"P becomes "My""P". param adds the ':' of a
  // placeholder.
  bool plain = !name.empty() && name[0] >= 'A' && name[0] <= 'Z';
  for (char ch : name)
    if (!((ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == '_' || ch == '$'))
      plain = false;
  if (plain) return param ? ":" + name : name;
  std::string q = "\"";
  for (char ch : name) {
    q += ch;
    if (ch == '"') q += '"';
  }
  q += '"';
  return param ? ":" + q : q;
}

}  // namespace

void TFbStoredProc::Prepare() {
  if (fProcName.empty()) throw EFbError(Describe() + ": no stored procedure name is set");
  EnsureTransaction();
  // The statement text is built once from the catalogue: the procedure's input parameters (type 0)
  // in their declared order.
  if (fSQL.Count() == 0) {
    // A helper dataset on the same database and transaction; being a dataset, it starts the
    // transaction if needed.
    TFbDataSet q;
    q.SetDatabase(fDatabase);
    q.SetTransaction(fTransaction);
    std::string sql =
        "SELECT RDB$PARAMETER_NAME FROM RDB$PROCEDURE_PARAMETERS "
        "WHERE RDB$PROCEDURE_NAME = :NAME AND RDB$PARAMETER_TYPE = 0";
    // From ODS 12 on, procedures can live in packages; only the standalone one of this name is
    // wanted.
    if (fDatabase->impl().odsMajor >= 12) sql += " AND RDB$PACKAGE_NAME IS NULL";
    sql += " ORDER BY RDB$PARAMETER_NUMBER";
    q.SetSQLText(sql);
    q.ParamByName("NAME").SetAsString(fProcName);
    q.Open();
    std::string args;
    for (; !q.Eof(); q.Next()) {
      std::string p = q.Fields(0).AsString();
      while (!p.empty() && p.back() == ' ') p.pop_back();
      args += (args.empty() ? "" : ", ") + SqlName(p, true);
    }
    q.Close();
    fParamCheck = true;
    // For a procedure ADD_ITEM with inputs ID and QTY, this gives "EXECUTE PROCEDURE ADD_ITEM(:ID,
    // :QTY)".
    fSQL.SetText("EXECUTE PROCEDURE " + SqlName(fProcName, false) +
                 (args.empty() ? "" : "(" + args + ")"));
  }
  TFbCustomQuery::Prepare();
}

void TFbStoredProc::BeforeParamAccess() {
  // Asking for parameters before any text exists builds and prepares the statement first, so
  // ParamByName works right after SetStoredProcName.
  if (fSQL.Count() == 0 && !fProcName.empty()) Prepare();
}

void TFbStoredProc::ExecProc() {
  // Also prepares again when the attachment changed since the last prepare.
  if (fSQL.Count() == 0 || !Prepared()) Prepare();
  Execute();
  // With fAutoCommit, the procedure's work is committed right after it runs.
  if (fAutoCommit && fTransaction && fTransaction->Active()) fTransaction->Commit();
}
