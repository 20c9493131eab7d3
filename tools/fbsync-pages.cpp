// Writes fbsync's manual page and bash completion, made from its table of
// options:
//   fbsync-pages PAGE MANUAL_OUT COMPLETION_OUT
// PAGE is the manual page as written (doc/fbsync.1), whose options part is
// made again.
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "cli/FbSyncOptions.h"

namespace {

bool WritePage(const std::string& file, const std::string& text) {
  std::ofstream f(file, std::ios::binary);
  f << text;
  if (f.flush()) return true;
  std::cerr << "fbsync-pages: cannot write " << file << "\n";
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: fbsync-pages PAGE MANUAL_OUT COMPLETION_OUT\n";
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  std::stringstream page;
  page << in.rdbuf();
  if (!in) {
    std::cerr << "fbsync-pages: cannot read " << argv[1] << "\n";
    return 1;
  }
  try {
    return WritePage(argv[2], fbsync::ManualPage(page.str())) &&
                   WritePage(argv[3], fbsync::BashCompletion())
               ? 0
               : 1;
  } catch (const std::exception& e) {
    std::cerr << "fbsync-pages: " << argv[1] << ": " << e.what() << "\n";
    return 1;
  }
}
