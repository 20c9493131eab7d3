/*
 * Decides, statement by statement, which parts of an apply script need the target to itself. For
 * --online it disables those statements and turns them into refusals. It also reports the target's
 * other attachments, brings back online a target left shut down by an earlier run, and takes the
 * target into single-user shutdown, reporting each outcome on err. The functions share the Outcome
 * fields OthersRead, Others and Exclusive. The script helpers rescan the whole script on every
 * call, so HoldBackForOnline does quadratic work in the number of statements.
 */
#include "cli/FbSyncOthers.h"

#include <cctype>
#include <ostream>
#include <set>

#include "engine/script/dbcSQL_Exec.h"
#include "platform/StrUtils.h"

namespace fbsync {

namespace {

// Collects up to count whitespace-separated words of the upper-cased statement, joined by single
// spaces. For example, "alter   trigger T inactive" with count 2 gives "ALTER TRIGGER". Fewer
// words come back when the text runs out.
std::string FirstWords(const TStatement& st, size_t count) {
  const std::string text = upz::UpperCase(st.TrimmedText());
  std::string r;
  size_t i = 0, words = 0;
  while (i < text.size() && words < count) {
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    size_t e = i;
    while (e < text.size() && !std::isspace(static_cast<unsigned char>(text[e]))) ++e;
    // An empty word only happens once trailing whitespace has been skipped to the end, so the loop
    // ends there.
    if (e == i) break;
    r += (r.empty() ? "" : " ") + text.substr(i, e - i);
    i = e;
    ++words;
  }
  return r;
}

// Trailing spaces and semicolons are stripped before the comparison, so "... INACTIVE;" matches.
// The text is upper-cased, so word must be given in upper case.
bool EndsWithWord(const TStatement& st, const std::string& word) {
  std::string text = upz::UpperCase(st.TrimmedText());
  while (!text.empty() &&
         (std::isspace(static_cast<unsigned char>(text.back())) || text.back() == ';'))
    text.pop_back();
  return text.size() >= word.size() &&
         text.compare(text.size() - word.size(), word.size(), word) == 0;
}

// The statement copies or checks a column's rows, or makes a trigger
// inactive for that copy: a statement only a rebuild writes.
bool IsRebuildStep(const TStatement& st) {
  // Only a statement tied to a column can be part of a rebuild.
  if (st.Change.Column.empty()) return false;
  const std::string head = FirstWords(st, 2);
  return head.rfind("UPDATE ", 0) == 0 || head == "EXECUTE BLOCK" ||
         (head == "ALTER TRIGGER" && EndsWithWord(st, "INACTIVE"));
}

// The constraint kinds that NeedsDatabaseToItself counts as a key or check made over a table's
// rows.
bool IsKey(TDbObject t) {
  return t == dboPKey || t == dboFKey || t == dboUnique || t == dboCheck || t == dboConstraint;
}

// The tables the script creates: their rows are none while it runs.
std::set<std::string> CreatedTables(const TCustomSQLExec& x) {
  std::set<std::string> r;
  for (int i = 0; i < x.StatementsCount(); ++i) {
    const TStatement* st = x.GetStatement(i);
    // Only a CREATE of a table counts. The name is compared as stored in ObjName against the names
    // that NeedsDatabaseToItself derives.
    if (st->ObjType == dboTable && st->Operation == odbCreate) r.insert(st->ObjName);
  }
  return r;
}

// The key "TABLE.COLUMN" ties every statement of one column's rebuild together.
std::string ColumnKey(const TStatement& st) {
  return st.Change.Table + "." + st.Change.Column;
}

// The columns the script rebuilds.
std::set<std::string> RebuiltColumns(const TCustomSQLExec& x) {
  std::set<std::string> r;
  for (int i = 0; i < x.StatementsCount(); ++i)
    if (IsRebuildStep(*x.GetStatement(i))) r.insert(ColumnKey(*x.GetStatement(i)));
  return r;
}

}  // namespace

void PrintOthers(std::ostream& err, const std::string& target,
                 const std::vector<TFbAttachmentInfo>& others) {
  if (others.empty()) return;
  err << "fbsync: " << others.size() << " other attachment(s) to " << target << ":\n";
  for (const TFbAttachmentInfo& a : others)
    err << "  " << upz::EscapeControlChars(DescribeAttachment(a)) << "\n";
}

std::string NeedsDatabaseToItself(const TCustomSQLExec& aExec, int aIndex) {
  const TStatement& st = *aExec.GetStatement(aIndex);
  // Statements for which IsUpdateStatType is false never need the database to itself.
  if (!IsUpdateStatType(st.Typ)) return "";
  // Any update statement on a rebuilt column is reported, not only the copy step. For example, an
  // ALTER of T.C is held back whenever the script also has an UPDATE of T.C.
  if (!st.Change.Column.empty() && RebuiltColumns(aExec).count(ColumnKey(st)))
    return "column " + ColumnKey(st) +
           " is rebuilt (its values copied, its table's triggers made "
           "inactive meanwhile)";
  const std::string head = FirstWords(st, 2);
  if (head == "ALTER TRIGGER" && EndsWithWord(st, "INACTIVE")) return "a trigger is made inactive";
  // The table comes from the change record, then from the owner name. It is parsed from the text
  // only when both are empty.
  std::string table = st.Change.Table.empty() ? st.OwnName : st.Change.Table;
  const std::string text = upz::UpperCase(st.TrimmedText());
  if (table.empty() && head == "ALTER TABLE") {
    // The table's name, after those two words (quoted or not).
    std::string rest =
        upz::Trim(st.TrimmedText().substr(st.TrimmedText().find_first_of(" \t\r\n")));
    rest = upz::Trim(rest.substr(5));
    // A quoted name keeps its case. An unquoted one is upper-cased, as Firebird folds it.
    if (!rest.empty() && rest[0] == '"') {
      table = rest.substr(1, rest.find('"', 1) - 1);
    } else {
      table = upz::UpperCase(rest.substr(0, rest.find_first_of(" \t\r\n")));
    }
  }
  // Plain text search on the upper-cased statement. The leading spaces keep, for example, "UNIQUE"
  // from matching inside an identifier that starts a word later.
  const bool addsKey =
      head == "ALTER TABLE" && text.find(" ADD ") != std::string::npos &&
      (text.find(" PRIMARY KEY") != std::string::npos ||
       text.find(" UNIQUE") != std::string::npos ||
       text.find(" FOREIGN KEY") != std::string::npos || text.find(" CHECK") != std::string::npos);
  // A table this script creates has no rows yet, so constraints on it are harmless.
  const bool existing = !table.empty() && !CreatedTables(aExec).count(table);
  // "DROP NOT NULL" relaxes a column and so does not count.
  const bool notNull = text.find(" NOT NULL") != std::string::npos &&
                       text.find("DROP NOT NULL") == std::string::npos;
  // The NOT NULL reason is checked before the key reason and wins when both apply.
  if (existing && (st.Change.Hazard == THazardCheck::NullsInColumn || notNull))
    return "NOT NULL over the rows of " + table;
  if (existing && ((IsKey(st.ObjType) && st.Operation != odbDrop) || addsKey))
    return "a key or check over the rows of " + table;
  return "";
}

TScriptRefusals HoldBackForOnline(TCustomSQLExec& aExec, size_t aOthers) {
  TScriptRefusals refused;
  std::set<std::string> named;
  // With aOthers 1 this reads "1 other attachment", with 3 "3 other attachments".
  const std::string reason = "needs the database to itself: " + std::to_string(aOthers) +
                             " other attachment" + (aOthers == 1 ? "" : "s");
  for (int i = 0; i < aExec.StatementsCount(); ++i) {
    TStatement* st = aExec.GetStatement(i);
    // Statements already disabled are neither checked nor reported.
    if (st->Disabled) continue;
    const std::string why = NeedsDatabaseToItself(aExec, i);
    if (why.empty()) continue;
    st->Disabled = true;
    // A column is named "COLUMN TABLE.COLUMN". Anything else uses its caption, cut at the first
    // line break.
    std::string object = st->ObjType == dboField && !st->OwnName.empty()
                             ? "COLUMN " + st->OwnName + "." + st->ObjName
                             : st->Caption();
    if (size_t eol = object.find_first_of("\r\n"); eol != std::string::npos) object.resize(eol);
    // Every matching statement is disabled, but only the first per object becomes a refusal. Its
    // why stands for the rest.
    if (!named.insert(object).second) continue;
    TScriptRefusal r;
    r.Object = object;
    r.Reason = reason + " (" + why + ")";
    r.Kind = TRefusalKind::Refused;
    refused.push_back(r);
  }
  return refused;
}

void ReadOthers(const TFbDatabase& aTarget, const std::string& aName, Outcome& oc,
                std::ostream& err) {
  try {
    const TFbDatabaseUse use = FbDatabaseUse(aTarget);
    // OthersRead is set only after a successful read, so a failed read leaves otherAttachments out
    // of the JSON.
    oc.OthersRead = true;
    oc.Others = use.Others;
    PrintOthers(err, aName, use.Others);
    // A shut-down target is reported but not treated as a failure here.
    if (use.Mode != TFbShutdownMode::Online)
      err << "fbsync: " << aName << " is shut down (" << ShutdownModeName(use.Mode) << ")\n";
  } catch (const std::exception& e) {
    err << "fbsync: warning: the other attachments to " << aName
        << " could not be read: " << e.what() << "\n";
  }
}

bool BringLeftShutdownOnline(TFbExclusive& aExclusive, const std::string& aName,
                             std::ostream& err) {
  try {
    // Returns the mode found before recovery, so the message appears only when it really was shut
    // down.
    const TFbShutdownMode was = aExclusive.RecoverLeftShutdown();
    if (was != TFbShutdownMode::Online)
      err << "fbsync: " << aName << " was shut down (" << ShutdownModeName(was)
          << "), left so by a run that ended without bringing it online; it is online again\n";
    return true;
  } catch (const EFbError& e) {
    err << "fbsync: " << e.what() << "\n";
    // The gfix hint is added only for a shutdown error. Other EFbError failures just print their
    // message.
    if (FbIsShutdownError(e))
      err << "fbsync: " << aName
          << " is shut down and someone holds it; nothing changed. When that run has ended, "
             "bring it online with gfix -online\n";
    return false;
  }
}

bool TakeTarget(TFbExclusive& aExclusive, const TFbExclusiveSettings& aSettings,
                const std::string& aName, Outcome& oc, std::ostream& err) {
  std::vector<TFbAttachmentInfo> stayed;
  std::string reason;
  TFbExclusive::TResult r;
  try {
    // The callback prints who is still attached each time Acquire reports a wait. stayed and
    // reason are filled for the result cases below.
    r = aExclusive.Acquire(
        aSettings,
        [&](const std::vector<TFbAttachmentInfo>& left, int seconds) {
          err << "fbsync: waiting up to " << seconds << " s for " << left.size()
              << " other attachment(s) to leave " << aName << ":\n";
          for (const TFbAttachmentInfo& a : left)
            err << "  " << upz::EscapeControlChars(DescribeAttachment(a)) << "\n";
          err.flush();
        },
        &stayed, &reason);
  } catch (const std::exception& e) {
    err << "fbsync: " << e.what() << "\nfbsync: " << aName
        << " could not be held for the change; nothing changed\n";
    // An exception leaves oc.Exclusive untouched, so the JSON has no "exclusive" key.
    return false;
  }
  switch (r) {
    case TFbExclusive::Held:
      // Attachments still listed in stayed on Held were cut off after the grace, hence "forced".
      oc.Exclusive = stayed.empty() ? "held" : "forced";
      if (!stayed.empty()) {
        err << "fbsync: " << stayed.size() << " attachment(s) cut off after "
            << aSettings.ForceGraceSeconds << " s (their uncommitted work rolled back):\n";
        for (const TFbAttachmentInfo& a : stayed)
          err << "  " << upz::EscapeControlChars(DescribeAttachment(a)) << "\n";
      }
      if (aExclusive.HeldByEngine())
        err << "fbsync: " << aName
            << " is held for the change (a local database: no other program can open it "
               "meanwhile)\n";
      else
        err << "fbsync: " << aName << " is held in single-user shutdown for the change\n";
      return true;
    case TFbExclusive::OthersStayed:
      oc.Exclusive = "others stayed";
      // Replaces the attachments read earlier with those that outlasted the wait.
      oc.Others = stayed;
      err << "fbsync: " << stayed.size() << " other attachment(s) still use " << aName << " after "
          << aSettings.WaitSeconds << " s:\n";
      for (const TFbAttachmentInfo& a : stayed)
        err << "  " << upz::EscapeControlChars(DescribeAttachment(a)) << "\n";
      err << "fbsync: nothing changed. Have them leave and run again, or use --online for "
             "the changes that are safe while they write, or --force-others SECONDS to cut "
             "them off\n";
      return false;
    case TFbExclusive::Refused:
      oc.Exclusive = "refused";
      err << "fbsync: " << reason << "\nfbsync: this login may not shut " << aName
          << " down (SYSDBA or the database's owner may); nothing changed\n";
      return false;
  }
  // Reached only for a result outside the three cases above.
  return false;
}

}  // namespace fbsync
