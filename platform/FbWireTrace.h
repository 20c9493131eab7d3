// Which statement the client library is talking to the server for, written
// down for a diagnosis of round trips: with UPZ_WIRE_TRACE naming a file,
// every change of statement of a thread appends a line
// "<CLOCK_MONOTONIC ns> <thread number> <label>". A tool that notes when the
// client sends on which connection (bench/delay_proxy.py) charges each round
// trip to the statement its thread marked last. An attachment is marked
// "(attach <database name>)", which ties a thread to its connection. Off, a
// mark costs one test of a flag.
#pragma once

#include <string>
#include <string_view>

namespace fbclient {

// True when UPZ_WIRE_TRACE names a file (read once).
bool WireTraceOn();

// The label of a statement text: its words on one line, cut at 120 characters
// (a block that packs a select's rows: "(packed) " and the select's label).
std::string WireTraceLabel(std::string_view aSql);

// Notes that the client works for aLabel from now on; nothing when tracing is
// off or the label is the current one.
void WireTraceMark(std::string_view aLabel);

}  // namespace fbclient
