#include "app/upBackup.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdio.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <regex>

#include "platform/FbAccessInterrupt.h"
#include "platform/FbBackup.h"
#include "platform/Process.h"

extern char** environ;

namespace fs = std::filesystem;

const char* const kBackupModeEndedLine =
    "Cơ sở dữ liệu còn ở chế độ sao lưu do lần chạy trước để lại; đã kết thúc chế độ đó và "
    "gộp tệp thay đổi (delta) vào cơ sở dữ liệu.";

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

// A copy process is told its work through its environment, and proves that
// a run started it with a token that is also the first line of the file on
// its fd 3, an unnamed file only that run made (where the process writes why
// a copy failed).
constexpr const char* kCopyDatabase = "UPZEM10X_COPY_DATABASE";
constexpr const char* kCopyLibrary = "UPZEM10X_COPY_LIBRARY";
constexpr const char* kCopyFile = "UPZEM10X_COPY_FILE";
constexpr const char* kCopyUser = "UPZEM10X_COPY_USER";
constexpr const char* kCopyPassword = "UPZEM10X_COPY_PASSWORD";
constexpr const char* kCopyToken = "UPZEM10X_COPY_TOKEN";
constexpr int kCopyFd = 3;

std::string EnvOr(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

bool StartedAsCopyProcess() {
  if (EnvOr(kCopyDatabase).empty() || EnvOr(kCopyFile).empty()) return false;
  return FdStartsWithToken(kCopyFd, EnvOr(kCopyToken));
}

void WriteAll(int fd, const std::string& text) {
  for (size_t done = 0; done < text.size();) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

std::vector<char*> NullTerminated(std::vector<std::string>& items) {
  std::vector<char*> r;
  for (std::string& s : items) r.push_back(s.data());
  r.push_back(nullptr);
  return r;
}

// Makes the copy of c's database into file by c.CopyProgram started again,
// and waits for it. Raises EBackupError with its reason when it fails, or
// how it ended when it did not say (a crash).
void CopyInOwnProcess(const TBackupContext& c, const std::string& file) {
  const TFbDatabase& db = *c.Database;
  const std::string context = "Cannot copy database \"" + db.DBName() + "\" to \"" + file + "\"";
  std::unique_ptr<FILE, int (*)(FILE*)> report(std::tmpfile(), &std::fclose);
  if (!report)
    throw EBackupError(context +
                       ": no temporary file for the copy process: " + std::strerror(errno));
  const std::string token = RandomToken();
  std::fputs((token + "\n").c_str(), report.get());
  std::fflush(report.get());

  std::vector<std::string> env;
  for (char** e = environ; *e; ++e)
    if (std::strncmp(*e, "UPZEM10X_COPY_", 14) != 0) env.push_back(*e);
  env.push_back(std::string(kCopyDatabase) + "=" + db.DBName());
  env.push_back(std::string(kCopyLibrary) + "=" + db.LibraryName());
  env.push_back(std::string(kCopyFile) + "=" + file);
  env.push_back(std::string(kCopyUser) + "=" + db.DBParam("user_name"));
  env.push_back(std::string(kCopyPassword) + "=" + db.DBParam("password"));
  env.push_back(std::string(kCopyToken) + "=" + token);
  std::vector<std::string> args{c.CopyProgram};
  std::vector<char*> a = NullTerminated(args), e = NullTerminated(env);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&fa, fileno(report.get()), kCopyFd);
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, c.CopyProgram.c_str(), &fa, nullptr, a.data(), e.data());
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0)
    throw EBackupError(context + ": the copy process cannot be started: " + std::strerror(rc));
  // A stop of the run stops the copy first.
  const int stop = FbAddStopWork([pid] {
    ::kill(pid, SIGTERM);
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
  });
  int status = 0;
  pid_t got;
  while ((got = ::waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
  }
  FbRemoveStopWork(stop);
  if (got == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0) return;

  std::string said;
  std::rewind(report.get());
  char buf[4096];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, report.get())) > 0;) said.append(buf, n);
  said.erase(0, said.find('\n') == std::string::npos ? said.size() : said.find('\n') + 1);
  while (!said.empty() && said.back() == '\n') said.pop_back();
  if (got == pid && WIFSIGNALED(status))
    throw EBackupError(context + ": the process that made it ended by signal " +
                       std::to_string(WTERMSIG(status)) + " (" + strsignal(WTERMSIG(status)) + ")" +
                       (said.empty() ? std::string() : ": " + said));
  if (!said.empty()) throw EBackupError(said);
  throw EBackupError(context + ": the process that made it ended with exit code " +
                     std::to_string(got == pid && WIFEXITED(status) ? WEXITSTATUS(status) : -1));
}

