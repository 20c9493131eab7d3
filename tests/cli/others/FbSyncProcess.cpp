// The runner of the command-line tool's tests, shared with this program.
#include "cli/FbSyncProcess.cpp"  // NOLINT(bugprone-suspicious-include)
