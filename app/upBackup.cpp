#include "app/upBackup.h"

#include <algorithm>
#include <filesystem>
#include <regex>

#include "platform/FbBackup.h"

namespace fs = std::filesystem;

std::string BackupFileName(std::time_t when, bool onServer) {
  std::tm local{};
  localtime_r(&when, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  return std::string("ZEM-") + stamp + (onServer ? ".fbk" : ".nbk");
}

std::vector<std::string> LocalBackups(const std::string& folder) {
  static const std::regex kName("ZEM-[0-9]{8}-[0-9]{6}\\.nbk");
  std::vector<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (std::regex_match(name, kName) && it->is_regular_file(ec)) names.push_back(name);
  }
  // The date and time in the name sort as text.
  std::sort(names.begin(), names.end());
  return names;
}

namespace {

std::string Slash(const std::string& folder) {
  return folder.empty() || folder.back() == '/' ? folder : folder + "/";
}

// The local copy: room for it checked first, a name no earlier copy has.
std::string LocalCopy(const TBackupContext& c, const std::string& database) {
  const std::string folder = Slash(c.LocalFolder);
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec)
    throw EBackupError("Cannot make the folder of the database's copies \"" + folder +
                       "\": " + ec.message());
  std::time_t when = c.When ? c.When : std::time(nullptr);
  std::string file = folder + BackupFileName(when, false);
  // Two runs within one second: the later copy takes the next second's name.
  while (fs::exists(file, ec)) file = folder + BackupFileName(++when, false);
  try {
    FbCheckRoomForCopy(database, file);
    FbMakeCopy(*c.Database, file);
  } catch (const EFbError& e) {
    throw EBackupError(e.what());
  }
  return file;
}

// Keeps the last kKeptBackups local copies.
void RemoveOlderCopies(const TBackupContext& c) {
  const std::string folder = Slash(c.LocalFolder);
  std::vector<std::string> names = LocalBackups(folder);
  if (names.size() <= static_cast<size_t>(kKeptBackups)) return;
  names.resize(names.size() - kKeptBackups);
  for (const std::string& name : names) {
    std::error_code ec;
    fs::remove(folder + name, ec);
    if (ec)
      c.Log("Không xoá được bản sao lưu cũ " + folder + name + ": " + ec.message());
    else
      c.Log("Đã xoá bản sao lưu cũ " + folder + name);
  }
}

}  // namespace

std::string BackupCustomerDatabase(const TBackupContext& c) {
  TFbDatabase& db = *c.Database;
  c.Log("Đang sao lưu cơ sở dữ liệu...");
  // Reached at all? A server that does not answer, a wrong password or a
  // missing file say so here with the connection's own words.
  try {
    db.Open();
    db.Close();
  } catch (const EFbError& e) {
    db.Abandon();
    throw EBackupError(e.what());
  }

  const TFbServiceTarget target = FbServiceTarget(db.DBName());
  if (!target.Remote) {
    const std::string file = LocalCopy(c, target.DatabasePath);
    c.Log("Đã sao lưu cơ sở dữ liệu vào " + file);
    RemoveOlderCopies(c);
    return file;
  }
  const std::string file =
      c.ServerFolder + BackupFileName(c.When ? c.When : std::time(nullptr), true);
  try {
    FbMakeCopy(db, file);
  } catch (const EFbError& e) {
    throw EBackupError(e.what());
  }
  // The server as the database's name gives it: "host", "host/port".
  std::string server = db.DBName().substr(0, db.DBName().size() - target.DatabasePath.size());
  if (!server.empty() && server.back() == ':') server.pop_back();
  c.Log("Đã sao lưu cơ sở dữ liệu vào " + file + " trên máy chủ " + server);
  return file;
}
