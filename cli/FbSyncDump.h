// fbsync dump: a database's schema as one file per object, in a folder per
// kind, and the list of those files in creation order (order.txt). The files
// concatenated in that order are an isql script that builds the schema.
#pragma once

#include <string>
#include <vector>

class TCustomSQLExec;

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

// Writes the files and the order file into dir, made when missing. A folder
// that holds an earlier dump loses the files its order file named first; a
// folder that is not empty and holds no dump is refused. false with the
// reason in *error.
bool WriteDump(const std::vector<DumpFile>& files, const std::string& dir, std::string* error);

}  // namespace fbsync
