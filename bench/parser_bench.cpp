// Speed of the Firebird body parser and dependency search.
//
//   parser_bench [ROUNDS]
//       builds in memory a structure like a large accounting database: 2,000
//       tables of 23 columns (some computed), 2,000 procedures, 2,000
//       triggers, 500 views and 300 domains with checks, every body generated
//       with the statements such bodies hold (cursors, FOR SELECT ... INTO,
//       joins with aliases, sub-selects, GEN_ID, EXCEPTION, EXECUTE
//       PROCEDURE), then parses every body and links the dependencies ROUNDS
//       times (5 by default) and prints the best time, the size of the text
//       and the number of uses found.
//   parser_bench extract DATABASE [ROUNDS]
//       extracts DATABASE (embedded) with every step, and prints the
//       extraction time beside the time of the body step alone on the
//       extracted structure.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>

#include "engine/access/dbcConnection_FIB.h"
#include "engine/extract/dbcIBDatabaseExtract.h"
#include "engine/model/dbcCompObj.h"
#include "engine/model/dbcDBStructure.h"
#include "engine/script/dbcIBExParser.h"

namespace {

using Clock = std::chrono::steady_clock;

// Converts a steady_clock duration to milliseconds as a double, keeping the fractions of a
// millisecond.
double Ms(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

// A small deterministic generator, so that every run parses the same texts.
class TRandom {
 public:
  // The seed fixes the whole sequence, so the same seed gives the same bodies in every round and
  // every run.
  explicit TRandom(std::uint64_t seed) : fState(seed) {}
  // Returns a value in [0, n), where n must be above 0. It takes one 64-bit linear congruential
  // step, shifts by 33 to keep the high bits, and reduces them modulo n.
  int Below(int n) {
    fState = fState * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<int>((fState >> 33) % static_cast<std::uint64_t>(n));
  }

 private:
  // The generator's only state. Each Below call advances it, so the order of the calls decides
  // every later value.
  std::uint64_t fState;
};

// Sizes of the generated structure. The body count printed by Generated derives from them: 2,000 +
// 2,000 + 500 + 300 + 2,000 = 6,800.
constexpr int kTables = 2000, kColumns = 23, kProcedures = 2000, kTriggers = 2000, kViews = 500,
              kDomains = 300;

// Bodies name tables only through this, so any index below kTables names a table that Build makes.
std::string Tbl(int i) {
  return "T_" + std::to_string(i);
}
// Build gives each table the columns C1 to C23.
std::string Col(int j) {
  return "C" + std::to_string(j);
}

// Declares variables and a cursor over table a, runs four FOR SELECT loops joining a and b, then
// calls a generator, inserts into b and calls the next procedure. Every Below draw comes from the
// shared generator, so reordering draws changes every later body.
std::string ProcedureBody(TRandom& r, int i) {
  // Two draws can agree, so a and b may be the same table.
  std::string a = Tbl(r.Below(kTables)), b = Tbl(r.Below(kTables));
  std::string s =
      "DECLARE VARIABLE V_ID INTEGER;\r\nDECLARE VARIABLE V_SUM NUMERIC(18,2) = 0;\r\n"
      "DECLARE C_ROWS CURSOR FOR (SELECT C1, C2 FROM " +
      a + " WHERE C3 > 0);\r\nBEGIN\r\n";
  // Y's column comes from C2..C21 (2 + Below(20)) and X's from C2..C11 (2 + Below(10)). The
  // sub-select's table and the exception E_0..E_49 are drawn as well.
  for (int k = 0; k < 4; ++k) {
    s += "  FOR SELECT X.C1, Y." + Col(2 + r.Below(kColumns - 3)) + "\r\n      FROM " + a +
         " X JOIN " + b + " Y ON Y.C1 = X.C1\r\n      WHERE X." + Col(2 + r.Below(10)) +
         " IS NOT NULL AND Y.C2 IN (SELECT C1 FROM " + Tbl(r.Below(kTables)) +
         ")\r\n      ORDER BY 1\r\n      INTO :V_ID, :V_SUM\r\n  DO BEGIN\r\n"
         "    IF (V_SUM > 1000) THEN EXCEPTION E_" +
         std::to_string(r.Below(50)) + " 'too much ' || V_ID;\r\n    UPDATE " + a +
         " SET C4 = C4 + :V_SUM WHERE C1 = :V_ID;\r\n"
         "    SUSPEND;\r\n  END\r\n";
  }
  // G_0..G_19 and E_0..E_49 are the names Build creates. The procedure called wraps by modulo, so
  // P_1999 calls P_0.
  s += "  V_ID = GEN_ID(G_" + std::to_string(r.Below(20)) +
       ", 1);\r\n"
       "  INSERT INTO " +
       b +
       " (C1, C2, C3) VALUES (:V_ID, CURRENT_DATE, 'x');\r\n"
       "  EXECUTE PROCEDURE P_" +
       std::to_string((i + 1) % kProcedures) +
       " :V_ID RETURNING_VALUES :V_SUM;\r\n"
       "  WHEN ANY DO V_ID = 0;\r\nEND";
  return s;
}

// Takes no index, so only the generator's state decides which generator and table this body uses.
std::string TriggerBody(TRandom& r) {
  return "AS\r\nBEGIN\r\n  IF (NEW.C1 IS NULL) THEN NEW.C1 = GEN_ID(G_" +
         std::to_string(r.Below(20)) +
         ", 1);\r\n  IF (UPDATING AND NEW.C2 <> OLD.C2) THEN\r\n"
         "    INSERT INTO " +
         Tbl(r.Below(kTables)) +
         " (C1, C2) VALUES (NEW.C1, OLD.C2);\r\n"
         "  NEW.C5 = COALESCE(NEW.C5, 0) + CASE WHEN NEW.C6 > 0 THEN 1 ELSE 0 END;\r\nEND";
}

// Makes three draws: the two joined tables and the table of the EXISTS sub-select.
std::string ViewBody(TRandom& r) {
  std::string a = Tbl(r.Below(kTables)), b = Tbl(r.Below(kTables));
  return "SELECT A.C1, A.C2, B.C3, SUM(B.C4) FROM " + a + " A LEFT JOIN " + b +
         " B ON B.C1 = A.C1 WHERE A.C5 BETWEEN 1 AND 100 AND EXISTS (SELECT 1 FROM " +
         Tbl(r.Below(kTables)) + " Z WHERE Z.C1 = A.C1) GROUP BY A.C1, A.C2, B.C3";
}

// Fills the collection and returns the number of bytes of body text.
std::size_t Build(TObjs& objs) {
  // A fixed seed gives every round the identical texts, so the rounds' times are comparable.
  TRandom r(20261212);
  // Counts domain checks, computed-column bodies and the procedure, trigger and view bodies. Names
  // are not counted.
  std::size_t bytes = 0;
  objs.SetDatabaseType(dbInterBase);
  for (int i = 0; i < kDomains; ++i) {
    auto d = std::make_unique<TDmnData>(&objs);
    d->SetObjName("D_" + std::to_string(i));
    d->Data()->CheckDef = "(VALUE IS NULL OR VALUE >= 0)";
    bytes += d->Data()->CheckDef.size();
    objs.AddObj(std::move(d));
  }
  // Twenty generators and fifty exceptions, matching the G_ and E_ names the generated bodies
  // refer to.
  for (int i = 0; i < 20; ++i) {
    auto g = std::make_unique<TGnrData>(&objs);
    g->SetObjName("G_" + std::to_string(i));
    objs.AddObj(std::move(g));
  }
  for (int i = 0; i < 50; ++i) {
    auto e = std::make_unique<TExcData>(&objs);
    e->SetObjName("E_" + std::to_string(i));
    objs.AddObj(std::move(e));
  }
  for (int i = 0; i < kTables; ++i) {
    auto t = std::make_unique<TTblData>(&objs);
    t->SetObjName(Tbl(i));
    for (int j = 1; j <= kColumns; ++j) {
      auto f = std::make_unique<TFldData>(&objs);
      f->SetObjName(Col(j));
      // C23 is computed on every table. C5, C10, C15 and C20 take a random domain, and the other
      // columns stay plain.
      if (j == kColumns) {
        f->SetBody("(C4 * C5 + COALESCE(C6, 0))");
        bytes += f->Body().size();
      } else if (j % 5 == 0) {
        f->FieldType = iftDomain;
        f->DomainName = "D_" + std::to_string(r.Below(kDomains));
      }
      t->AddField(std::move(f));
    }
    objs.AddObj(std::move(t));
  }
  for (int i = 0; i < kProcedures; ++i) {
    auto p = std::make_unique<TPrcData>(&objs);
    p->SetObjName("P_" + std::to_string(i));
    p->SetBody(ProcedureBody(r, i));
    bytes += p->Body().size();
    objs.AddObj(std::move(p));
  }
  for (int i = 0; i < kTriggers; ++i) {
    auto t = std::make_unique<TTrgData>(&objs);
    t->SetObjName("TR_" + std::to_string(i));
    // Trigger i belongs to table i modulo kTables. With 2,000 of each, every table gets exactly
    // one trigger.
    t->SetOwnName(Tbl(i % kTables));
    t->SetBody(TriggerBody(r));
    bytes += t->Body().size();
    objs.AddObj(std::move(t));
  }
  for (int i = 0; i < kViews; ++i) {
    auto v = std::make_unique<TViwData>(&objs);
    v->SetObjName("V_" + std::to_string(i));
    v->SetBody(ViewBody(r));
    bytes += v->Body().size();
    objs.AddObj(std::move(v));
  }
  return bytes;
}

// Adds up the UseOf counts of every object in the primary lists, then adds those of each table's
// columns on top.
long CountUses(TObjs& objs) {
  long n = 0;
  objs.ForEachPrimaryList([&n](auto& list) {
    for (TDbObj* o : list) n += o->UseOf().Count();
  });
  for (TTblData* t : objs.Tbl)
    for (TFldData* f : t->Flds) n += f->UseOf().Count();
  return n;
}

// Each round builds a fresh collection and parser, so no parsed state carries over. Only parse
// plus link is timed; building and counting are not.
int Generated(int rounds) {
  // Starts far above any real time so the first round always replaces it.
  double best = 1e300;
  std::size_t bytes = 0;
  long uses = 0;
  int errors = 0;
  for (int round = 0; round < rounds; ++round) {
    TObjs objs;
    bytes = Build(objs);
    TIbExParser parser;
    parser.IBServerOptions().SetSQLServerVersion(st_Firebird_25);
    parser.IBServerOptions().SetSQLDialect(3);
    // Parser errors are printed as they come, and their count decides the exit code.
    parser.SetOnErrorMessage([](TObject*, const std::string& t) { std::cerr << t << "\n"; });
    auto t0 = Clock::now();
    parser.ParseBodiesOf(&objs);
    parser.Link_Depend();
    best = std::min(best, Ms(Clock::now() - t0));
    // The uses and errors kept are those of the last round.
    uses = CountUses(objs);
    errors = parser.MsgManager()->ErrCount();
  }
  // One body per procedure, trigger, view and domain check, plus one computed column per table.
  int bodies = kProcedures + kTriggers + kViews + kDomains + kTables;
  std::printf("%-44s %10s %12s %10s %10s\n", "", "bodies", "bytes", "uses", "ms");
  std::printf("%-44s %10d %12zu %10ld %10.1f\n", "generated structure: parse + link (best)", bodies,
              bytes, uses, best);
  // Bytes divided by milliseconds, then by 1,000, gives MB/s with MB as 10^6 bytes: 1,000,000
  // bytes in 10 ms prints 100.0.
  std::printf("%.1f MB/s, %.1f us per body, %d errors\n", bytes / best / 1000.0,
              best * 1000.0 / bodies, errors);
  // Exits with 1 when the last round reported any error.
  return errors == 0 ? 0 : 1;
}

// Opens DATABASE as SYSDBA in UTF8 and dialect 3. It times the full extraction, then parse plus
// link alone on the extracted structure. A failed extraction returns 1 at once and prints nothing.
int Extract(const std::string& dbName, int rounds) {
  double bestExtract = 1e300, bestParse = 1e300;
  int bodies = 0;
  for (int round = 0; round < rounds; ++round) {
    TFbDatabase cnn;
    cnn.SetDBName(dbName);
    cnn.SetSQLDialect(3);
    cnn.DBParams().Add("user_name=SYSDBA");
    cnn.DBParams().Add("lc_ctype=UTF8");
    TDBCConnectionFIB cn;
    cn.SetDatabase(&cnn);
    TDBStructure s;
    TIBDBExtract ext;
    ext.SetDBCConnection(&cn);
    ext.SetDBStructure(&s);
    ext.SetShowFullLog(false);
    ext.SetOnErrorMessage(
        [](TObject*, const std::string& t) { std::cerr << "extraction error: " << t << "\n"; });
    auto t0 = Clock::now();
    if (!ext.ExtractDatabase()) return 1;
    bestExtract = std::min(bestExtract, Ms(Clock::now() - t0));
    TObjs& objs = *s.Metadata();
    TIbExParser parser;
    // The parser takes the server options the extraction stored in the collection rather than
    // fixed ones.
    parser.IBServerOptions().Assign(&objs.IBServerOptions());
    // Parse errors are dropped here, unlike in Generated.
    parser.SetOnErrorMessage([](TObject*, const std::string&) {});
    t0 = Clock::now();
    parser.ParseBodiesOf(&objs);
    parser.Link_Depend();
    bestParse = std::min(bestParse, Ms(Clock::now() - t0));
    // Recounted each round: non-empty bodies of primary-list objects and of table columns.
    bodies = 0;
    objs.ForEachPrimaryList([&bodies](auto& list) {
      for (TDbObj* o : list) bodies += o->Body().empty() ? 0 : 1;
    });
    for (TTblData* t : objs.Tbl)
      for (TFldData* f : t->Flds) bodies += f->Body().empty() ? 0 : 1;
  }
  std::printf("%-44s %10s %10s\n", "", "bodies", "ms");
  std::printf("%-44s %10s %10.1f\n", "extraction, every step (best)", "", bestExtract);
  std::printf("%-44s %10d %10.1f\n", "of which the body step alone (best)", bodies, bestParse);
  return 0;
}

}  // namespace

// "extract DATABASE [ROUNDS]" measures extraction, with 3 rounds by default. Otherwise the first
// argument is the round count, where a non-number reads as 0 and is raised to 1. No argument gives
// 5 rounds.
int main(int argc, char** argv) {
  std::string cmd = argc > 1 ? argv[1] : "";
  // "extract" without a database falls through, where atoi("extract") gives 0 and so one generated
  // round runs.
  if (cmd == "extract" && argc > 2) return Extract(argv[2], argc > 3 ? std::atoi(argv[3]) : 3);
  int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  return Generated(rounds);
}
