// Speed and memory of the Firebird extractor on a large generated database,
// beside `isql-fb -x` of the same database.
//
//   extract_bench gen SCRIPT DATABASE [TABLES]
//       writes an isql script that creates DATABASE (default character set
//       UTF8) with about 300 domains and TABLES tables (2000 by default, about
//       23 columns each): domain-based columns, plain columns of every type,
//       defaults (some overriding their domain's), NOT NULL, domain checks,
//       computed columns, arrays, global temporary tables, descriptions,
//       primary keys, some foreign keys, table checks and indices.
//   extract_bench run DATABASE [ROUNDS]
//       extracts the domains and tables of DATABASE (embedded, or a
//       "host/port:path" name over the network) ROUNDS times (5 by default),
//       alternating with `isql-fb -x` of the whole database, and prints the
//       best time of each, their ratio, the CPU time of both client processes
//       (with the embedded engine, the engine's work is in them) and their
//       peak memory.
//       ISC_USER and ISC_PASSWORD give the login for a server.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "engine/access/dbcConnection_FIB.h"
#include "engine/extract/dbcIBDatabaseExtract.h"
#include "engine/model/dbcDBStructure.h"
#include "engine/objects/dbcComp_Tbl.h"

namespace {

// A small deterministic generator, so that every run builds the same database.
class TRandom {
 public:
  // The fixed seed makes the sequence, and so the generated script, the same on every run.
  explicit TRandom(std::uint64_t seed) : fState(seed) {}
  std::uint32_t Next() {
    // One linear congruential step: unsigned 64-bit multiplication and addition wrap modulo 2^64,
    // so the state never overflows.
    fState = fState * 6364136223846793005ULL + 1442695040888963407ULL;
    // Shifting right by 33 keeps the top 31 bits of the state, which vary more than its low bits,
    // so each value is below 2^31.
    return static_cast<std::uint32_t>(fState >> 33);
  }
  // 0 .. n-1
  int Below(int n) { return static_cast<int>(Next() % static_cast<std::uint32_t>(n)); }
  // True with the given chance in a thousand.
  bool PerMille(int p) { return Below(1000) < p; }

