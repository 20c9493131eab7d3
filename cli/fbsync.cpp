// fbsync: the schema comparison and synchronisation engine on the command line.
#include <signal.h>
#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

#include "cli/FbSyncCli.h"

int main(int argc, char** argv) {
  // A reader that goes away (`fbsync diff ... | head -1`) makes the writes to
  // standard output fail rather than end the program: the run then ends as
  // on any error, with its exit code and its clean-up.
  signal(SIGPIPE, SIG_IGN);
#if !defined(__SANITIZE_ADDRESS__)
  // The leak check of a sanitized build wants everything freed.
  fbsync::SetLeaveToProcessEnd(true);
#endif
  // The arguments as given; the password is then wiped from the process's own
  // argument memory, where any user could read it for the whole run.
  const std::vector<std::string> args(argv, argv + argc);
  fbsync::WipePasswordArguments(argc, argv);
  std::vector<const char*> copy;
  for (const std::string& a : args) copy.push_back(a.c_str());
  copy.push_back(nullptr);
  return fbsync::Run(argc, copy.data(), std::cout, std::cerr, isatty(STDERR_FILENO) != 0);
}
