// Comparing two catalogue renderings, with the rules of the comparison that
// ran: what it was told to leave out is listed as left out, not as a
// difference.
#include "engine/compare/dbcCatalogue.h"

#include "engine/compare/dbcDBComparer.h"
#include "engine/objects/dbcBodyWords.h"
#include "platform/FbAccess.h"

namespace {

// A value as shown: its first line, shortened; "(none)" for no value.
std::string Shown(const std::string& v) {
  if (v.empty()) return "(none)";
  std::string r = v.substr(0, v.find_first_of("\r\n"));
  const bool cut = r.size() > 60 || r.size() < v.size();
  if (r.size() > 60) r = r.substr(0, 60);
  return cut ? r + "..." : r;
}

// Why the rules leave out an object; "" when they keep it.
std::string ObjectRule(const std::string& aKey, const TCatalogueObject& o,
                       const TCatalogueRules& aRules) {
  if (aRules.Placed)
    if (std::string placed = aRules.Placed(aKey, ""); !placed.empty()) return placed;
  if (aRules.IgnoreIBEObjects && o.Name.starts_with("IBE$")) return "names starting IBE$";
  if (aRules.NameLeftOut && !o.Name.empty() && aRules.NameLeftOut(o.Name)) return "the name filter";
  TCmpObjSetType kinds{o.Kind};
  if (o.Kind == coRoleGrant || o.Kind == coObjGrant || o.Kind == coUserGrant)
    kinds = TCmpObjSetType{o.Kind, coGrant};
  if ((kinds & aRules.Kinds).Empty()) return "its kind is not compared";
  return "";
}

std::string TopicRule(TCatalogueTopic aTopic, const TCatalogueRules& aRules) {
  switch (aTopic) {
    case TCatalogueTopic::Description:
      return aRules.Kinds.Contains(coDescription) ? "" : "comments are not compared";
    case TCatalogueTopic::Position:
      return aRules.Positions ? "" : "column positions are not compared";
    case TCatalogueTopic::Charset:
      return aRules.Charsets ? "" : "character sets and collations are not compared";
    case TCatalogueTopic::SequenceStart:
      return aRules.SequenceStarts ? "" : "start values are not compared";
    case TCatalogueTopic::Plain:
      break;
  }
  return "";
}

}  // namespace

TCatalogueRules CatalogueRulesOf(const TDBComparer& aComparer) {
  TCatalogueRules r;
  const TIBCompareOptions& o = aComparer.IBServerOptions().IBCompareOptions();
  r.Kinds = aComparer.CompareObjects();
  r.Positions = o.UpdateFieldPosition();
  r.Charsets = o.FldCharsetCompare() || o.DbCharsetCompare();
  r.SequenceStarts = o.SequenceStartCompare();
  r.IgnoreIBEObjects = o.IgnoreIBEObjects();
  if (const auto [from, to] = QuotedMasterMajors(aComparer); from != 0)
    r.MasterWritten = [from, to](const std::string& v) { return QuoteNewlyReserved(v, from, to); };
  return r;
}

TCatalogueCheck CompareCatalogues(const TCatalogue& aMasterRead, const TCatalogue& aTarget,
                                  const TCatalogueRules& aRules) {
  // An object known by its text (an unnamed check) whose text the
  // comparison writes otherwise is known by the written text where the
  // target has that and not the master's own.
  TCatalogue rekeyed;
  if (aRules.MasterWritten)
    for (const auto& [key, object] : aMasterRead) {
      std::string written = aRules.MasterWritten(key);
      const bool byWritten = written != key && !aTarget.contains(key) && aTarget.contains(written);
      rekeyed.emplace(byWritten ? std::move(written) : key, object);
    }
  const TCatalogue& aMaster = aRules.MasterWritten ? rekeyed : aMasterRead;
  TCatalogueCheck c;
  auto said = [&](const std::string& rule, const std::string& text) {
    if (rule.empty())
      c.Differs.push_back(text);
    else
      c.LeftOut.push_back(text + " (" + rule + ")");
  };
  auto m = aMaster.begin(), t = aTarget.begin();
  while (m != aMaster.end() || t != aTarget.end()) {
    if (t == aTarget.end() || (m != aMaster.end() && m->first < t->first)) {
      said(ObjectRule(m->first, m->second, aRules), m->first + ": only in the master");
      ++m;
      continue;
    }
    if (m == aMaster.end() || t->first < m->first) {
      said(ObjectRule(t->first, t->second, aRules), t->first + ": only in the target");
      ++t;
      continue;
    }
    const std::string rule = ObjectRule(m->first, m->second, aRules);
    const auto& ma = m->second.Attributes;
    const auto& ta = t->second.Attributes;
    auto a = ma.begin(), b = ta.begin();
    static const TCatalogueValue kNone;
    while (a != ma.end() || b != ta.end()) {
      const bool left = b == ta.end() || (a != ma.end() && a->first < b->first);
      const bool right = a == ma.end() || (b != ta.end() && b->first < a->first);
      const std::string& name = left ? a->first : b->first;
      const TCatalogueValue& mv = right ? kNone : a->second;
      const TCatalogueValue& tv = left ? kNone : b->second;
      if (mv.Value != tv.Value && !(aRules.MasterWritten && !right && !left &&
                                    aRules.MasterWritten(mv.Value) == tv.Value)) {
        std::string topic = TopicRule(right ? tv.Topic : mv.Topic, aRules);
        if (topic.empty() && aRules.Placed) topic = aRules.Placed(m->first, name);
        said(rule.empty() ? topic : rule,
             m->first + ": " + name + ": " + Shown(mv.Value) + " vs " + Shown(tv.Value));
      }
      if (!right) ++a;
      if (!left) ++b;
    }
    ++m;
    ++t;
  }
  return c;
}

TCatalogueCheck CheckCatalogues(TFbDatabase& aMaster, TFbDatabase& aTarget,
                                const TCatalogueRules& aRules) {
  // Each read over an attachment of its own, without a connection character
  // set: names and texts come as the server stores them, with nothing to
  // transliterate (and fail on), and both databases are read alike.
  auto read = [](const TFbDatabase& db) {
    TFbDatabase own;
    own.SetDBName(db.DBName());
    own.DBParams() = db.DBParams();
    own.SetLibraryName(db.LibraryName());
    own.SetSQLDialect(db.SQLDialect());
    own.SetDBParam("lc_ctype", "NONE");
    own.Open();
    TCatalogue c = ReadCatalogue(own);
    own.Close();
    return c;
  };
  return CompareCatalogues(read(aMaster), read(aTarget), aRules);
}
