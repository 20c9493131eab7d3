// Extraction of real databases: a test database built by the test, the FIBPlus
// adapter on it and an extractor with every event recorded.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/access/dbcConnection_FIB.h"
#include "engine/extract/dbcIBDatabaseExtract.h"
#include "engine/model/dbcDBStructure.h"
#include "support/fbtest.h"

// What an extractor reported, in order.
struct ExtractEvents {
  std::vector<std::string> logs, errors, stepTexts;
  std::vector<std::pair<int, int>> progress;
  // Detailed progress: text, position, maximum.
  struct Detail {
    std::string text;
    int value, max;
  };
  std::vector<Detail> details;
  void Wire(TIBDBExtract& e, bool detailed = true) {
    e.SetOnLogNextLine([this](TObject*, const std::string& t) { logs.push_back(t); });
    e.SetOnErrorMessage([this](TObject*, const std::string& t) { errors.push_back(t); });
    e.SetOnProgressUpdate([this](TObject*, int v, int m) { progress.emplace_back(v, m); });
    if (detailed)
      e.SetOnProgressUpdateEx([this](TObject*, bool d, const std::string& t, int v, int m) {
        if (d)
          details.push_back({t, v, m});
        else
          stepTexts.push_back(t);
      });
  }
};

// A database of the test (embedded), the target component and its adapter, a
// structure and the extractor attached to both.
struct ExtractRig {
  fbtest::TempDatabase db;
  TFbDatabase cnn;
  TDBCConnectionFIB cn;
  TDBStructure structure;
  TIBDBExtract ext;
  ExtractEvents ev;
  std::vector<std::string> connErrors;

  explicit ExtractRig(const std::string& charset = "UTF8", int dialect = 3) : db(charset, dialect) {
    db.Configure(cnn, charset.empty() ? "" : charset);
    cn.SetDatabase(&cnn);
    cn.OnErrorMessage = [this](TObject*, const std::string& t) { connErrors.push_back(t); };
    ext.SetDBCConnection(&cn);
    ext.SetDBStructure(&structure);
    ev.Wire(ext);
  }
  TObjs& objs() { return *structure.Metadata(); }
  bool Run(const std::string& script = "") {
    if (!script.empty() && !db.RunScript(script, "UTF8")) return false;
    return ext.ExtractDatabase();
  }
};
