// fbsync: the schema comparison and synchronisation engine on the command line.
#include <unistd.h>

#include <iostream>

#include "cli/FbSyncCli.h"

int main(int argc, char** argv) {
#if !defined(__SANITIZE_ADDRESS__)
  // The leak check of a sanitized build wants everything freed.
  fbsync::SetLeaveToProcessEnd(true);
#endif
  return fbsync::Run(argc, argv, std::cout, std::cerr, isatty(STDERR_FILENO) != 0);
}
