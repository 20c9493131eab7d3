/*
 * Renders an Outcome either as one JSON document or as text lines. Texts from the database and the
 * script, such as statements, objects, reasons, notes, definitions and attachment details, pass
 * through the caller's aScrub filter. Each JSON section is written only when its flag in Outcome
 * is set: Planned, ThreeWay, OthersRead, Executed, Verified or CatalogueChecked. exitCode always
 * comes last. ordered_json keeps keys in the order they are inserted, so the document's layout
 * follows the code.
 */
#include "cli/FbSyncOutcome.h"

#include <nlohmann/json.hpp>

#include <ostream>

namespace fbsync {

namespace {

using nlohmann::ordered_json;

// Each change carries a one-element "statements" array. Optional fields are added only when set,
// and TargetRows below zero means unknown, so it is left out while 0 is written.
ordered_json ChangesJson(const std::vector<TPlannedChange>& aChanges, const TextFilter& aScrub) {
  ordered_json a = ordered_json::array();
  for (const TPlannedChange& c : aChanges) {
    ordered_json o = {{"kind", c.Kind},
                      {"name", c.Name},
                      {"action", c.Action},
                      {"statements", ordered_json::array({aScrub(c.Statement)})}};
    // What the statement changes, as far as its writer said.
    const TStatementChange& ch = c.Change;
    if (!ch.Table.empty()) o["table"] = ch.Table;
    if (!ch.Column.empty()) o["column"] = ch.Column;
    if (!ch.OldType.empty()) o["oldType"] = ch.OldType;
    if (!ch.NewType.empty()) o["newType"] = ch.NewType;
    if (ch.LosesRows) o["losesRows"] = true;
    if (ch.TargetRows >= 0) o["rows"] = ch.TargetRows;
    a.push_back(std::move(o));
  }
  return a;
}

ordered_json RefusalsJson(const TScriptRefusals& aRefusals, const TextFilter& aScrub) {
  ordered_json a = ordered_json::array();
  for (const TScriptRefusal& r : aRefusals) {
    ordered_json o = {{"kind", RefusalKindName(r.Kind)},
                      {"object", aScrub(r.Object)},
                      {"reason", aScrub(r.Reason)}};
    // Rows below zero are left out, as for changes.
    if (r.Rows >= 0) o["rows"] = r.Rows;
    a.push_back(std::move(o));
  }
  return a;
}

}  // namespace

std::string OutcomeJson(const Outcome& aOutcome, const TextFilter& aScrub) {
  ordered_json j;
  j["command"] = aOutcome.Command;
  if (aOutcome.Planned) {
    j["changes"] = ChangesJson(aOutcome.Changes, aScrub);
    j["refused"] = RefusalsJson(aOutcome.Refused, aScrub);
  }
  if (aOutcome.ThreeWay) {
    ordered_json a = ordered_json::array();
    for (const Placement& p : aOutcome.Placements) {
      ordered_json o = {{"kind", p.Kind},
                        {"object", aScrub(p.Object)},
                        {"placement", PlacedName(p.Where)},
                        {"note", aScrub(p.Note)}};
      // Only a conflict carries the three sides.
      if (p.Where == Placed::Conflict)
        o["sides"] = {
            {"base", aScrub(p.Base)}, {"master", aScrub(p.Master)}, {"target", aScrub(p.Target)}};
      a.push_back(std::move(o));
    }
    j["placements"] = std::move(a);
  }
  if (aOutcome.OthersRead) {
    ordered_json a = ordered_json::array();
    for (const TFbAttachmentInfo& x : aOutcome.Others) {
      // id, user and since are always written. Remote details appear only when present, and the
      // pid only when it is above zero.
      ordered_json o = {{"id", x.Id}, {"user", aScrub(x.User)}};
      if (!x.RemoteAddress.empty()) o["remoteAddress"] = aScrub(x.RemoteAddress);
      if (!x.RemoteProcess.empty()) o["remoteProcess"] = aScrub(x.RemoteProcess);
      if (x.RemotePid > 0) o["remotePid"] = x.RemotePid;
      o["since"] = x.Since;
      a.push_back(std::move(o));
    }
    j["otherAttachments"] = std::move(a);
  }
  // An empty Exclusive means nothing was held, so the key is omitted.
  if (!aOutcome.Exclusive.empty()) j["exclusive"] = aOutcome.Exclusive;
  if (aOutcome.HasScript) j["script"] = aScrub(aOutcome.Script);
  if (aOutcome.Executed) {
    ordered_json ran = ordered_json::array();
    for (const StatementRun& r : aOutcome.Ran) {
      ordered_json o = {{"statement", aScrub(r.Statement)}, {"ok", r.Ok}};
      if (!r.Ok) o["error"] = aScrub(r.Error);
      ran.push_back(std::move(o));
    }
    j["statements"] = std::move(ran);
    j["failed"] = aOutcome.Failed;
  }
  // Reuses the change and refusal shapes of the plan, so readers parse both alike.
  if (aOutcome.Verified)
    j["stillDiffers"] = {{"changes", ChangesJson(aOutcome.StillChanges, aScrub)},
                         {"refused", RefusalsJson(aOutcome.StillRefused, aScrub)}};
  if (aOutcome.CatalogueChecked) {
    ordered_json d = ordered_json::array(), l = ordered_json::array();
    for (const std::string& s : aOutcome.StillCatalogue) d.push_back(aScrub(s));
    for (const std::string& s : aOutcome.LeftOutByRule) l.push_back(aScrub(s));
    j["catalogue"] = {{"differs", std::move(d)}, {"leftOutByRule", std::move(l)}};
  }
  j["exitCode"] = aOutcome.ExitCode;
  // Texts that are not valid UTF-8 (a database in another character set) are
  // written with the replacement character instead of failing.
  return j.dump(2, ' ', false, ordered_json::error_handler_t::replace) + "\n";
}

void PrintRefusals(std::ostream& os, const TScriptRefusals& aRefusals, const TextFilter& aScrub,
                   const std::string& aPrefix) {
  for (const TScriptRefusal& r : aRefusals)
    os << aPrefix << "Not changed (" << RefusalKindName(r.Kind) << "): " << aScrub(r.Object) << ": "
       << aScrub(r.Reason) << "\n";
}

void PrintPlacements(std::ostream& os, const std::vector<Placement>& aPlacements,
                     const TextFilter& aScrub) {
  // A definition's lines, each shown through the filter and indented.
  auto indented = [&](const std::string& text) {
    std::string r;
    size_t start = 0;
    while (start < text.size()) {
      size_t end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      const std::string line = text.substr(start, end - start);
      if (!line.empty()) r += (r.empty() ? "      " : "\n      ") + aScrub(line);
      start = end + 1;
    }
    return r;
  };
  for (const Placement& p : aPlacements) {
    os << "Three-way: " << aScrub(PlacementObject(p)) << ": " << aScrub(p.Note) << "\n";
    if (p.Where != Placed::Conflict) continue;
    // An empty definition prints "(none)" on the label's line. Otherwise its lines follow beneath.
    os << "    master:" << (p.Master.empty() ? " (none)\n" : "\n" + indented(p.Master) + "\n");
    os << "    target:" << (p.Target.empty() ? " (none)\n" : "\n" + indented(p.Target) + "\n");
  }
}

void PrintStillDiffers(std::ostream& os, const Outcome& aOutcome, const TextFilter& aScrub) {
  // Matching still prints the catalogue check, which then can only show differences left out by
  // rule.
  if (aOutcome.StillChanges.empty() && aOutcome.StillRefused.empty() &&
      aOutcome.StillCatalogue.empty()) {
    os << "The target now matches the master.\n";
    PrintCatalogueCheck(os, aOutcome, aScrub, "  ");
    return;
  }
  os << "The target still differs from the master:\n";
  for (const TPlannedChange& c : aOutcome.StillChanges)
    os << "  still to " << c.Action << ": " << c.Kind << " " << aScrub(c.Name) << "\n";
  PrintRefusals(os, aOutcome.StillRefused, aScrub, "  ");
  PrintCatalogueCheck(os, aOutcome, aScrub, "  ");
}

void PrintCatalogueCheck(std::ostream& os, const Outcome& aOutcome, const TextFilter& aScrub,
                         const std::string& aPrefix) {
  for (const std::string& s : aOutcome.StillCatalogue)
    os << aPrefix << "still differs: " << aScrub(s) << "\n";
  for (const std::string& s : aOutcome.LeftOutByRule)
    os << aPrefix << "left out by rule: " << aScrub(s) << "\n";
}

}  // namespace fbsync