 private:
  // The whole state of the generator; each Next call advances it once.
  std::uint64_t fState;
};

// numeric marks domains whose columns may later feed computed columns, table checks and indices.
struct TDomain {
  std::string name, def;
  bool numeric;
};

// The domain catalogue of an accounting application: a few shapes, many names.
std::vector<TDomain> MakeDomains(TRandom& r, std::string& sql) {
  static const struct {
    const char* type;
    bool numeric;
  } shapes[] = {
      {"BIGINT NOT NULL", true},
      {"INTEGER", true},
      {"SMALLINT DEFAULT 0 NOT NULL CHECK (VALUE IN (0, 1))", true},
      {"NUMERIC(18,2) DEFAULT 0 CHECK (VALUE >= 0)", true},
      {"NUMERIC(15,4) DEFAULT 0", true},
      {"DECIMAL(9,2)", true},
      {"DOUBLE PRECISION DEFAULT 0", true},
      {"VARCHAR(20) NOT NULL", false},
      {"VARCHAR(100)", false},
      {"VARCHAR(200) DEFAULT ''", false},
      {"VARCHAR(50) CHARACTER SET UTF8 COLLATE UNICODE_CI", false},
      {"CHAR(1) DEFAULT 'N' CHECK (VALUE IN ('Y', 'N'))", false},
      {"CHAR(3) DEFAULT 'VND'", false},
      {"DATE DEFAULT CURRENT_DATE", false},
      {"TIMESTAMP DEFAULT CURRENT_TIMESTAMP", false},
      {"TIME", false},
      {"BLOB SUB_TYPE 1 SEGMENT SIZE 4096", false},
      {"BLOB SUB_TYPE 0", false},
      {"BOOLEAN DEFAULT FALSE", false},
      {"INTEGER [1:12]", false},
      {"VARCHAR(10) DEFAULT 'A /* x */' /* a note */", false},
  };
  std::vector<TDomain> out;
  const int n = 300;
  for (int i = 0; i < n; ++i) {
    // The first 21 domains take each shape once, in order, so every shape occurs at least once;
    // the rest draw a shape at random. DM_0 therefore is always BIGINT NOT NULL, the type of every
    // table's ID.
    const auto& s = shapes[i < 21 ? i : r.Below(21)];
    TDomain d{"DM_" + std::to_string(i), s.type, s.numeric};
    sql += "CREATE DOMAIN " + d.name + " AS " + d.def + ";\n";
    // About 5% of domains get a description.
    if (r.PerMille(50)) sql += "COMMENT ON DOMAIN " + d.name + " IS 'Domain " + d.name + "';\n";
    out.push_back(d);
  }
  return out;
}

// Draws one of 16 equally likely cases; integer, NUMERIC and VARCHAR cases occupy several slots
// each. numeric is cleared first, so the string, date and blob cases leave it false.
std::string PlainType(TRandom& r, bool& numeric) {
  numeric = false;
  switch (r.Below(16)) {
    case 0:
    case 1:
      numeric = true;
      return "INTEGER";
    case 2:
      numeric = true;
      return "SMALLINT";
    case 3:
      numeric = true;
      return "BIGINT";
    case 4:
    case 5:
      numeric = true;
      // Precision 9 to 18, scale 0 to 4.
      return "NUMERIC(" + std::to_string(9 + r.Below(10)) + "," + std::to_string(r.Below(5)) + ")";
    case 6:
      numeric = true;
      return "DOUBLE PRECISION";
    case 7:
    case 8:
    case 9:
      // Lengths are multiples of 10, from 10 to 300.
      return "VARCHAR(" + std::to_string(10 * (1 + r.Below(30))) + ")";
    case 10:
      return "CHAR(" + std::to_string(1 + r.Below(10)) + ")";
    case 11:
      return "DATE";
    case 12:
      return "TIMESTAMP";
    case 13:
      return "BLOB SUB_TYPE 1";
    case 14:
      return "VARCHAR(40) CHARACTER SET WIN1252";
    default:
      numeric = true;
      // Precision 4 to 17, no scale.
      return "DECIMAL(" + std::to_string(4 + r.Below(14)) + ")";
  }
}

// An empty result means the type gets no default, as for BLOB; the caller tests for it. Any type
// not matched here is numeric and gets 0.
std::string DefaultFor(const std::string& type) {
  if (type.starts_with("VARCHAR") || type.starts_with("CHAR")) return "''";
  if (type == "DATE") return "CURRENT_DATE";
  if (type == "TIMESTAMP") return "CURRENT_TIMESTAMP";
  if (type.starts_with("BLOB")) return "";
  return "0";
}

int Generate(const std::string& scriptPath, const std::string& dbPath, int tables) {
  // Fixed seed: the same TABLES count always yields the same script.
  TRandom r(20261212);
  // AUTODDL ON commits each DDL statement as isql runs it.
  std::string sql = "SET SQL DIALECT 3;\nSET NAMES UTF8;\nCREATE DATABASE '" + dbPath +
                    "' USER 'SYSDBA' PAGE_SIZE 8192 DEFAULT CHARACTER SET UTF8;\n"
                    "SET AUTODDL ON;\n";
  // Domains are written before any table so that columns can use them.
  std::vector<TDomain> domains = MakeDomains(r, sql);
  long columns = 0;
  std::string keys;
  // Holds only tables that are not global temporary; foreign keys are added only between such
  // tables.
  std::vector<int> ordinary;  // tables a foreign key may reference
  for (int t = 0; t < tables; ++t) {
    const std::string tn = "T_" + std::to_string(t);
    // 5 to 41 columns, 23 on average.
    const int n = 5 + r.Below(37);
    const bool gtt = r.PerMille(10);
    sql +=
        std::string("CREATE ") + (gtt ? "GLOBAL TEMPORARY " : "") + "TABLE " + tn + " (\n  ID DM_0";
    std::vector<std::string> numericCols;
    for (int c = 1; c < n; ++c) {
      const std::string cn = "F" + std::to_string(c);
      std::string col;
      bool numeric = false;
      // 45% domain columns, 52% plain columns, 2.5% computed columns and 0.5% arrays.
      const int kind = r.Below(1000);
      if (kind < 450) {
        // Draws indices 1 to 299, so DM_0 serves only as the ID type.
        const TDomain& d = domains[1 + r.Below(static_cast<int>(domains.size()) - 1)];
        numeric = d.numeric;
        col = cn + " " + d.name;
        // Only numeric domains get a column default, overriding the domain's own default.
        if (r.PerMille(20)) col += d.numeric ? " DEFAULT 1" : "";
        // NOT NULL is added only when the domain does not already carry it.
        if (r.PerMille(30) && d.def.find("NOT NULL") == std::string::npos) col += " NOT NULL";
      } else if (kind < 970 || numericCols.size() < 2) {
        std::string type = PlainType(r, numeric);
        col = cn + " " + type;
        if (r.PerMille(150) && !DefaultFor(type).empty()) col += " DEFAULT " + DefaultFor(type);
        if (r.PerMille(40)) col += " NOT NULL";
      } else if (kind < 995) {
        const std::string& a =
            numericCols[static_cast<size_t>(r.Below(static_cast<int>(numericCols.size())))];
        const std::string& b =
            numericCols[static_cast<size_t>(r.Below(static_cast<int>(numericCols.size())))];
        // a and b may be the same column, e.g. "F7 COMPUTED BY (F2 * 2 + F2)". numeric stays false
        // here, so computed columns never serve as operands.
        col = cn + " COMPUTED BY (" + a + " * 2 + " + b + ")";
      } else {
        // One array has a single dimension, the other two dimensions with explicit bounds.
        col = cn + (r.Below(2) ? " INTEGER [12]" : " NUMERIC(15,2) [1:4, 0:2]");
      }
      // Only domain and plain numeric columns qualify as later operands, check or index columns.
      if (numeric) numericCols.push_back(cn);
      sql += ",\n  " + col;
    }
    sql += ",\n  CONSTRAINT PK_" + tn + " PRIMARY KEY (ID)";
    // About 10% of ordinary tables get a check on their first numeric column.
    if (!gtt && r.PerMille(100) && !numericCols.empty())
      sql += ",\n  CONSTRAINT CK_" + tn + " CHECK (" + numericCols[0] + " IS NULL OR " +
             numericCols[0] + " >= 0)";
    sql += ")";
    if (gtt) sql += r.Below(2) ? " ON COMMIT PRESERVE ROWS" : " ON COMMIT DELETE ROWS";
    sql += ";\n";
    // Counts every column including ID, matching the total printed at the end.
    columns += n;
    if (r.PerMille(30)) sql += "COMMENT ON TABLE " + tn + " IS 'Table " + tn + "';\n";
    if (r.PerMille(30)) sql += "COMMENT ON COLUMN " + tn + ".ID IS 'Key of " + tn + "';\n";
    // The foreign key references an earlier ordinary table (t is appended only afterwards), so a
    // table never references itself. The statement is held in keys until every table exists.
    if (!gtt && !ordinary.empty() && r.PerMille(200))
      keys += "ALTER TABLE " + tn + " ADD CONSTRAINT FK_" + tn + " FOREIGN KEY (ID) REFERENCES T_" +
              std::to_string(
                  ordinary[static_cast<size_t>(r.Below(static_cast<int>(ordinary.size())))]) +
              " (ID);\n";
    if (!gtt) ordinary.push_back(t);
    // About 15% of ordinary tables get an index on their last numeric column.
    if (!gtt && r.PerMille(150) && !numericCols.empty())
      keys += "CREATE INDEX IX_" + tn + " ON " + tn + " (" + numericCols.back() + ");\n";
  }
  // Foreign keys and indices follow all CREATE TABLE statements, so every table they name already
  // exists.
  sql += keys;
  sql += "COMMIT;\n";
  // Binary mode writes "\n" unchanged on every platform.
  std::ofstream out(scriptPath, std::ios::binary);
  out << sql;
  // Checks the stream after the write, so a failed open or write both end here with exit code 1.
  if (!out) {
    std::cerr << "extract_bench: cannot write " << scriptPath << "\n";
    return 1;
  }
  std::cout << "generated " << domains.size() << " domains, " << tables << " tables, " << columns
            << " columns\n";
  return 0;
}

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

// User plus system time: seconds scaled up, microseconds scaled down, e.g. 1 s and 250000 us give
// 1250 ms.
double CpuMs(const rusage& u) {
  return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 +
         (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

// Covers all threads of this process, so the embedded engine's work is included.
double SelfCpuMs() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return CpuMs(u);
}

// ru_maxrss is the peak of the whole process so far and never decreases; on Linux it is in
// kilobytes.
long MaxRssKb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

struct TExtractResult {
  double ms = 0, cpuMs = 0;
  int domains = 0, tables = 0;
  long fields = 0;
  bool ok = false;
};

// A new connection, structure and extractor each round, released on return, so no client-side
// state carries over between rounds. Only domains and tables are extracted.
TExtractResult ExtractOnce(const std::string& dbName) {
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
  TCmpObjSetType kinds;
  kinds.Include(coDomain).Include(coTable);
  ext.SetExtractObjects(kinds);
  ext.SetOnErrorMessage(
      [](TObject*, const std::string& t) { std::cerr << "extraction error: " << t << "\n"; });
  TExtractResult res;
  // CPU time is the difference of the process totals around the extraction.
  const double cpu0 = SelfCpuMs();
  auto t0 = Clock::now();
  res.ok = ext.ExtractDatabase();
  res.ms = Ms(Clock::now() - t0);
  res.cpuMs = SelfCpuMs() - cpu0;
  const TObjs& o = *s.Metadata();
  res.domains = o.Dmn.Count();
  res.tables = o.Tbl.Count();
  // Total column count, summed over all extracted tables.
  for (const TTblData* t : o.Tbl) res.fields += t->Flds.Count();
  return res;
}

struct TChildResult {
  double ms = 0, cpuMs = 0;
  long maxRssKb = 0;
  bool ok = false;
};

// The wall time includes starting the isql-fb process.
TChildResult IsqlExtract(const std::string& dbName) {
  TChildResult res;
  auto t0 = Clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    // The script text goes to /dev/null so terminal output does not enter the timing; stderr stays
    // visible.
    int fd = open("/dev/null", O_WRONLY);
    dup2(fd, 1);
    execlp("isql-fb", "isql-fb", "-x", "-ch", "UTF8", dbName.c_str(), static_cast<char*>(nullptr));
    // Reached only when execlp fails; 127 is non-zero, so ok becomes false. _exit skips the
    // parent's copied stdio buffers.
    _exit(127);
  }
  int status = 0;
  rusage u{};
  // wait4 returns the child's own resource use, so CPU and peak memory are isql-fb's alone.
  wait4(pid, &status, 0, &u);
  res.ms = Ms(Clock::now() - t0);
  res.maxRssKb = u.ru_maxrss;
  res.cpuMs = CpuMs(u);
  res.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return res;
}

// Each round runs the extraction, then isql-fb, so both see similar cache state.
int Run(const std::string& dbName, int rounds) {
  const long rssStart = MaxRssKb();
  TExtractResult best;
  TChildResult bestIsql;
  double bestCpu = 0, bestIsqlCpu = 0;
  for (int i = 0; i < rounds; ++i) {
    TExtractResult e = ExtractOnce(dbName);
    TChildResult x = IsqlExtract(dbName);
    // The first failure in any round ends the run with exit code 1.
    if (!e.ok || !x.ok) {
      std::cerr << "extract_bench: " << (e.ok ? "isql-fb -x" : "the extraction") << " failed\n";
      return 1;
    }
    // Best time and best CPU are kept separately, so they may come from different rounds.
    if (i == 0 || e.ms < best.ms) best = e;
    if (i == 0 || x.ms < bestIsql.ms) bestIsql = x;
    bestCpu = i == 0 ? e.cpuMs : std::min(bestCpu, e.cpuMs);
    bestIsqlCpu = i == 0 ? x.cpuMs : std::min(bestIsqlCpu, x.cpuMs);
  }
  std::printf("database: %s\n", dbName.c_str());
  std::printf("extracted: %d domains, %d tables, %ld fields\n", best.domains, best.tables,
              best.fields);
  const std::string head = "best of " + std::to_string(rounds) + " rounds, side by side";
  std::printf("%-44s %10s %10s %14s\n", head.c_str(), "ms", "CPU ms", "peak RSS (KB)");
  // MaxRssKb here is the peak over all rounds; rssStart, printed below, gives the baseline before
  // extraction.
  std::printf("%-44s %10.1f %10.1f %14ld\n", "TIBDBExtract: domains and tables", best.ms, bestCpu,
              MaxRssKb());
  std::printf("%-44s %10.1f %10.1f %14ld\n", "isql-fb -x: the whole database", bestIsql.ms,
              bestIsqlCpu, bestIsql.maxRssKb);
  // A ratio above 1 means the extractor took longer than isql-fb.
  std::printf("ratio extraction / isql-fb -x: %.2f (CPU time of the client process %.2f)\n",
              best.ms / bestIsql.ms, bestCpu / bestIsqlCpu);
  std::printf("peak RSS of this process before the first extraction: %ld KB\n", rssStart);
  return 0;
}

}  // namespace

// Without a known command and enough arguments, prints the usage and returns 2.
int main(int argc, char** argv) {
  std::vector<std::string> a(argv + 1, argv + argc);
  if (a.size() >= 3 && a[0] == "gen")
    return Generate(a[1], a[2], a.size() > 3 ? std::atoi(a[3].c_str()) : 2000);
  if (a.size() >= 2 && a[0] == "run") return Run(a[1], a.size() > 2 ? std::atoi(a[2].c_str()) : 5);
  std::cerr << "usage: extract_bench gen SCRIPT DATABASE [TABLES] | run DATABASE [ROUNDS]\n";
  return 2;
}
