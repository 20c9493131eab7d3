// refimage: builds and inspects the reference database image that the updater
// carries as its resource "CHUANMETA" of type "SP".
//
//   refimage pack DB IMAGE     database file -> length-prefixed SynLZ -> LZ4 frame
//   refimage unpack IMAGE DB   LZ4 frame -> length-prefixed SynLZ -> database file
//
// Exit code 0 on success; on any error a message on standard error and 1.
#include <cstdio>
#include <cstring>
#include <exception>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "app/upLZ4Frame.h"
#include "app/upRefDatabase.h"
#include "app/upSynLZ.h"

namespace {

// Reads the whole file into bytes. An open failure reports the system reason, a read failure after
// opening is reported separately, and an empty file yields an empty vector.
std::vector<uint8_t> ReadFile(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  if (!in) throw std::runtime_error("Cannot open " + name + ": " + std::strerror(errno));
  std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) throw std::runtime_error("Cannot read " + name);
  return data;
}

void WriteFile(const std::string& name, const std::vector<uint8_t>& data) {
  // Writes to NAME.part and renames it onto NAME only after every byte is stored, so a failed
  // write or rename never leaves a half-written file under NAME, and the part file is removed.
  const std::string part = name + ".part";
  {
    std::ofstream out(part, std::ios::binary | std::ios::trunc);
    if (!out) throw std::runtime_error("Cannot create " + part + ": " + std::strerror(errno));
    out.write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
    // The stream is checked after close so that errors that only surface on the final flush are
    // still caught.
    out.close();
    if (!out) {
      std::remove(part.c_str());
      throw std::runtime_error("Cannot write " + part);
    }
  }
  if (std::rename(part.c_str(), name.c_str()) != 0) {
    std::remove(part.c_str());
    throw std::runtime_error("Cannot rename " + part + " to " + name + ": " + std::strerror(errno));
  }
}

void Pack(const std::string& dbName, const std::string& imageName) {
  const std::vector<uint8_t> db = ReadFile(dbName);
  // The size is checked against SynLZMaxLength before compressing, so an oversized database fails
  // with its byte count rather than inside the codec.
  if (db.size() > SynLZMaxLength)
    throw std::runtime_error(dbName + " is too large for an image (" + std::to_string(db.size()) +
                             " bytes)");
  const std::vector<uint8_t> packed = SynLZCompress(db.data(), db.size());
  std::vector<uint8_t> content;
  content.reserve(packed.size() + 4);
  const uint32_t n = uint32_t(packed.size());
  // Prepends the compressed length as four bytes, lowest first. For example, 300 bytes (0x12C)
  // gives 2C 01 00 00.
  for (int i = 0; i < 4; ++i) content.push_back(uint8_t(n >> (8 * i)));
  content.insert(content.end(), packed.begin(), packed.end());
  const std::vector<uint8_t> image = LZ4FrameEncode(content.data(), content.size());

  // Read the image back the way the program will before handing it out.
  const std::vector<uint8_t> back = LZ4FrameDecodeBuffer(image.data(), image.size());
  // Skips the four-byte length prefix and sizes the buffer from the SynLZ stream itself.
  std::vector<uint8_t> check(SynLZCheckedLength(back.data() + 4, back.size() - 4));
  SynLZDecompress(back.data() + 4, back.size() - 4, check.data(), check.size());
  // Both layers must round-trip: the LZ4 payload must match the prefixed content, and the SynLZ
  // output must match the original database.
  if (back != content || check != db)
    throw std::runtime_error("The image of " + dbName + " does not decode back to it");

  WriteFile(imageName, image);
  std::cout << dbName << ": " << db.size() << " bytes -> SynLZ " << packed.size()
            << " bytes -> image " << imageName << ": " << image.size() << " bytes\n";
}

void Unpack(const std::string& imageName, const std::string& dbName) {
  // The LZ4 layer is decoded into an intermediate file and the SynLZ layer into a second one. Any
  // exception removes both temporary files before rethrowing, so DB is only replaced by a
  // completely decoded file.
  const std::string content = dbName + ".e.part";
  const std::string part = dbName + ".part";
  try {
    DecodeLZ4File(imageName, content);
    DecodeSynLZFile(content, part);
  } catch (...) {
    std::remove(content.c_str());
    std::remove(part.c_str());
    throw;
  }
  std::remove(content.c_str());
  if (std::rename(part.c_str(), dbName.c_str()) != 0) {
    std::remove(part.c_str());
    throw std::runtime_error("Cannot rename " + part + " to " + dbName + ": " +
                             std::strerror(errno));
  }
}

// Bad usage exits with 2, which keeps it distinct from the 1 returned for failed commands.
int Usage() {
  std::cerr << "usage: refimage pack DB IMAGE\n"
               "       refimage unpack IMAGE DB\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) return Usage();
  const std::string command = argv[1];
  try {
    if (command == "pack") {
      Pack(argv[2], argv[3]);
    } else if (command == "unpack") {
      Unpack(argv[2], argv[3]);
    } else {
      return Usage();
    }
  } catch (const std::exception& e) {
    // The command name prefixes every error so pack and unpack failures can be told apart.
    std::cerr << "refimage " << command << ": " << e.what() << "\n";
    return 1;
  }
  return 0;
}
