// The update run and the other workstations attached to the customer
// database: who they are, the wait for them to leave, and the database held
// in Firebird's single-user shutdown for the structure phase (FbExclusive.h).
//
// The settings are read from exclusive.txt in the application folder, lines
// in the manner of server.txt:
//   WAITSECONDS:60    how long the others get to leave (default 60)
//   FORCEAFTER:30     when they stay: cut them off after this grace in
//                     seconds (their unsaved work is rolled back); without
//                     this line the run stops before any change instead
#pragma once

#include <functional>
#include <string>

#include "platform/FbExclusive.h"

// exclusive.txt in appPath; defaults without it or for a line that is not a
// number. A progress line every five seconds.
TFbExclusiveSettings ReadExclusiveSettings(const std::string& appPath);

// The attachment in one line of the run's log: "SYSDBA từ 127.0.0.1
// (isql-fb, tiến trình 1234) từ lúc 2026-12-14 13:55:31".
std::string DescribeAttachmentVi(const TFbAttachmentInfo& a);

using TRunLog = std::function<void(const std::string&)>;

// Before the copy: a database left in shutdown by a run that ended without
// bringing it online is brought online, and the log says so. Raises
// Exception (logged) when it is shut down and someone else holds it.
void BringLeftShutdownOnline(TFbExclusive& aExclusive, const TRunLog& aLog);

// Before the first change: names the others in the log, waits for them (a
// line every few seconds naming who is left), then holds the database.
// Raises Exception (logged, nothing changed) when they stay past the wait
// and no forcing is set, or when the login may not shut the database down.
void HoldForStructure(TFbExclusive& aExclusive, const TFbExclusiveSettings& aSettings,
                      const TRunLog& aLog);

// After the structure phase, every attachment closed: the database online
// again, said in the log (a failure too, with what to do).
void ReleaseAfterStructure(TFbExclusive& aExclusive, const TRunLog& aLog) noexcept;
