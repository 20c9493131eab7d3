// The reference ("master") database that the updater carries inside its own
// executable: the resource "CHUANMETA" of type "SP", an LZ4 frame whose
// content is a length-prefixed SynLZ stream of the Firebird database file.
#pragma once

#include <stdexcept>
#include <string>

class ERefDatabaseError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Sets AppPath from the real path of the executable, then unpacks the resource
// through the virtual files AppPath + "CHUANMETA.E2" (the resource bytes) and
// AppPath + "CHUANMETA.E" (the frame's content) into the virtual file
// AppPath + "CHUANMETA.FDB". All three stay reachable by their names (through
// ResolveVirtualFile) until the process ends. Raises on any failure; a failed
// unpack leaves none of the three.
// Call InitVirtualFiles() first.
void UnpackReferenceDatabase();

// Decodes the LZ4 frame file source into the file target (created anew; a
// virtual file when the name is virtual or virtual creation is on). Raises on
// any failure, naming the file and the fault; a partly written target is
// removed.
void DecodeLZ4File(const std::string& source, const std::string& target);

// Decodes a length-prefixed SynLZ file (a signed 32-bit little-endian byte
// count N, then N bytes of SynLZ data) into the file target. A declared length
// of 0 leaves the target an empty file. Raises on any failure as above. Both
// files are used through mappings where the file system allows it, so the
// memory in use is about the decoded size; neither may change meanwhile.
void DecodeSynLZFile(const std::string& source, const std::string& target);
