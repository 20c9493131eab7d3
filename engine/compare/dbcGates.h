// The version gates: a step of the order of passes that runs once the tables
// are paired and marked (MarkTables), before anything is written. For a
// script written for an older server than the master needs, what that server
// cannot hold is left out (held: CompExclude till the comparison ends) and
// listed among the refusals, "needs Firebird N", with what uses it. The row
// gate (GateRowDrops, dbcPlan.h) runs right after it.
#pragma once

class TPassContext;

// In order: the gate of Firebird 3 columns and domains (a BOOLEAN, an
// identity), then of what uses what it left out; the gate of what only
// Firebird 4 or 5 holds (types, GENERATED ALWAYS, long names, partial
// indices) and of the bodies that need a later server (GateNewerBodies),
// then of what uses what they left out.
void GateServerVersions(const TPassContext& aComparer);
