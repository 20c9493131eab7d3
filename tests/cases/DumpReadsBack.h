// What fbsync dump writes of a database, fbsync reads back as a master: the
// dump of a case's synchronised target, built as a master the way fbsync
// builds one, leaves nothing to change in that target.
#pragma once

struct TSyncLogin;

namespace casedump {

// Dumps aDatabase (a local file of the embedded engine), builds the dump as
// a master and compares it with aDatabase with fbsync's default options: a
// test failure when the dump cannot be written or built, or when the
// comparison finds anything to change or to refuse.
void ExpectDumpReadsBack(const TSyncLogin& aDatabase);

}  // namespace casedump