// Gives the complete copy its name, unless something took the name meanwhile.
void MoveCopy(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return;
  if ((errno == EINVAL || errno == ENOSYS) && ::link(from.c_str(), to.c_str()) == 0) return;
  const int e = errno;
  throw EBackupError("Cannot give the copy its name \"" + to + "\": " +
                     (e == EEXIST ? std::string("a file of that name appeared meanwhile")
                                  : std::string(std::strerror(e))));
}

}  // namespace

void RunCopyProcessIfStarted() {
  if (!std::getenv(kCopyToken) || !StartedAsCopyProcess()) return;
  // The copy ends with the run that started it.
  ::prctl(PR_SET_PDEATHSIG, SIGTERM);
  // Names pass to the engine, and on to its service thread, as UTF-8 (a
  // folder named in Vietnamese) whatever the locale the run was started in.
  std::setlocale(LC_ALL, "C.UTF-8");
  int rc = 0;
  try {
    TFbDatabase db;
    db.SetDBName(EnvOr(kCopyDatabase));
    db.SetLibraryName(EnvOr(kCopyLibrary));
    if (!EnvOr(kCopyUser).empty()) db.SetDBParam("user_name", EnvOr(kCopyUser));
    if (!EnvOr(kCopyPassword).empty()) db.SetDBParam("password", EnvOr(kCopyPassword));
    FbMakeCopy(db, EnvOr(kCopyFile));
  } catch (const std::exception& e) {
    ::lseek(kCopyFd, 0, SEEK_END);
    WriteAll(kCopyFd, e.what());
    rc = 1;
  }
  // Ended as any program ends, so that the engine ends with it: it has made
  // itself known to the other processes of this machine that use Firebird
  // (the user-mapping cache's shared memory), which would otherwise wait for
  // it.
  std::exit(rc);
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
  if (c.CopyProgram.empty()) {
    try {
      FbMakeCopy(*c.Database, file);
    } catch (const EFbError& e) {
      throw EBackupError(e.what());
    }
    return file;
  }
  // The copy process writes into a private folder of the run's, which goes
  // with whatever a failed copy left in it (also when the process crashed).
  std::string privateFolder = folder + ".partial-copy-XXXXXX";
  if (!::mkdtemp(privateFolder.data()))
    throw EBackupError("Cannot copy database \"" + c.Database->DBName() + "\" to \"" + file +
                       "\": the folder \"" + folder +
                       "\" cannot be written: " + std::strerror(errno));
  struct TRemove {
    std::string path;
    ~TRemove() {
      std::error_code ec;
      fs::remove_all(path, ec);
    }
  } removeFolder{privateFolder};
  const std::string inside = privateFolder + "/" + fs::path(file).filename().string();
  CopyInOwnProcess(c, inside);
  MoveCopy(inside, file);
  return file;
}

// A failed local copy leaves the database out of backup mode: ended here
// when the engine did not end it. When it cannot be, the error says so (the
// next run ends it).
void EndBackupModeAfterFailure(const TBackupContext& c, const EBackupError& failure) {
  TFbDatabase& db = *c.Database;
  try {
    db.Open();
    if (FbBackupState(db) != 0) FbEndBackupMode(db);
    db.Close();
  } catch (const EFbError& e) {
    db.Abandon();
    throw EBackupError(std::string(failure.what()) +
                       "\nThe database stays in backup mode, which could not be ended: " +
                       e.what() + "\nThe next run ends it.");
  }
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
  // A local database still in backup mode was left so by a copy that died
  // (its delta file beside it): ended first, merging the delta, or no
  // copy can be made at all.
  const TFbServiceTarget target = FbServiceTarget(db.DBName());
  try {
    db.Open();
    if (!target.Remote && FbBackupState(db) != 0) {
      try {
        FbEndBackupMode(db);
      } catch (const EFbError& e) {
        throw EFbError(
            "The database is in backup mode, left by an earlier run, and it cannot be ended: " +
            std::string(e.what()));
      }
      c.Log(kBackupModeEndedLine);
    }
    db.Close();
  } catch (const EFbError& e) {
    db.Abandon();
    throw EBackupError(e.what());
  }

  if (!target.Remote) {
    std::string file;
    try {
      file = LocalCopy(c);
    } catch (const EBackupError& e) {
      EndBackupModeAfterFailure(c, e);
      throw;
    }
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
