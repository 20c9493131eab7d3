// The dump (fbsync dump, the update run's copy of its reference): a database's schema as one file
// per object, in a folder per kind, and the list of those files in creation order (order.txt). The
// files concatenated in that order are an isql script that builds the schema.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

class TCustomSQLExec;
struct TSyncLogin;

namespace fbsync {

struct DumpFile {
  std::string Path;  // relative to the dump folder: "tables/CUSTOMER.sql"
  std::string Text;
};

// The files of a creation script (the comparison of a database with an empty
// one), in creation order. Script control (SET NAMES, CONNECT, RECONNECT, ...)
// and comments are left out; each file sets its own terminator around
// procedures and triggers.
std::vector<DumpFile> SplitCreationScript(const TCustomSQLExec& script);

// Whether a folder name, or a path relative to the dump folder, is one that
// SplitCreationScript makes ("tables", "tables/CUSTOMER.sql", "grants.sql").
bool IsDumpFolderName(std::string_view name);
bool IsDumpFilePath(std::string_view path);

// The most a file of a dump folder, and all of them together, may hold when
// it is read.
inline constexpr size_t kMaxDumpFileBytes = size_t{64} << 20;
inline constexpr size_t kMaxDumpBytes = size_t{512} << 20;

// Writes the files and the order file as the folder dir. The dump is written
// into a new folder beside dir, which then takes dir's place, so that a dump
// that fails leaves dir as it was. dir may be missing, empty, or hold an
// earlier dump: the files that dump wrote (named by its order file, of the
// dump's own names, regular files) go; anything else in dir (a .git folder, a
// README) is carried over untouched. A folder that is not empty and holds no
// dump is refused, and so is one where the new dump would write over
// something it did not write. No symbolic link is followed. false with the
// reason in *error; *note (when given) may tell what was left behind.
bool WriteDump(const std::vector<DumpFile>& files, const std::string& dir, std::string* error,
               std::string* note = nullptr);

// Reads a dump folder: the files its order file names, in that order. Only
// regular files inside dir are read, none through a symbolic link, each of
// at most kMaxDumpFileBytes. false with the reason (the file and why) in
// *error.
bool ReadDump(const std::string& dir, std::vector<DumpFile>* files, std::string* error);

// The dump of a database's schema with fbsync's comparison options (character
// sets, positions, comments, sequences' start values): the comparison with
// an empty database of the same default character set and dialect, made in
// a private temporary folder. false with the reason in *error.
bool DumpDatabase(const TSyncLogin& database, std::vector<DumpFile>* files, std::string* error);

}  // namespace fbsync
