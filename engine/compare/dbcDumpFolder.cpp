// A dump folder on disk, written and read without following a symbolic link
// out of it: every file is reached from the folder's descriptor one path
// component at a time, with O_NOFOLLOW, and only regular files are read.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <utility>

#include "engine/compare/dbcDump.h"
#include "engine/compare/dbcScratchDatabase.h"
#include "platform/StrUtils.h"

namespace fbsync {

namespace {

class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fFd(fd) {}
  ~Fd() {
    if (fFd >= 0) ::close(fFd);
  }
  Fd(Fd&& o) noexcept : fFd(std::exchange(o.fFd, -1)) {}
  Fd& operator=(Fd&& o) noexcept {
    if (this != &o) {
      if (fFd >= 0) ::close(fFd);
      fFd = std::exchange(o.fFd, -1);
    }
    return *this;
  }
  int get() const { return fFd; }
  explicit operator bool() const { return fFd >= 0; }
  // Closes it, reporting the error close gives (a write that failed late).
  bool Close() {
    const int fd = std::exchange(fFd, -1);
    return fd < 0 || ::close(fd) == 0;
  }

 private:
  int fFd = -1;
};

std::string Errno() {
  return std::strerror(errno);
}

// What a file that is no regular file is, in words.
std::string KindOf(mode_t m) {
  if (S_ISLNK(m)) return "a symbolic link";
  if (S_ISDIR(m)) return "a folder";
  if (S_ISFIFO(m)) return "a named pipe";
  if (S_ISSOCK(m)) return "a socket";
  if (S_ISCHR(m) || S_ISBLK(m)) return "a device";
  return "not a regular file";
}

// The components of a path relative to a folder; false when it is absolute
// or has an empty, "." or ".." component.
bool SplitRelative(const std::string& path, std::vector<std::string>* parts) {
  parts->clear();
  if (path.empty() || path[0] == '/') return false;
  size_t b = 0;
  while (true) {
    const size_t e = path.find('/', b);
    std::string part = path.substr(b, e == std::string::npos ? std::string::npos : e - b);
    if (part.empty() || part == "." || part == "..") return false;
    parts->push_back(std::move(part));
    if (e == std::string::npos) return true;
    b = e + 1;
  }
}

// Opens the regular file at the relative path under the folder dirFd, going
// through real folders only. shown is the path as the user knows it.
Fd OpenFileIn(int dirFd, const std::string& rel, const std::string& shown, std::string* error) {
  std::vector<std::string> parts;
  if (!SplitRelative(rel, &parts)) {
    *error = shown + " is not a path inside the folder";
    return {};
  }
  Fd holder;
  int cur = dirFd;
  std::string walked = shown.substr(0, shown.size() - rel.size());
  for (size_t i = 0; i < parts.size(); ++i) {
    walked += parts[i];
    struct stat st {};
    if (fstatat(cur, parts[i].c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      *error = walked + " cannot be read: " + Errno();
      return {};
    }
    const bool last = i + 1 == parts.size();
    if (!last) {
      if (!S_ISDIR(st.st_mode)) {
        *error = walked + " is " + KindOf(st.st_mode) + ", not a folder";
        return {};
      }
      Fd next(openat(cur, parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      if (!next) {
        *error = walked + " cannot be opened: " + Errno();
        return {};
      }
      holder = std::move(next);
      cur = holder.get();
      walked += "/";
      continue;
    }
    if (!S_ISREG(st.st_mode)) {
      *error = walked + " is " + KindOf(st.st_mode) + ", not a regular file";
      return {};
    }
    // O_NONBLOCK: a pipe put there meanwhile does not block the open.
    Fd f(openat(cur, parts[i].c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!f || fstat(f.get(), &st) != 0) {
      *error = walked + " cannot be opened: " + Errno();
      return {};
    }
    if (!S_ISREG(st.st_mode)) {
      *error = walked + " is " + KindOf(st.st_mode) + ", not a regular file";
      return {};
    }
    return f;
  }
  return {};
}

// The whole of an open file, when it holds at most limit bytes.
bool ReadBounded(int fd, const std::string& shown, size_t limit, std::string* text,
                 std::string* error) {
  text->clear();
  char buf[1 << 16];
  while (true) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      *error = shown + " cannot be read: " + Errno();
      return false;
    }
    if (n == 0) return true;
    if (text->size() + static_cast<size_t>(n) > limit) {
      *error = shown + " is more than " + std::to_string(limit >> 20) +
               " MB, the most a file of a dump may hold";
      return false;
    }
    text->append(buf, static_cast<size_t>(n));
  }
}

bool WriteAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// The names in a folder, without "." and "..".
bool Entries(int dirFd, std::vector<std::string>* names) {
  const int fd = dup(dirFd);
  if (fd < 0) return false;
  DIR* d = fdopendir(fd);
  if (!d) {
    ::close(fd);
    return false;
  }
  rewinddir(d);
  errno = 0;
  while (const dirent* e = readdir(d)) {
    const std::string n = e->d_name;
    if (n != "." && n != "..") names->push_back(n);
    errno = 0;
  }
  const bool ok = errno == 0;
  closedir(d);
  return ok;
}

// Renames, never over an existing name.
int RenameNoReplace(int fromDir, const std::string& from, int toDir, const std::string& to) {
  if (renameat2(fromDir, from.c_str(), toDir, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return -1;
  // A file system without the flag.
  struct stat st {};
  if (fstatat(toDir, to.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    errno = EEXIST;
    return -1;
  }
  return renameat(fromDir, from.c_str(), toDir, to.c_str());
}

// dir as the folder it is in and its name there.
bool ParentAndName(const std::string& dir, std::string* parent, std::string* name,
                   std::string* error) {
  namespace fs = std::filesystem;
  std::string p = dir;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  fs::path path(p);
  if (path.filename().empty() || path.filename() == "." || path.filename() == "..") {
    std::error_code ec;
    path = fs::canonical(path, ec);
    if (ec) {
      *error = "\"" + dir + "\" cannot be found: " + ec.message();
      return false;
    }
  }
  *name = path.filename().string();
  if (name->empty()) {
    *error = "\"" + dir + "\" cannot be a dump folder: give a folder inside it";
    return false;
  }
  *parent = path.parent_path().empty() ? "." : path.parent_path().string();
  return true;
}

// What a folder holds that an earlier dump wrote, and what it does not.
struct OldFolder {
  Fd fd;
  struct stat st {};
  std::vector<std::string> ours;  // files the dump wrote, relative paths
  std::vector<std::string> kindFolders;
  std::map<std::string, std::string> kept;  // relative path -> why it is not the dump's
};

bool ReadOldFolder(int parentFd, const std::string& name, const std::string& dir, OldFolder* old,
                   std::string* error) {
  old->fd = Fd(openat(parentFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!old->fd || fstat(old->fd.get(), &old->st) != 0) {
    *error = "\"" + dir + "\" cannot be opened: " + Errno();
    return false;
  }
  std::vector<std::string> entries;
  if (!Entries(old->fd.get(), &entries)) {
    *error = "\"" + dir + "\" cannot be listed: " + Errno();
    return false;
  }
  // The files the order file names that have the dump's own names.
  std::set<std::string> listed;
  struct stat st {};
  const std::string orderShown = dir + "/" + kDumpOrderFile;
  if (fstatat(old->fd.get(), kDumpOrderFile, &st, AT_SYMLINK_NOFOLLOW) == 0) {
    Fd f = OpenFileIn(old->fd.get(), kDumpOrderFile, orderShown, error);
    std::string order;
    if (!f || !ReadBounded(f.get(), orderShown, kMaxDumpFileBytes, &order, error)) {
      *error += "; it is not the order file of a dump: move it away";
      return false;
    }
    std::istringstream in(order);
    for (std::string line; std::getline(in, line);) {
      line = upz::Trim(line);
      if (IsDumpFilePath(line)) listed.insert(line);
    }
  } else if (!entries.empty()) {
    *error = "\"" + dir + "\" is not empty and holds no dump (no " + kDumpOrderFile +
             "): give an empty or new folder";
    return false;
  }
  // Why a file of the folder is not one the dump wrote.
  auto why = [&](const std::string& rel, const struct stat& s) -> std::string {
    if (!S_ISREG(s.st_mode)) return KindOf(s.st_mode);
    if (!IsDumpFilePath(rel)) return "not a name the dump gives";
    return std::string(kDumpOrderFile) + " does not name it";
  };
  for (const std::string& e : entries) {
    if (e == kDumpOrderFile) continue;
    if (fstatat(old->fd.get(), e.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      *error = dir + "/" + e + " cannot be read: " + Errno();
      return false;
    }
    if (S_ISDIR(st.st_mode) && IsDumpFolderName(e)) {
      Fd k(openat(old->fd.get(), e.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      std::vector<std::string> inner;
      if (!k || !Entries(k.get(), &inner)) {
        *error = dir + "/" + e + " cannot be listed: " + Errno();
        return false;
      }
      old->kindFolders.push_back(e);
      for (const std::string& i : inner) {
        const std::string rel = e + "/" + i;
        struct stat is {};
        if (fstatat(k.get(), i.c_str(), &is, AT_SYMLINK_NOFOLLOW) != 0) {
          *error = dir + "/" + rel + " cannot be read: " + Errno();
          return false;
        }
        if (S_ISREG(is.st_mode) && listed.count(rel))
          old->ours.push_back(rel);
        else
          old->kept[rel] = why(rel, is);
      }
    } else if (S_ISREG(st.st_mode) && listed.count(e)) {
      old->ours.push_back(e);
    } else {
      old->kept[e] = why(e, st);
    }
  }
  return true;
}

// The folder a dump is written into, beside the one it is to replace: what
// was made in it, so that a failed dump removes exactly that.
class NewFolder {
 public:
  NewFolder(int parentFd, std::string parentShown)
      : fParent(parentFd), fParentShown(std::move(parentShown)) {}
  ~NewFolder() { Remove(); }
  NewFolder(const NewFolder&) = delete;
  NewFolder& operator=(const NewFolder&) = delete;

  bool Make(const std::string& besides, mode_t mode, std::string* error) {
    std::random_device rd;
    for (int attempt = 0; attempt < 100; ++attempt) {
      char suffix[16];
      std::snprintf(suffix, sizeof suffix, "%08x", static_cast<unsigned>(rd()));
      const std::string name = "." + besides + ".fbsync-" + suffix;
      if (mkdirat(fParent, name.c_str(), mode) == 0) {
        fName = name;
        fFd = Fd(openat(fParent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!fFd) {
          *error = "cannot open the new folder " + Shown() + ": " + Errno();
          return false;
        }
        return true;
      }
      if (errno != EEXIST) break;
    }
    *error = "cannot make a new folder in " + fParentShown + ": " + Errno();
    return false;
  }
  const std::string& Name() const { return fName; }
  std::string Shown() const { return fParentShown + "/" + fName; }
  int FdOf() const { return fFd.get(); }

  // The folder of a relative path's first component, made when missing.
  int Folder(const std::string& folder, std::string* error) {
    if (folder.empty()) return fFd.get();
    auto it = fFolders.find(folder);
    if (it != fFolders.end()) return it->second.get();
    if (mkdirat(fFd.get(), folder.c_str(), 0777) != 0) {
      *error = "cannot make the folder " + Shown() + "/" + folder + ": " + Errno();
      return -1;
    }
    fMadeFolders.push_back(folder);
    Fd fd(openat(fFd.get(), folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd) {
      *error = "cannot open the folder " + Shown() + "/" + folder + ": " + Errno();
      return -1;
    }
    return fFolders.emplace(folder, std::move(fd)).first->second.get();
  }

  // Writes a new file and flushes it to the disk.
  bool Write(const std::string& rel, const std::string& text, std::string* error) {
    const size_t slash = rel.find('/');
    const std::string folder = slash == std::string::npos ? "" : rel.substr(0, slash);
    const std::string file = slash == std::string::npos ? rel : rel.substr(slash + 1);
    const int dirFd = Folder(folder, error);
    if (dirFd < 0) return false;
    Fd f(openat(dirFd, file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (!f) {
      *error = "cannot make " + Shown() + "/" + rel + ": " + Errno();
      return false;
    }
    fMadeFiles.push_back(rel);
    if (!WriteAll(f.get(), text) || fsync(f.get()) != 0 || !f.Close()) {
      *error = "cannot write " + Shown() + "/" + rel + ": " + Errno();
      return false;
    }
    return true;
  }

  // Gives the folder and what was made in it to owner (a dump run by root
  // in a user's folder stays the user's).
  void GiveTo(uid_t uid, gid_t gid) {
    for (const std::string& f : fMadeFiles)
      (void)fchownat(fFd.get(), f.c_str(), uid, gid, AT_SYMLINK_NOFOLLOW);
    for (const std::string& f : fMadeFolders)
      (void)fchownat(fFd.get(), f.c_str(), uid, gid, AT_SYMLINK_NOFOLLOW);
    (void)fchown(fFd.get(), uid, gid);
  }

  // The folder has taken the place of the old one: nothing to remove.
  void Keep() {
    fName.clear();
    fFd = Fd();
  }
  // Removes what was made, and the folder when that leaves it empty.
  void Remove() {
    if (fName.empty()) return;
    for (const std::string& f : fMadeFiles) {
      const size_t slash = f.find('/');
      const int dirFd = slash == std::string::npos ? fFd.get() : fFolders[f.substr(0, slash)].get();
      (void)unlinkat(dirFd, (slash == std::string::npos ? f : f.substr(slash + 1)).c_str(), 0);
    }
    fFolders.clear();
    for (const std::string& f : fMadeFolders) (void)unlinkat(fFd.get(), f.c_str(), AT_REMOVEDIR);
    fFd = Fd();
    (void)unlinkat(fParent, fName.c_str(), AT_REMOVEDIR);
    fName.clear();
  }

 private:
  int fParent;
  std::string fParentShown, fName;
  Fd fFd;
  std::map<std::string, Fd> fFolders;
  std::vector<std::string> fMadeFiles, fMadeFolders;
};

// Moves the entries one folder keeps from an old folder into a new one,
// and back again if one cannot be moved.
class Carried {
 public:
  Carried(int from, NewFolder* to) : fFrom(from), fTo(to) {}
  ~Carried() { Back(); }
  bool Move(const std::string& rel, const std::string& dir, std::string* error) {
    const size_t slash = rel.find('/');
    const std::string folder = slash == std::string::npos ? "" : rel.substr(0, slash);
    const std::string file = slash == std::string::npos ? rel : rel.substr(slash + 1);
    Fd from;
    if (!folder.empty()) {
      from = Fd(openat(fFrom, folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      if (!from) {
        *error = "cannot open " + dir + "/" + folder + ": " + Errno();
        return false;
      }
    }
    const int toFd = fTo->Folder(folder, error);
    if (toFd < 0) return false;
    const int fromFd = folder.empty() ? fFrom : from.get();
    if (RenameNoReplace(fromFd, file, toFd, file) != 0) {
      *error = "cannot move " + dir + "/" + rel + " into " + fTo->Shown() + ": " + Errno();
      return false;
    }
    fMoved.push_back({rel, std::move(from), toFd});
    return true;
  }
  void Done() { fMoved.clear(); }
  // The entries moved so far go back where they were.
  void Back() {
    for (auto it = fMoved.rbegin(); it != fMoved.rend(); ++it) {
      const size_t slash = it->rel.find('/');
      const std::string file = slash == std::string::npos ? it->rel : it->rel.substr(slash + 1);
      (void)RenameNoReplace(it->toFd, file, it->from ? it->from.get() : fFrom, file);
    }
    fMoved.clear();
  }

 private:
  struct Moved {
    std::string rel;
    Fd from;  // its old folder, unless it was at the top
    int toFd;
  };
  int fFrom;
  NewFolder* fTo;
  std::vector<Moved> fMoved;
};

}  // namespace

bool WriteDump(const std::vector<DumpFile>& files, const std::string& dir, std::string* error,
               std::string* note) {
  std::set<std::string> paths;
  for (const DumpFile& f : files)
    if (!IsDumpFilePath(f.Path) || f.Path == kDumpOrderFile || !paths.insert(f.Path).second) {
      *error = "\"" + f.Path + "\" is not a file name a dump may write";
      return false;
    }
  std::string parent, name;
  if (!ParentAndName(dir, &parent, &name, error)) return false;
  std::error_code ec;
  std::filesystem::create_directories(parent, ec);
  Fd parentFd(open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!parentFd) {
    *error = "cannot open the folder " + parent + ": " + Errno();
    return false;
  }

  // An earlier dump in the folder: what it wrote, and what else it holds.
  OldFolder old;
  bool hadOld = false;
  struct stat st {};
  if (fstatat(parentFd.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    if (S_ISLNK(st.st_mode)) {
      *error = "\"" + dir + "\" is a symbolic link: give the folder it points to";
      return false;
    }
    if (!S_ISDIR(st.st_mode)) {
      *error = "\"" + dir + "\" is not a folder";
      return false;
    }
    if (!ReadOldFolder(parentFd.get(), name, dir, &old, error)) return false;
    hadOld = true;
  } else if (errno != ENOENT) {
    *error = "\"" + dir + "\" cannot be read: " + Errno();
    return false;
  }
  // Nothing the dump did not write is written over.
  for (const DumpFile& f : files) {
    const size_t slash = f.Path.find('/');
    for (const std::string& p :
         {f.Path, slash == std::string::npos ? std::string() : f.Path.substr(0, slash)}) {
      auto k = old.kept.find(p);
      if (p.empty() || k == old.kept.end()) continue;
      *error = dir + "/" + p + " was not written by fbsync dump (" + k->second +
               ") and the dump writes " + f.Path + ": move it away and dump again";
      return false;
    }
  }

  // The dump is written in full beside the folder first.
  NewFolder fresh(parentFd.get(), parent);
  // Private until it is whole, then given the old folder's mode.
  if (!fresh.Make(name, hadOld ? 0700 : 0777, error)) return false;
  std::string list;
  for (const DumpFile& f : files) {
    if (!fresh.Write(f.Path, f.Text, error)) {
      *error += "; " + dir + " is left as it was";
      return false;
    }
    list += f.Path + "\n";
  }
  if (!fresh.Write(kDumpOrderFile, list, error)) {
    *error += "; " + dir + " is left as it was";
    return false;
  }
  if (hadOld) (void)fchmod(fresh.FdOf(), old.st.st_mode & 07777);
  if (hadOld && geteuid() == 0 && old.st.st_uid != 0) fresh.GiveTo(old.st.st_uid, old.st.st_gid);

  // What the dump did not write comes along.
  Carried carried(old.fd.get(), &fresh);
  for (const auto& [rel, why] : old.kept)
    if (!carried.Move(rel, dir, error)) {
      *error += "; " + dir + " is left as it was";
      return false;
    }
  if (!hadOld) {
    if (RenameNoReplace(parentFd.get(), fresh.Name(), parentFd.get(), name) != 0) {
      *error = "cannot rename " + fresh.Shown() + " to " + dir + ": " + Errno();
      return false;
    }
    fresh.Keep();
    (void)fsync(parentFd.get());
    return true;
  }
  // The two folders swap names; without an exchange in the file system the
  // old one is first renamed aside.
  std::string aside = fresh.Name();
  if (renameat2(parentFd.get(), fresh.Name().c_str(), parentFd.get(), name.c_str(),
                RENAME_EXCHANGE) != 0) {
    if (errno != EINVAL && errno != ENOSYS) {
      *error = "cannot put " + fresh.Shown() + " in the place of " + dir + ": " + Errno();
      return false;
    }
    aside = fresh.Name() + "-old";
    if (RenameNoReplace(parentFd.get(), name, parentFd.get(), aside) != 0) {
      *error = "cannot rename " + dir + " aside: " + Errno();
      return false;
    }
    if (RenameNoReplace(parentFd.get(), fresh.Name(), parentFd.get(), name) != 0) {
      *error = "cannot rename " + fresh.Shown() + " to " + dir + ": " + Errno();
      (void)RenameNoReplace(parentFd.get(), aside, parentFd.get(), name);
      return false;
    }
  }
  carried.Done();
  fresh.Keep();
  (void)fsync(parentFd.get());

  // The earlier dump's own files go, then its folders, which are empty by now.
  const int oldFd = old.fd.get();
  std::map<std::string, Fd> folders;
  for (const std::string& f : old.kindFolders)
    folders[f] = Fd(openat(oldFd, f.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  for (const std::string& rel : old.ours) {
    const size_t slash = rel.find('/');
    const int at = slash == std::string::npos ? oldFd : folders[rel.substr(0, slash)].get();
    const std::string file = slash == std::string::npos ? rel : rel.substr(slash + 1);
    if (at >= 0 && fstatat(at, file.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
      (void)unlinkat(at, file.c_str(), 0);
  }
  folders.clear();
  (void)unlinkat(oldFd, kDumpOrderFile, 0);
  for (const std::string& f : old.kindFolders) (void)unlinkat(oldFd, f.c_str(), AT_REMOVEDIR);
  if (unlinkat(parentFd.get(), aside.c_str(), AT_REMOVEDIR) != 0 && note)
    *note = "the earlier dump's folder is left as " + parent + "/" + aside + ": " + Errno();
  return true;
}

bool ReadDump(const std::string& dir, std::vector<DumpFile>* files, std::string* error) {
  Fd root(open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!root) {
    *error = "\"" + dir + "\" cannot be opened: " + Errno();
    return false;
  }
  const std::string orderShown = dir + "/" + kDumpOrderFile;
  struct stat st {};
  if (fstatat(root.get(), kDumpOrderFile, &st, AT_SYMLINK_NOFOLLOW) != 0) {
    *error = "\"" + dir + "\" is not a dump folder: it holds no " + kDumpOrderFile;
    return false;
  }
  std::string order;
  Fd of = OpenFileIn(root.get(), kDumpOrderFile, orderShown, error);
  if (!of) return false;
  if (!ReadBounded(of.get(), orderShown, kMaxDumpFileBytes, &order, error)) return false;
  size_t total = 0;
  std::istringstream in(order);
  std::vector<std::string> parts;
  for (std::string name; std::getline(in, name);) {
    name = upz::Trim(name);
    if (name.empty() || name[0] == '#') continue;
    if (!SplitRelative(name, &parts)) {
      *error = orderShown + ": \"" + name + "\" is not a file of the folder";
      return false;
    }
    const std::string shown = dir + "/" + name;
    Fd f = OpenFileIn(root.get(), name, shown, error);
    if (!f) {
      *error = orderShown + " names " + name + ", which is not read: " + *error;
      return false;
    }
    std::string text;
    if (!ReadBounded(f.get(), shown, kMaxDumpFileBytes, &text, error)) return false;
    total += text.size();
    if (total > kMaxDumpBytes) {
      *error = "the files " + orderShown + " names hold more than " +
               std::to_string(kMaxDumpBytes >> 20) + " MB together, more than a dump may";
      return false;
    }
    files->push_back({name, std::move(text)});
  }
  return true;
}

}  // namespace fbsync
