// The kinds of database object and every name each one goes by: its word in
// SQL and in messages, its word in fbsync's reports and JSON, its folder in a
// dump and its name for `fbsync --objects`. Whatever names a kind reads it
// here; a new kind is a row of kKinds.
#pragma once

#include <string_view>

#include "engine/model/dbcTypes.h"

struct TKind {
  // The model's kind; dboUnknown for a row that only `--objects` knows (a
  // group of kinds, the comments).
  TDbObject Object;
  // The word before its name in DDL and in refusals ("TABLE T", "UNIQUE UQ");
  // empty where its name stands alone (a grant is its own text).
  const char* Sql;
  // Its word in fbsync's reports: the plan, `changes[].kind` and
  // `placements[].kind` of the JSON document ("table", "primary key").
  const char* Word;
  // The folder of its files in a dump (`fbsync dump`, the update run's
  // schema copy); empty for what is filed with its owner (a column).
  const char* Folder;
  // The dump's folder of its early declarations, made before what they use
  // exists and given their body later; empty when it has none.
  const char* StubFolder;
  // Its name for `fbsync --objects` (which also takes it without its final
  // "s" or "es"); empty when it cannot be chosen alone.
  const char* Option;
  // The compared kinds that name selects.
  TCmpObjSetType Compared;
  // The plan names its changes by Word; the plan calls the others'
  // "statement".
  bool Planned;
  // Its text (a body, a SELECT, a CHECK, an expression) names the objects it
  // uses: it is held, and named by Sql, when what it uses is left out.
  bool UsesByText;
};

// Rows that --objects names come first, in the order its help lists them.
inline constexpr TKind kKinds[] = {
    // clang-format off
    //  Object        Sql            Word           Folder          StubFolder         Option          Compared                                         Planned UsesByText
    {dboDomain,    "DOMAIN",      "domain",      "domains",      "",                "domains",      {coDomain},                                      true,  true},
    {dboTable,     "TABLE",       "table",       "tables",       "",                "tables",       {coTable},                                       true,  false},
    {dboView,      "VIEW",        "view",        "views",        "",                "views",        {coView},                                        true,  true},
    {dboProcedure, "PROCEDURE",   "procedure",   "procedures",   "procedure-stubs", "procedures",   {coProcedure},                                   true,  true},
    {dboPackage,   "PACKAGE",     "package",     "packages",     "",                "packages",     {coPackage},                                     false, true},
    {dboTrigger,   "TRIGGER",     "trigger",     "triggers",     "",                "triggers",     {coTrigger},                                     true,  true},
    {dboIndex,     "INDEX",       "index",       "indices",      "",                "indices",      {coIndex},                                       true,  true},
    {dboGenerator, "GENERATOR",   "generator",   "generators",   "",                "generators",   {coGenerator},                                   true,  false},
    {dboException, "EXCEPTION",   "exception",   "exceptions",   "",                "exceptions",   {coException},                                   true,  false},
    {dboFunction,  "FUNCTION",    "function",    "functions",    "function-stubs",  "functions",    {coFunction},                                    true,  true},
    {dboRole,      "ROLE",        "role",        "roles",        "",                "roles",        {coRole},                                        true,  false},
    {dboGrant,     "",            "grant",       "grants",       "",                "grants",       {coGrant, coRoleGrant, coUserGrant, coObjGrant}, true,  false},
    {dboUnknown,   "",            "",            "",             "",                "keys",         {coPrimaryKey, coForeignKey, coUnique, coCheck}, false, false},
    {dboPKey,      "PRIMARY KEY", "primary key", "primary-keys", "",                "primary-keys", {coPrimaryKey},                                  true,  false},
    {dboFKey,      "FOREIGN KEY", "foreign key", "foreign-keys", "",                "foreign-keys", {coForeignKey},                                  true,  false},
    {dboUnique,    "UNIQUE",      "unique",      "uniques",      "",                "uniques",      {coUnique},                                      true,  false},
    {dboCheck,     "CHECK",       "check",       "checks",       "",                "checks",       {coCheck},                                       true,  false},
    {dboUnknown,   "",            "",            "",             "",                "descriptions", {coDescription},                                 false, false},
    {dboUnknown,   "",            "",            "",             "",                "all",          AllCmpObjs,                                      false, false},
    {dboField,     "COLUMN",      "column",      "",             "",                "",             {},                                              true,  false},
    {dboConstraint,"CONSTRAINT",  "constraint",  "constraints",  "",                "",             {},                                              false, false},
    {dboDatabase,  "DATABASE",    "database",    "database",     "",                "",             {},                                              false, false},
    // clang-format on
};

// The dump's folder of objects of no kind of kKinds, and their word.
inline constexpr const char* kOtherKindFolder = "other";
inline constexpr const char* kOtherKindWord = "object";

// The row of a model kind; nullptr for one kKinds lacks.
const TKind* KindByObject(TDbObject aObject);
// The row whose folder or stub folder is aFolder; nullptr for another.
const TKind* KindByFolder(std::string_view aFolder);
// The row --objects calls aName (exactly, in lower case); nullptr for another.
const TKind* KindByOption(std::string_view aName);
// The row whose report word is aWord; nullptr for another.
const TKind* KindByWord(std::string_view aWord);

// The dump's folder of an object kind ("tables"; kOtherKindFolder for a kind
// without one).
const char* KindFolder(TDbObject aObject);
// Whether a dump writes a folder of this name (stub folders and
// kOtherKindFolder included).
bool IsKindFolder(std::string_view aFolder);
// The report word of the objects a dump folder holds ("uniques" -> "unique";
// kOtherKindWord for kOtherKindFolder; the folder itself for one no kind has).
std::string_view KindWordOfFolder(std::string_view aFolder);
