/*
 * Test helpers for the updater: they build folders, files and zip archives, then run a copy of the
 * program as a child process and collect what it printed. Children start through Spawn with
 * standard input empty and their output sent to files. They are then polled with a timeout by
 * WaitChild and killed and reaped by StopChild. TInstallation copies the program into its own
 * folder, and its Run merges the given environment entries over this process's before spawning.
 * TUpdaterLock makes test processes take turns through a lock on one shared file.
 */
#include "support/upzInstall.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <locale.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace upztest {

namespace fs = std::filesystem;

// Every entry below folder, recursively, as sorted relative paths; a missing folder throws
// filesystem_error.
std::vector<std::string> Tree(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::recursive_directory_iterator(folder))
    names.push_back(fs::relative(e.path(), folder).string());
  std::sort(names.begin(), names.end());
  return names;
}

TSmallDisk::TSmallDisk(const std::string& path, const std::string& size) : fPath(path) {
  fs::create_directories(path);
  const std::string options = "size=" + size + ",mode=0755";
  // Mounting tmpfs needs the privilege to mount; on failure fMounted stays false and fError keeps
  // the errno text.
  if (mount("upztest", path.c_str(), "tmpfs", 0, options.c_str()) == 0)
    fMounted = true;
  else
    fError = std::strerror(errno);
}

TSmallDisk::~TSmallDisk() {
  // MNT_DETACH lets the unmount go ahead even while files on it are still open.
  if (fMounted) umount2(fPath.c_str(), MNT_DETACH);
}

TTempDir::TTempDir() {
  std::string tmpl = (fs::temp_directory_path() / "upztest-XXXXXX").string();
  // mkdtemp replaces the XXXXXX in the buffer itself, which is why tmpl.data() is passed;
  // canonical then resolves any symlinks in the temporary folder's path.
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed for " + tmpl);
  fPath = fs::canonical(tmpl).string();
}

TTempDir::~TTempDir() {
  std::error_code ec;
  // The error_code overload keeps the destructor from throwing; whatever cannot be removed is left
  // behind silently.
  fs::remove_all(fPath, ec);
}

// Parent folders are created first; the inner block closes the stream before chmod sets the mode,
// whose result is not checked.
void WriteFile(const std::string& path, const std::string& content, unsigned mode) {
  fs::create_directories(fs::path(path).parent_path());
  {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    if (!f) throw std::runtime_error("cannot write " + path);
    f << content;
  }
  chmod(path.c_str(), mode);
}

std::string ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  // A file that cannot be opened reads as "".
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

bool Exists(const std::string& path) {
  struct stat st;
  // lstat does not follow links, so a dangling symlink counts as existing.
  return lstat(path.c_str(), &st) == 0;
}

void WriteZip(const std::string& path, const std::vector<TZipItem>& items, const char* charset) {
  // Names are UTF-8 and stored with the UTF-8 flag.
  locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  // uselocale changes the locale only for this thread, so libarchive converts names as UTF-8 while
  // the process locale stays as it was; both are undone at the end.
  locale_t old = uselocale(utf8);
  archive* a = archive_write_new();
  archive_write_set_format_zip(a);
  archive_write_set_format_option(a, "zip", "hdrcharset", charset);
  if (archive_write_open_filename(a, path.c_str()) != ARCHIVE_OK)
    throw std::runtime_error("cannot create " + path);
  for (const TZipItem& item : items) {
    archive_entry* e = archive_entry_new();
    archive_entry_copy_pathname(e, item.Name.c_str());
    switch (item.Kind) {
      case TZipItem::File:
        archive_entry_set_filetype(e, AE_IFREG);
        archive_entry_set_size(e, static_cast<la_int64_t>(item.Data.size()));
        break;
      case TZipItem::Folder:
        archive_entry_set_filetype(e, AE_IFDIR);
        break;
      case TZipItem::Symlink:
        archive_entry_set_filetype(e, AE_IFLNK);
        archive_entry_copy_symlink(e, item.Data.c_str());
        break;
      // A hard link is a regular-file entry that carries its target's name and no data.
      case TZipItem::Hardlink:
        archive_entry_set_filetype(e, AE_IFREG);
        archive_entry_copy_hardlink(e, item.Data.c_str());
        break;
    }
    archive_entry_set_perm(e, item.Mode);
    // Every entry gets the same fixed modification time.
    archive_entry_set_mtime(e, 1700000000, 0);
    if (archive_write_header(a, e) != ARCHIVE_OK)
      throw std::runtime_error("cannot add " + item.Name + ": " + archive_error_string(a));
    // Data is written only for files with content; the size set above must match it.
    if (item.Kind == TZipItem::File && !item.Data.empty())
      archive_write_data(a, item.Data.data(), item.Data.size());
    archive_entry_free(e);
  }
  archive_write_close(a);
  archive_write_free(a);
  uselocale(old);
  freelocale(utf8);
}

