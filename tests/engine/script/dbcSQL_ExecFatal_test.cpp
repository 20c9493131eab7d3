// Which failures end a run at once: those after which the database or the
// connection can no longer be trusted, told by Firebird's error codes
// anywhere in the status vector.
#include <ibase.h>

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "engine/script/dbcSQL_Exec.h"
#include "platform/FbAccess.h"

namespace {

struct FatalCase {
  const char* name;
  std::vector<std::intptr_t> codes;
  bool fatal;
};

TEST(ScriptRunStop, FatalErrorsByTheirCodes) {
  const FatalCase cases[] = {
      {"disk full", {isc_io_error, isc_io_write_err}, true},
      {"read error", {isc_io_error, isc_io_read_err}, true},
      {"corrupt page", {isc_db_corrupt, isc_page_type_err}, true},
      {"checksum", {isc_bad_checksum}, true},
      {"connection lost", {isc_network_error}, true},
      {"lost after commit", {isc_net_read_err}, true},
      {"shut down", {isc_att_shutdown}, true},
      {"database shut down", {isc_shutdown}, true},
      {"unavailable", {isc_unavailable}, true},
      {"engine bugcheck", {isc_bug_check}, true},
      {"external file cannot be opened", {isc_io_error, isc_io_open_err}, false},
      {"syntax", {isc_dsql_error, isc_sqlerr}, false},
      {"object in use", {isc_no_meta_update, isc_obj_in_use}, false},
      {"lock conflict", {isc_lock_conflict, isc_deadlock}, false},
      {"no codes", {}, false},
  };
  for (const FatalCase& c : cases) {
    const EFbError e("text", c.codes.empty() ? 0 : c.codes[0], -902, c.codes);
    EXPECT_EQ(TSQLExec::IsFatalError(e), c.fatal) << c.name;
  }
  EXPECT_FALSE(TSQLExec::IsFatalError(std::runtime_error("No space left on device")));
}

}  // namespace
