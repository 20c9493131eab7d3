// A program that starts like the updater (virtual files, then the reference
// database from its own embedded resource), opens the reference database with
// the embedded engine, reports, and ends as told:
//   refdb_probe exit | throw | wait
// Tests use it to see the unpacked database and what is left after the end.
#include <unistd.h>

#include <cstdio>
#include <stdexcept>
#include <string>

#include "app/upRefDatabase.h"
#include "app/upZEM10F.h"
#include "platform/VirtualFiles.h"
#include "support/fbtest.h"

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "exit";
  InitVirtualFiles();
  UnpackReferenceDatabase();
  const std::string path = ResolveVirtualFile(AppPath + "CHUANMETA.FDB");
  std::printf("app_path=%s\nfolder=%s\ndatabase=%s\n", AppPath.c_str(),
              VirtualFilesFolder().c_str(), path.c_str());
  std::string error;
  const int pageSize = fbtest::EmbeddedPageSize(path, &error);
  if (pageSize < 0) throw std::runtime_error(error);
  std::printf("page_size=%d\n", pageSize);
  std::fflush(stdout);
  if (mode == "throw") throw std::runtime_error("the probe ends with an uncaught exception");
  if (mode == "wait") {
    std::printf("ready\n");
    std::fflush(stdout);
    for (;;) pause();
  }
  return 0;
}
