// fbsync and the other attachments of its target: who they are, the target
// held to itself in Firebird's single-user shutdown while apply changes its
// structure, and apply --online, which runs only what is safe while others
// write.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "cli/FbSyncOutcome.h"
#include "engine/compare/dbcDBComparer.h"
#include "platform/FbExclusive.h"

class TCustomSQLExec;

namespace fbsync {

// The others as lines: "fbsync: 2 other attachment(s) to TARGET:" then one
// indented line each. Nothing when there are none.
void PrintOthers(std::ostream& err, const std::string& target,
                 const std::vector<TFbAttachmentInfo>& others);

// Why a statement of the script needs the database to itself, or "" when it
// is safe while others write: a rebuilt column (its copy, the triggers it
// makes inactive and every other statement of that rebuild), a trigger made
// inactive, NOT NULL over existing rows, a key or check made over the rows
// of a table that exists already.
std::string NeedsDatabaseToItself(const TCustomSQLExec& aExec, int aIndex);

// apply --online: every statement that needs the database to itself is left
// out (Disabled) and each of its objects is returned as a refusal, "needs
// the database to itself: N other attachment(s)".
TScriptRefusals HoldBackForOnline(TCustomSQLExec& aExec, size_t aOthers);

// The target's other attachments into the outcome, and said on err. One
// that cannot be read is said as a warning; nothing else follows from it.
void ReadOthers(const TFbDatabase& aTarget, const std::string& aName, Outcome& oc,
                std::ostream& err);

// Before apply reads the target: one left in shutdown by a run that ended
// without bringing it online is brought online, and that is said. False
// (said) when it cannot be opened or someone else holds it shut down.
bool BringLeftShutdownOnline(TFbExclusive& aExclusive, const std::string& aName, std::ostream& err);

// Before the first change: the others are waited for (a line every few
// seconds naming who is left), then the target is held in single-user
// shutdown. False (said, "nothing changed") when others stayed past the
// wait, when the login may not shut the database down, or on a failure.
bool TakeTarget(TFbExclusive& aExclusive, const TFbExclusiveSettings& aSettings,
                const std::string& aName, Outcome& oc, std::ostream& err);

}  // namespace fbsync
