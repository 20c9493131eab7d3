// What a run of fbsync diff, apply or exec found and did: the plan's changes,
// the differences left in place with their reasons, the statements run with
// their outcome, what still differs after apply, and the exit code. Printed as
// text lines or as one JSON document (--format json).
#pragma once

#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

#include "cli/FbSyncThreeWay.h"
#include "engine/compare/dbcDBComparer.h"
#include "engine/compare/dbcPlan.h"
#include "platform/FbShutdown.h"

namespace fbsync {

// One statement that ran: its text, and Firebird's message when it failed.
struct StatementRun {
  std::string Statement;
  bool Ok = true;
  std::string Error;
};

struct Outcome {
  std::string Command;   // diff, apply, exec
  bool Planned = false;  // a comparison made the plan (diff, apply)
  std::vector<TPlannedChange> Changes;
  TScriptRefusals Refused;
  bool HasScript = false;  // diff, dry runs: the script is part of the outcome
  std::string Script;
  bool Executed = false;
  std::vector<StatementRun> Ran;
  int Failed = 0;
  bool Verified = false;  // apply compared again after running
  std::vector<TPlannedChange> StillChanges;
  TScriptRefusals StillRefused;
  // The catalogue check (when nothing was left to change): what still
  // differs there, and the differences its rules leave out.
  bool CatalogueChecked = false;
  std::vector<std::string> StillCatalogue;
  std::vector<std::string> LeftOutByRule;
  int ExitCode = 0;
  // With --base: where each object not the same on BASE, MASTER and TARGET
  // was placed.
  bool ThreeWay = false;
  std::vector<Placement> Placements;
  // The target's other attachments, as read before the first change (diff,
  // apply); how the run had the target: "" (nothing to hold), "held" (in
  // single-user shutdown), "forced" (others cut off after their grace),
  // "others stayed" (stopped before any change), "online" (--online).
  bool OthersRead = false;
  std::vector<TFbAttachmentInfo> Others;
  std::string Exclusive;
};

using TextFilter = std::function<std::string(const std::string&)>;

// The outcome as one JSON document (a line break at its end).
std::string OutcomeJson(const Outcome& aOutcome, const TextFilter& aScrub);

// "Not changed (hazard): OBJECT: reason" lines, each with aPrefix.
void PrintRefusals(std::ostream& os, const TScriptRefusals& aRefusals, const TextFilter& aScrub,
                   const std::string& aPrefix = "");

// The placements of a three-way comparison, a line each ("VIEW V: kept:
// added in the target"); a conflict also with the master's and the target's
// definitions.
void PrintPlacements(std::ostream& os, const std::vector<Placement>& aPlacements,
                     const TextFilter& aScrub);

// What still differs after apply: the changes a comparison would still make,
// and the differences it leaves in place.
void PrintStillDiffers(std::ostream& os, const Outcome& aOutcome, const TextFilter& aScrub);

// The catalogue check's findings: "still differs: ..." and "left out by rule:
// ..." lines, each with aPrefix.
void PrintCatalogueCheck(std::ostream& os, const Outcome& aOutcome, const TextFilter& aScrub,
                         const std::string& aPrefix);

}  // namespace fbsync
