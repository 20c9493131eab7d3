#include "app/upBackup.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <regex>

#include "platform/FbBackup.h"

namespace fs = std::filesystem;

std::string BackupFileName(std::time_t when, bool onServer) {
  std::tm local{};
  localtime_r(&when, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  return std::string("ZEM-") + stamp + (onServer ? ".fbk" : ".nbk");
}

namespace {

std::string Slash(const std::string& folder) {
  return folder.empty() || folder.back() == '/' ? folder : folder + "/";
}

std::string NoSlash(std::string folder) {
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

// The folder opened as itself, never through a symbolic link; -1 when it is
// one or cannot be opened.
int OpenFolder(const std::string& folder) {
  return ::open(NoSlash(folder).c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// A plain file of the folder (not a link) that holds a copy of this program's.
bool IsOwnCopy(int dir, const std::string& name) {
  // Opened only when a plain file: opening a device can do things.
  struct stat st {};
  if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
    return false;
  const int fd = ::openat(dir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  const bool copy = FbLooksLikeLocalCopy(fd);
  ::close(fd);
  return copy;
}

std::vector<std::string> OwnCopies(int dir) {
  static const std::regex kName("ZEM-[0-9]{8}-[0-9]{6}\\.nbk");
  std::vector<std::string> names;
  const int listed = ::dup(dir);
  DIR* d = listed < 0 ? nullptr : ::fdopendir(listed);
  if (!d) {
    if (listed >= 0) ::close(listed);
    return names;
  }
  while (const dirent* e = ::readdir(d)) {
    const std::string name = e->d_name;
    if (std::regex_match(name, kName) && IsOwnCopy(dir, name)) names.push_back(name);
  }
  ::closedir(d);
  // The date and time in the name sort as text.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

std::vector<std::string> LocalBackups(const std::string& folder) {
  const int dir = OpenFolder(folder);
  if (dir < 0) return {};
  std::vector<std::string> names = OwnCopies(dir);
  ::close(dir);
  return names;
}

namespace {

// The local copy: room for it checked first, a name no earlier copy has.
std::string LocalCopy(const TBackupContext& c) {
  const std::string folder = Slash(c.LocalFolder);
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec)
    throw EBackupError("Cannot make the folder of the database's copies \"" + folder +
                       "\": " + ec.message());
  std::time_t when = c.When ? c.When : std::time(nullptr);
  std::string file = folder + BackupFileName(when, false);
  // Two runs within one second: the later copy takes the next second's name.
  // Whatever holds a name (a dangling link too) is passed over, never used.
  while (fs::symlink_status(file, ec).type() != fs::file_type::not_found)
    file = folder + BackupFileName(++when, false);
  try {
    FbMakeCopy(*c.Database, file);
  } catch (const EFbError& e) {
    throw EBackupError(e.what());
  }
  return file;
}

// Keeps the last kKeptBackups local copies, the one just made among them
// whatever its time: of the others, the newest by the time in their names
// stay. Only this program's copies are looked at (their names, and the
// header of an nbackup copy), never through a symbolic link.
void RemoveOlderCopies(const TBackupContext& c, const std::string& made) {
  const std::string folder = Slash(c.LocalFolder);
  const int dir = OpenFolder(folder);
  if (dir < 0) {
    c.Log("Không xoá bản sao lưu cũ nào trong " + NoSlash(folder) + ": " +
          (errno == ELOOP ? std::string("thư mục là một liên kết tượng trưng")
                          : std::string(std::strerror(errno))));
    return;
  }
  std::vector<std::string> names = OwnCopies(dir);
  const std::string madeName = fs::path(made).filename().string();
  std::erase(names, madeName);
  const size_t others = static_cast<size_t>(kKeptBackups - 1);
  if (names.size() > others) {
    names.resize(names.size() - others);
    for (const std::string& name : names) {
      if (::unlinkat(dir, name.c_str(), 0) != 0)
        c.Log("Không xoá được bản sao lưu cũ " + folder + name + ": " + std::strerror(errno));
      else
        c.Log("Đã xoá bản sao lưu cũ " + folder + name);
    }
  }
  ::close(dir);
}

// The copy just made, still there as a plain file that holds a copy: the
// change runs only after that.
void CheckCopyStays(const std::string& file) {
  struct stat st {};
  const int fd = ::lstat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode)
                     ? ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK)
                     : -1;
  const bool ok = fd >= 0 && FbLooksLikeLocalCopy(fd);
  if (fd >= 0) ::close(fd);
  if (!ok) throw EBackupError("The copy \"" + file + "\" is not there as it was made");
}

// On a server: the first name from the run's time on that nothing holds
// there; the server is asked about each.
std::string FreeServerName(const TBackupContext& c) {
  std::time_t when = c.When ? c.When : std::time(nullptr);
  for (int tries = 0; tries < 60; ++tries, ++when) {
    const std::string file = c.ServerFolder + BackupFileName(when, true);
    const TFbCopyName name = FbCheckCopyName(*c.Database, file);
    if (name.State == TFbCopyName::Free) return file;
    if (name.State == TFbCopyName::Refused)
      throw EBackupError("Cannot copy database \"" + c.Database->DBName() + "\" to \"" + file +
                         "\" on its server: " + name.Reason);
  }
  throw EBackupError("Cannot copy database \"" + c.Database->DBName() +
                     "\": every name of a minute's copies is taken in " + c.ServerFolder +
                     " on its server");
}

}  // namespace

std::string BackupCustomerDatabase(const TBackupContext& c) {
  TFbDatabase& db = *c.Database;
  c.Log("Đang sao lưu cơ sở dữ liệu...");
  // Reached at all? A server that does not answer, a wrong password or a
  // missing file say so here with the connection's own words.
  try {
    db.Open();
    db.Close();
  } catch (const EFbError& e) {
    db.Abandon();
    throw EBackupError(e.what());
  }

  const TFbServiceTarget target = FbServiceTarget(db.DBName());
  if (!target.Remote) {
    const std::string file = LocalCopy(c);
    c.Log("Đã sao lưu cơ sở dữ liệu vào " + file);
    RemoveOlderCopies(c, file);
    CheckCopyStays(file);
    return file;
  }
  const std::string file = FreeServerName(c);
  try {
    FbMakeCopy(db, file);
  } catch (const EFbError& e) {
    throw EBackupError(e.what());
  }
  // The server as the database's name gives it: "host", "host/port".
  std::string server = db.DBName().substr(0, db.DBName().size() - target.DatabasePath.size());
  if (!server.empty() && server.back() == ':') server.pop_back();
  c.Log("Đã sao lưu cơ sở dữ liệu vào " + file + " trên máy chủ " + server);
  return file;
}
