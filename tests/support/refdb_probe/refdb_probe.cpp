// A program that starts like the updater (virtual files, then the reference
// database from its own embedded resource), opens the reference database with
// the embedded engine, reports, and ends as told:
//   refdb_probe exit | throw | wait
// Tests use it to see the unpacked database and what is left after the end.
#include <ibase.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/upRefDatabase.h"
#include "app/upZEM10F.h"
#include "platform/VirtualFiles.h"

namespace {

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
// The client library keeps a few allocations of its character set converters
// for the life of the process.
struct TClientAllocations {
  TClientAllocations() { __lsan_disable(); }
  ~TClientAllocations() { __lsan_enable(); }
};
#else
struct TClientAllocations {
  TClientAllocations() {}
};
#endif

int PageSize(const std::string& path) {
  TClientAllocations clientAllocations;
  ISC_STATUS_ARRAY status;
  isc_db_handle db = 0;
  const char user[] = "SYSDBA";
  std::vector<char> dpb = {isc_dpb_version1, isc_dpb_user_name, char(sizeof user - 1)};
  dpb.insert(dpb.end(), user, user + sizeof user - 1);
  if (isc_attach_database(status, 0, path.c_str(), &db, short(dpb.size()), dpb.data())) {
    char msg[512];
    const ISC_STATUS* p = status;
    std::string text;
    while (fb_interpret(msg, sizeof msg, &p)) text += std::string(msg) + "; ";
    throw std::runtime_error("attach failed: " + text);
  }
  const char items[] = {isc_info_page_size, isc_info_end};
  char result[32];
  int pageSize = -1;
  if (isc_database_info(status, &db, sizeof items, items, sizeof result, result) == 0 &&
      result[0] == isc_info_page_size)
    pageSize = int(isc_vax_integer(result + 3, short(isc_vax_integer(result + 1, 2))));
  isc_detach_database(status, &db);
  return pageSize;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "exit";
  InitVirtualFiles();
  UnpackReferenceDatabase();
  const std::string path = ResolveVirtualFile(AppPath + "CHUANMETA.FDB");
  std::printf("app_path=%s\nfolder=%s\ndatabase=%s\n", AppPath.c_str(),
              VirtualFilesFolder().c_str(), path.c_str());
  std::printf("page_size=%d\n", PageSize(path));
  std::fflush(stdout);
  if (mode == "throw") throw std::runtime_error("the probe ends with an uncaught exception");
  if (mode == "wait") {
    std::printf("ready\n");
    std::fflush(stdout);
    for (;;) pause();
  }
  return 0;
}
