// How the updater's run compares: the one place that says which kinds it
// compares and with which options, so that anything that wants to compare as
// the run does (the run itself, fbsync --as-update-run) takes them from here.
#pragma once

#include "engine/model/dbcDBOptions.h"

class TDBComparer;
class TIBSQLExec;

// The server version the run's script is written for; the target's own server
// still decides what the script may hold.
constexpr TIBSQLServerVersionType kUpdateRunServerVersion = st_Firebird_25;

// Sets the comparer and the executor for the update run's comparison: every
// kind but descriptions; written for kUpdateRunServerVersion; system tables
// may be changed and data types converted; columns stay where they are (a new
// one at the end of its table); character sets are not compared; tables and
// columns the reference lacks are dropped with their rows. Every other option
// keeps its value.
void SetUpdateRunComparison(TDBComparer& aComparer, TIBSQLExec& aExec);