namespace {

// Standard input is /dev/null, and stdout and stderr go to the named files (truncated) or to
// /dev/null when a name is empty. path is used as given, with no PATH lookup.
pid_t Spawn(const std::string& path, const std::vector<std::string>& argv, const std::string& cwd,
            const std::string& outFile, const std::string& errFile, char** envp) {
  std::vector<char*> args;
  for (const std::string& s : argv) args.push_back(const_cast<char*>(s.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, outFile.empty() ? "/dev/null" : outFile.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&fa, 2, errFile.empty() ? "/dev/null" : errFile.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&fa, cwd.c_str());
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, path.c_str(), &fa, nullptr, args.data(), envp);
  posix_spawn_file_actions_destroy(&fa);
  // posix_spawn returns the error number instead of setting errno; any failure throws.
  if (rc != 0) throw std::runtime_error("cannot start " + path);
  return pid;
}

}  // namespace

pid_t StartProcess(const std::string& path, const std::vector<std::string>& argv,
                   const std::string& cwd) {
  return Spawn(path, argv, cwd, {}, {}, environ);
}

// Polls every 10 ms and returns the raw wait status, or -1 on timeout or waitpid error; after a
// timeout the child is still running, and only StopChild ends it.
int WaitChild(pid_t pid, int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    int status = 0;
    const pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid) return status;
    if (r < 0) return -1;
    if (std::chrono::steady_clock::now() >= deadline) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

void StopChild(pid_t pid) {
  if (pid <= 0) return;
  kill(pid, SIGKILL);
  int status = 0;
  // The blocking wait reaps the killed child so no zombie is left.
  waitpid(pid, &status, 0);
}

bool KilledBySigkill(int status) {
  // -1 from WaitChild is ruled out before the wait macros read the status.
  return status != -1 && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

TUpdaterLock::TUpdaterLock() {
  // O_CLOEXEC keeps spawned programs from inheriting the descriptor, and with it the lock.
  fFd = open("/tmp/upzem10x-updater-tests.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fFd < 0) throw std::runtime_error("cannot open the updater test lock");
  // Retries until the exclusive lock is held; it is released when the descriptor is closed in the
  // destructor.
  while (flock(fFd, LOCK_EX) != 0) {
  }
}

TUpdaterLock::~TUpdaterLock() {
  close(fFd);
}

// Splits Out on '\n': "a\n" gives one line "a", "a\n\nb" gives "a", "" and "b", and an empty Out
// gives none.
std::vector<std::string> TRunResult::OutLines() const {
  std::vector<std::string> lines;
  size_t b = 0;
  while (b < Out.size()) {
    size_t e = Out.find('\n', b);
    if (e == std::string::npos) e = Out.size();
    lines.push_back(Out.substr(b, e - b));
    b = e + 1;
  }
  return lines;
}

TInstallation::TInstallation() {
  // The program named by UPZEM10X, else the one built beside the test program.
  const char* variable = std::getenv("UPZEM10X");
  std::string program = variable ? variable : "";
  if (program.empty())
    program = (fs::canonical("/proc/self/exe").parent_path() / "upzem10x").string();
  if (!fs::is_regular_file(program))
    throw std::runtime_error("no program to test: UPZEM10X is not set and " + program +
                             " is missing");
  // copy_file throws when the destination already exists.
  fs::copy_file(program, fDir / "upzem10x");
  chmod((fDir / "upzem10x").c_str(), 0755);
}

TRunResult TInstallation::Run(const std::vector<std::string>& args,
                              const std::vector<std::string>& env, int timeoutMs) const {
  std::vector<std::string> argv{"./upzem10x"};
  argv.insert(argv.end(), args.begin(), args.end());
  // The given entries replace inherited ones of the same name.
  std::vector<std::string> envStrings(env.begin(), env.end());
  for (char** e = environ; *e; ++e) {
    const std::string entry(*e);
    // The name keeps its '=', so "PATH=" does not match "PATHX=1"; an entry without '=' yields "",
    // which every given entry starts with.
    const std::string name = entry.substr(0, entry.find('=') + 1);
    bool replaced = false;
    for (const std::string& given : env) replaced = replaced || given.starts_with(name);
    if (replaced) continue;
    envStrings.push_back(entry);
  }
  std::vector<char*> envp;
  for (std::string& s : envStrings) envp.push_back(s.data());
  envp.push_back(nullptr);

  // Output goes to files: processes the program leaves behind cannot hold a
  // pipe open.
  const std::string out = fOutput / "stdout";
  const std::string err = fOutput / "stderr";
  // The program runs with the installation folder as its working directory, which is why argv[0]
  // is "./upzem10x".
  const pid_t pid = Spawn(fDir / "upzem10x", argv, fDir.Path(), out, err, envp.data());
  TRunResult result;
  const int status = WaitChild(pid, timeoutMs);
  // After a timeout the child is killed, and ExitCode keeps its default, as it also does when the
  // child dies from a signal.
  if (status == -1) StopChild(pid);
  if (status != -1 && WIFEXITED(status)) result.ExitCode = WEXITSTATUS(status);
  result.Out = ReadFile(out);
  result.Err = ReadFile(err);
  return result;
}

}  // namespace upztest
