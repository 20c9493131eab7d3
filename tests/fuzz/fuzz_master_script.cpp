// libFuzzer target: the reading of a script given as MASTER (the nesting
// bound, the bytes' decoding, the Firebird script parser, the check that
// every statement belongs to a schema) on arbitrary bytes must end with a
// statement list or a list of refusals, never in a fault, a hang or a read
// outside the text; every line it names lies inside the script, and a script
// it does not refuse holds nothing but what defines a schema.
#include <cstddef>
#include <cstdint>
#include <string>

#include "cli/FbSyncMaster.h"
#include "engine/script/dbcIBSQLExec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // The first byte picks the target's dialect.
  fbsync::DatabaseDefaults defaults;
  defaults.Dialect = (data[0] & 1) ? 1 : 3;
  std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::int32_t lines = 1;
  for (size_t i = 0; i < bytes.size(); ++i)
    if (bytes[i] == '\n' || (bytes[i] == '\r' && (i + 1 == bytes.size() || bytes[i + 1] != '\n')))
      ++lines;

  TIBSQLExec exec;
  exec.SetOnLogNextLine([](TObject*, const std::string&) {});
  fbsync::DatabaseDefaults built;
  const std::vector<fbsync::MasterRefusal> refused =
      fbsync::ReadMasterScript(bytes, defaults, exec, &built);
  if (built.Dialect != 1 && built.Dialect != 3) __builtin_trap();
  int last = -1;
  for (const fbsync::MasterRefusal& r : refused) {
    if (r.Line < 0 || r.Line > lines + 1 || r.Line <= last || r.Reason.empty()) __builtin_trap();
    last = r.Line;
  }
  if (!refused.empty()) return 0;
  for (int i = 0; i < exec.StatementsCount(); ++i) {
    const TStatement* st = exec.GetStatement(i);
    if (st->Line < 1 || st->Line > lines) __builtin_trap();
    switch (st->Typ) {
      case stSelect:
      case stInsert:
      case stUpdate:
      case stDelete:
      case stExecuteBlock:
      case stSetBlobFile:
        __builtin_trap();  // passed as schema
      default:
        if (!fbsync::WhyNoSchemaStatement(*st).empty()) __builtin_trap();
    }
  }
  return 0;
}
