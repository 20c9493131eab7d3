// The two versions of the accounting database in data/: both build without
// errors, and they differ in every kind of object that the structure engine
// compares (and agree where objects are meant to stay unchanged), as read from
// the Firebird catalogue of each.
#include <gtest/gtest.h>

#include <string>

#include "support/upzInstall.h"
#include "support/zemdb.h"

namespace {

// One catalogue query and the outcome expected from running it against both database versions;
// each case listed in INSTANTIATE_TEST_SUITE_P below becomes a test of its own.
struct TCatalogueCase {
  // Serves as the test-name suffix through the generator lambda at the end of the file, and
  // PrintTo prints it. It must be unique among the cases and hold only letters, digits and
  // underscores, as gtest requires of generated names.
  const char* name;
  // Firebird SQL run unchanged against each database. The two results are compared as text, so a
  // query that returns several rows needs an order by to give the same row order in both.
  const char* query;
  // Chooses between EXPECT_NE and EXPECT_EQ in the test body; in both cases each result must also
  // be non-empty.
  bool differs;  // false: the object is the same in both versions
};

// gtest finds this by argument-dependent lookup and uses it whenever it prints a parameter, as in
// a failure message, so a case shows by its name rather than as the raw bytes of the struct.
void PrintTo(const TCatalogueCase& c, std::ostream* os) {
  *os << c.name;
}

// Flattens the query rows into one string, so a whole result compares with a single EXPECT and
// reads plainly when it fails. Each value is followed by "|" and each row by a newline: the rows
// {"A","1"} and {"B","2"} give "A|1|\nB|2|\n". No rows give the empty string, which the test
// counts as a failure.
std::string Text(const zemdb::TRows& rows) {
  std::string s;
  for (const auto& row : rows) {
    for (const std::string& v : row) s += v + "|";
    s += "\n";
  }
  return s;
}

// Each parameter runs VersionsDifferWhereTheyShould once, and all cases share the databases
// through the static dir_.
class AccountingDatabase : public ::testing::TestWithParam<TCatalogueCase> {
 protected:
  // Runs once before the first case, so the two versions are placed in the temporary folder only
  // once, however many cases there are. Every query is a select, so sharing the copies leaves no
  // case depending on changes made by another.
  static void SetUpTestSuite() {
    dir_ = new upztest::TTempDir;
    zemdb::CopyVersion("old", *dir_ / "old.fdb");
    zemdb::CopyVersion("ref", *dir_ / "ref.fdb");
  }
  // Runs after the last case. Resetting the pointer after the delete leaves no dangling dir_
  // should the suite be set up again.
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  // Static because the suite hooks are static; it holds old.fdb and ref.fdb for every case and is
  // null outside the suite's run.
  static upztest::TTempDir* dir_;
};
// The out-of-class definition that the static member needs, starting null until SetUpTestSuite
// fills it.
upztest::TTempDir* AccountingDatabase::dir_ = nullptr;

// Both versions are queried with the same text, each result is flattened with Text, and the two
// strings are then compared.
TEST_P(AccountingDatabase, VersionsDifferWhereTheyShould) {
  const TCatalogueCase& c = GetParam();
  // Uses the same file names that SetUpTestSuite gave the two copies.
  const std::string old = Text(zemdb::Rows(*dir_ / "old.fdb", c.query));
  const std::string ref = Text(zemdb::Rows(*dir_ / "ref.fdb", c.query));
  // The emptiness checks come first and fail on their own. Without them, a query naming an object
  // absent from both versions would yield two empty strings, and an unchanged case would pass on
  // nothing.
  EXPECT_FALSE(old.empty()) << "nothing found in the old version";
  EXPECT_FALSE(ref.empty()) << "nothing found in the reference";
  // A changed case only demands that something differs, not what: for DomainList, one domain added
  // or dropped in either version is enough to pass.
  if (c.differs)
    EXPECT_NE(old, ref);
  else
    EXPECT_EQ(old, ref);
}

// Appended to queries by string-literal concatenation, so it begins with " and" and needs a where
// clause before it; queries with no other condition use "where 1 = 1" for that. The coalesce
// counts an object whose system flag is null as a user object.
#define USER_ONLY " and coalesce(RDB$SYSTEM_FLAG, 0) = 0"

// Each case becomes a test named Catalogue/AccountingDatabase.VersionsDifferWhereTheyShould/<name>
// through the lambda at the end. Nullable catalogue columns are wrapped in coalesce so the
// compared rows carry a fixed value in their place. The unchanged cases name objects meant to stay
// identical across versions, such as the CTU_BI trigger, the V_PS_TK view and the CTU_HD table, so
// they check that the rest of the differences did not spill onto them.
INSTANTIATE_TEST_SUITE_P(
    Catalogue, AccountingDatabase,
    ::testing::Values(
        // Domains
        TCatalogueCase{"DomainList",
                       "select RDB$FIELD_NAME from RDB$FIELDS where RDB$FIELD_NAME not starting "
                       "'RDB$'" USER_ONLY " order by 1",
                       true},
        TCatalogueCase{"DomainType",
                       "select RDB$CHARACTER_LENGTH from RDB$FIELDS where RDB$FIELD_NAME = "
                       "'DM_ONG_BA'",
                       true},
        TCatalogueCase{"DomainDefault",
                       "select coalesce(RDB$DEFAULT_SOURCE, '-') from RDB$FIELDS where "
                       "RDB$FIELD_NAME = 'DM_SL'",
                       true},
        TCatalogueCase{"DomainCheck",
                       "select RDB$VALIDATION_SOURCE from RDB$FIELDS where RDB$FIELD_NAME = "
                       "'DM_NAM'",
                       true},
        TCatalogueCase{"DomainNotNull",
                       "select coalesce(RDB$NULL_FLAG, 0) from RDB$FIELDS where RDB$FIELD_NAME = "
                       "'DM_MA'",
                       true},
        TCatalogueCase{"DomainUnchanged",
                       "select RDB$FIELD_TYPE, RDB$FIELD_LENGTH, coalesce(RDB$NULL_FLAG, 0) from "
                       "RDB$FIELDS where RDB$FIELD_NAME in ('DM_ID', 'DM_TIEN', 'DM_NHOM') order "
                       "by RDB$FIELD_NAME",
                       false},
        // Tables and columns
        TCatalogueCase{"TableList",
                       "select RDB$RELATION_NAME, RDB$RELATION_TYPE from RDB$RELATIONS where "
                       "RDB$VIEW_BLR is null" USER_ONLY " order by 1",
                       true},
        TCatalogueCase{"ColumnsAddedAndDropped",
                       "select RDB$FIELD_NAME from RDB$RELATION_FIELDS where RDB$RELATION_NAME = "
                       "'DMKH' order by 1",
                       true},
        TCatalogueCase{"ColumnWidened",
                       "select f.RDB$CHARACTER_LENGTH from RDB$RELATION_FIELDS r join RDB$FIELDS "
                       "f on f.RDB$FIELD_NAME = r.RDB$FIELD_SOURCE where r.RDB$RELATION_NAME = "
                       "'CTU' and r.RDB$FIELD_NAME = 'SO_CT'",
                       true},
        TCatalogueCase{"ColumnNarrowed",
                       "select f.RDB$CHARACTER_LENGTH from RDB$RELATION_FIELDS r join RDB$FIELDS "
                       "f on f.RDB$FIELD_NAME = r.RDB$FIELD_SOURCE where r.RDB$RELATION_NAME = "
                       "'DMVT' and r.RDB$FIELD_NAME = 'TEN_VT'",
                       true},
        TCatalogueCase{"IntegerColumnNarrowed",
                       "select f.RDB$FIELD_TYPE from RDB$RELATION_FIELDS r join RDB$FIELDS f on "
                       "f.RDB$FIELD_NAME = r.RDB$FIELD_SOURCE where r.RDB$RELATION_NAME = "
                       "'CTU_CT' and r.RDB$FIELD_NAME = 'STT'",
                       true},
        TCatalogueCase{"ComputedColumn",
                       "select f.RDB$COMPUTED_SOURCE from RDB$RELATION_FIELDS r join RDB$FIELDS "
                       "f on f.RDB$FIELD_NAME = r.RDB$FIELD_SOURCE where r.RDB$RELATION_NAME = "
                       "'CTU_CT' and f.RDB$COMPUTED_SOURCE is not null order by r.RDB$FIELD_NAME",
                       true},
        TCatalogueCase{"ColumnDefaultAndNotNull",
                       "select r.RDB$FIELD_NAME, coalesce(r.RDB$DEFAULT_SOURCE, '-'), "
                       "coalesce(r.RDB$NULL_FLAG, 0) from RDB$RELATION_FIELDS r where "
                       "r.RDB$RELATION_NAME in ('SKIN', 'CDTK') and r.RDB$FIELD_NAME in "
                       "('SKIN_NAME', 'CAP') order by 1",
                       true},
        TCatalogueCase{"TableUnchanged",
                       "select r.RDB$FIELD_NAME, iif(r.RDB$FIELD_SOURCE starting 'RDB$', "
                       "f.RDB$FIELD_TYPE || ':' || f.RDB$FIELD_LENGTH, r.RDB$FIELD_SOURCE), "
                       "r.RDB$FIELD_POSITION from RDB$RELATION_FIELDS r join RDB$FIELDS f on "
                       "f.RDB$FIELD_NAME = r.RDB$FIELD_SOURCE where r.RDB$RELATION_NAME = 'CTU_HD' "
                       "order by 3",
                       false},
        // Constraints
        TCatalogueCase{"KeyColumns",
                       "select c.RDB$CONSTRAINT_NAME, c.RDB$CONSTRAINT_TYPE, s.RDB$FIELD_NAME "
                       "from RDB$RELATION_CONSTRAINTS c join RDB$INDEX_SEGMENTS s on "
                       "s.RDB$INDEX_NAME = c.RDB$INDEX_NAME where c.RDB$RELATION_NAME in "
                       "('DMVT', 'DMKH', 'DMPB') order by 1, s.RDB$FIELD_POSITION",
                       true},
        TCatalogueCase{"ForeignKeyActions",
                       "select RDB$CONSTRAINT_NAME, RDB$UPDATE_RULE, RDB$DELETE_RULE from "
                       "RDB$REF_CONSTRAINTS where RDB$CONSTRAINT_NAME starting 'FK_' order by 1",
                       true},
        TCatalogueCase{"CheckConstraint",
                       "select t.RDB$TRIGGER_SOURCE from RDB$CHECK_CONSTRAINTS k join "
                       "RDB$TRIGGERS t on t.RDB$TRIGGER_NAME = k.RDB$TRIGGER_NAME where "
                       "k.RDB$CONSTRAINT_NAME = 'CHK_CTU_NGAY' and t.RDB$TRIGGER_TYPE = 1",
                       true},
        TCatalogueCase{"UnnamedCheckUnchanged",
                       "select t.RDB$TRIGGER_SOURCE from RDB$RELATION_CONSTRAINTS c join "
                       "RDB$CHECK_CONSTRAINTS k on k.RDB$CONSTRAINT_NAME = c.RDB$CONSTRAINT_NAME "
                       "join RDB$TRIGGERS t on t.RDB$TRIGGER_NAME = k.RDB$TRIGGER_NAME where "
                       "c.RDB$CONSTRAINT_NAME starting 'INTEG_' and c.RDB$CONSTRAINT_TYPE = "
                       "'CHECK' and t.RDB$TRIGGER_TYPE = 1",
                       false},
        // Indices
        TCatalogueCase{"IndexList",
                       "select i.RDB$INDEX_NAME, coalesce(i.RDB$UNIQUE_FLAG, 0), "
                       "coalesce(i.RDB$INDEX_TYPE, 0), coalesce(i.RDB$INDEX_INACTIVE, 0) from "
                       "RDB$INDICES i where i.RDB$INDEX_NAME not starting 'RDB$' and not exists "
                       "(select 1 from RDB$RELATION_CONSTRAINTS c where c.RDB$INDEX_NAME = "
                       "i.RDB$INDEX_NAME)" USER_ONLY " order by 1",
                       true},
        TCatalogueCase{"IndexColumns",
                       "select RDB$FIELD_NAME from RDB$INDEX_SEGMENTS where RDB$INDEX_NAME = "
                       "'IDX_CTU_SO_CT' order by RDB$FIELD_POSITION",
                       true},
        TCatalogueCase{"IndexUnchanged",
                       "select s.RDB$INDEX_NAME, s.RDB$FIELD_NAME, coalesce(i.RDB$UNIQUE_FLAG, 0) "
                       "from RDB$INDEX_SEGMENTS s join RDB$INDICES i on i.RDB$INDEX_NAME = "
                       "s.RDB$INDEX_NAME where s.RDB$INDEX_NAME in ('UIX_CDTK_NAM_TK', "
                       "'IDX_CTU_NGAY') order by 1, s.RDB$FIELD_POSITION",
                       false},
        // Views
        TCatalogueCase{"ViewList",
                       "select RDB$RELATION_NAME from RDB$RELATIONS where RDB$VIEW_BLR is not "
                       "null" USER_ONLY " order by 1",
                       true},
        TCatalogueCase{"ViewText",
                       "select RDB$VIEW_SOURCE from RDB$RELATIONS where RDB$RELATION_NAME in "
                       "('V_CTU', 'V_SO_DU') order by RDB$RELATION_NAME",
                       true},
        TCatalogueCase{"ViewOverViewUnchanged",
                       "select RDB$VIEW_SOURCE from RDB$RELATIONS where RDB$RELATION_NAME = "
                       "'V_PS_TK'",
                       false},
        // Procedures
        TCatalogueCase{"ProcedureList",
                       "select RDB$PROCEDURE_NAME from RDB$PROCEDURES where 1 = 1" USER_ONLY
                       " order by 1",
                       true},
        TCatalogueCase{"ProcedureParameters",
                       "select RDB$PARAMETER_NAME, RDB$PARAMETER_TYPE from "
                       "RDB$PROCEDURE_PARAMETERS where RDB$PROCEDURE_NAME = 'PTONGHOP' order by "
                       "2, RDB$PARAMETER_NUMBER",
                       true},
        TCatalogueCase{"ProcedureBody",
                       "select RDB$PROCEDURE_SOURCE from RDB$PROCEDURES where "
                       "RDB$PROCEDURE_NAME = 'PCHECKCHUAN'",
                       true},
        TCatalogueCase{"ProceduresOfTheMaintenanceUnchangedInTheirParameters",
                       "select RDB$PROCEDURE_NAME, RDB$PARAMETER_NAME, RDB$PARAMETER_TYPE, "
                       "RDB$FIELD_SOURCE is not null from RDB$PROCEDURE_PARAMETERS where "
                       "RDB$PROCEDURE_NAME in ('PNAMMOI', 'PCHECKCHUAN') order by 1, 3, "
                       "RDB$PARAMETER_NUMBER",
                       false},
        TCatalogueCase{"CallingProcedureUnchanged",
                       "select RDB$PROCEDURE_SOURCE from RDB$PROCEDURES where "
                       "RDB$PROCEDURE_NAME in ('PBAOCAO', 'PNAMMOI') order by "
                       "RDB$PROCEDURE_NAME",
                       false},
        // Triggers
        TCatalogueCase{"TriggerList",
                       "select RDB$TRIGGER_NAME, RDB$TRIGGER_TYPE, RDB$TRIGGER_SEQUENCE, "
                       "coalesce(RDB$TRIGGER_INACTIVE, 0) from RDB$TRIGGERS t where not exists "
                       "(select 1 from RDB$CHECK_CONSTRAINTS k where k.RDB$TRIGGER_NAME = "
                       "t.RDB$TRIGGER_NAME)" USER_ONLY " order by 1",
                       true},
        TCatalogueCase{"TriggerBody",
                       "select RDB$TRIGGER_SOURCE from RDB$TRIGGERS where RDB$TRIGGER_NAME in "
                       "('NHATKY_BI', 'CTU_BU') order by RDB$TRIGGER_NAME",
                       true},
        TCatalogueCase{"TriggerUnchanged",
                       "select RDB$TRIGGER_SOURCE, RDB$TRIGGER_TYPE, RDB$TRIGGER_SEQUENCE from "
                       "RDB$TRIGGERS where RDB$TRIGGER_NAME = 'CTU_BI'",
                       false},
        // Sequences, exceptions, external functions
        TCatalogueCase{"SequenceList",
                       "select RDB$GENERATOR_NAME from RDB$GENERATORS where 1 = 1" USER_ONLY
                       " order by 1",
                       true},
        TCatalogueCase{"Exceptions",
                       "select RDB$EXCEPTION_NAME, RDB$MESSAGE from RDB$EXCEPTIONS order by 1",
                       true},
        TCatalogueCase{"ExternalFunctions",
                       "select a.RDB$FUNCTION_NAME, a.RDB$ARGUMENT_POSITION, a.RDB$FIELD_LENGTH "
                       "from RDB$FUNCTION_ARGUMENTS a join RDB$FUNCTIONS f on f.RDB$FUNCTION_NAME "
                       "= a.RDB$FUNCTION_NAME where f.RDB$MODULE_NAME is not null order by 1, 2",
                       true},
        // Roles and grants
        TCatalogueCase{"Roles",
                       "select RDB$ROLE_NAME from RDB$ROLES where 1 = 1" USER_ONLY " order by 1",
                       true},
        TCatalogueCase{"Grants",
                       "select RDB$USER, RDB$RELATION_NAME, RDB$PRIVILEGE, "
                       "coalesce(RDB$FIELD_NAME, '-'), RDB$GRANT_OPTION from RDB$USER_PRIVILEGES "
                       "where RDB$USER <> 'SYSDBA' and RDB$USER not starting 'RDB$' order by 1, "
                       "2, 3, 4",
                       true},
        TCatalogueCase{"GrantsUnchanged",
                       "select RDB$USER, RDB$RELATION_NAME, RDB$PRIVILEGE from "
                       "RDB$USER_PRIVILEGES where RDB$USER in ('PGHI_NHATKY', 'PNAMMOI', "
                       "'CTU_CT_AD', 'NGUYENVANAN') order by 1, 2, 3",
                       false}),
    [](const ::testing::TestParamInfo<TCatalogueCase>& i) { return std::string(i.param.name); });

#undef USER_ONLY

}  // namespace
