// libFuzzer target: the executor's own script loading (the bytes' decoding,
// the Firebird script parser, the problems it lists) on arbitrary bytes must
// end with a statement list or a list of problems, never in a fault, a hang
// or a read outside the text; every line it names lies inside the script.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/script/dbcIBSQLExec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // The first byte picks the server version, the target's dialect and
  // whether the script is kept to its database, as fbsync exec does.
  const uint8_t mode = data[0];
  const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  TIBSQLExec exec;
  exec.SetOnErrorMessage([](TObject*, const std::string&) {});
  exec.SetOnLogNextLine([](TObject*, const std::string&) {});
  exec.IBServerOptions().SetSQLServerVersion(
      static_cast<TIBSQLServerVersionType>(mode % (st_InterBase_75 + 1)));
  exec.SetTargetDialect((mode & 0x10) ? 3 : (mode & 0x20) ? 1 : 0);
  exec.SetKeepDatabase((mode & 0x40) != 0);
  exec.LoadScriptBytes(bytes);

  // Lines end at LF, CR LF or a lone CR, as the script is split into lines.
  std::int32_t lines = 1;
  for (size_t i = 0; i < bytes.size(); ++i)
    if (bytes[i] == '\n' || (bytes[i] == '\r' && (i + 1 == bytes.size() || bytes[i + 1] != '\n')))
      ++lines;
  for (const TScriptProblem& p : exec.LoadProblems())
    if (p.Line < 0 || p.Line > lines + 1) __builtin_trap();
  std::int32_t last = 0;
  for (int i = 0; i < exec.StatementsCount(); ++i) {
    const TStatement* st = exec.GetStatement(i);
    if (st->Line < last || st->Line > lines) __builtin_trap();
    last = st->Line;
  }
  return 0;
}
