/*
 * Reads the exclusive.txt settings and wraps the three TFbExclusive steps of a run with log lines.
 * The steps are: bringing a left-over shutdown back online, holding the database for the structure
 * phase, and releasing it afterwards. The first two turn every failure into an Exception whose
 * text has already been logged, so the caller can simply stop. The release only logs, because it
 * must not throw. Attachments are described one per line through DescribeAttachmentVi, and List
 * puts each under a bullet.
 */
#include "app/upExclusive.h"

#include <cstdlib>
#include <fstream>

#include "platform/Classes.h"
#include "platform/StrUtils.h"

namespace {

// The number after key on a line of the file, or -2 when the line does not
// hold one.
int NumberAfter(const std::string& line, const std::string& key) {
  // The key is searched for anywhere in the line, not only at its start.
  const size_t at = line.find(key);
  if (at == std::string::npos) return -2;
  const std::string v = upz::Trim(line.substr(at + key.size()));
  // At most six digits keeps atoi inside int range. A sign or any other non-digit, as in "60s" or
  // "-5", gives -2, so a negative value can never be set from the file.
  if (v.empty() || v.size() > 6) return -2;
  for (char c : v)
    if (c < '0' || c > '9') return -2;
  return std::atoi(v.c_str());
}

// Each attachment starts a new indented line under the log line's heading; an empty list gives an
// empty string.
std::string List(const std::vector<TFbAttachmentInfo>& others) {
  std::string r;
  for (const TFbAttachmentInfo& a : others) r += "\n  - " + DescribeAttachmentVi(a);
  return r;
}

}  // namespace

TFbExclusiveSettings ReadExclusiveSettings(const std::string& appPath) {
  TFbExclusiveSettings s;
  // These defaults stay when the file is missing or cannot be opened, because the loop never runs
  // on a failed stream. ProgressSeconds is never read from the file.
  s.WaitSeconds = 60;
  s.ProgressSeconds = 5;
  // -1 remains whenever no FORCEAFTER line holds a number.
  s.ForceGraceSeconds = -1;
  std::ifstream f(appPath + "exclusive.txt", std::ios::binary);
  for (std::string line; f && std::getline(f, line);) {
    // Drops the CR of CRLF lines, so that the trailing '\r' does not fail the digit check.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // A later line for the same key overrides an earlier one.
    if (const int n = NumberAfter(line, "WAITSECONDS:"); n >= 0) s.WaitSeconds = n;
    if (const int n = NumberAfter(line, "FORCEAFTER:"); n >= 0) s.ForceGraceSeconds = n;
  }
  return s;
}

std::string DescribeAttachmentVi(const TFbAttachmentInfo& a) {
  // Every part but the user is optional: a remote address or "this machine", the process name
  // without its folder, the PID only when positive, and the start time only when known.
  std::string r = a.User.empty() ? "(không tên)" : a.User;
  r += a.RemoteAddress.empty() ? " trên máy này" : " từ " + a.RemoteAddress;
  std::string process = a.RemoteProcess;
  // Both '/' and '\' are taken as folder separators, so a client path of either style leaves only
  // the program's name.
  if (const size_t slash = process.find_last_of("/\\"); slash != std::string::npos)
    process = process.substr(slash + 1);
  if (!process.empty() || a.RemotePid > 0) {
    r += " (" + (process.empty() ? std::string("chương trình") : process);
    if (a.RemotePid > 0) r += ", tiến trình " + std::to_string(a.RemotePid);
    r += ")";
  }
  if (!a.Since.empty()) r += " từ lúc " + a.Since;
  return upz::EscapeControlChars(r);
}

void BringLeftShutdownOnline(TFbExclusive& aExclusive, const TRunLog& aLog) {
  try {
    const TFbShutdownMode was = aExclusive.RecoverLeftShutdown();
    // Only a mode other than Online is reported; an online database passes silently.
    if (was != TFbShutdownMode::Online)
      aLog("Cơ sở dữ liệu đang ở chế độ tắt (" + std::string(ShutdownModeName(was)) +
           ") do lần cập nhật trước dừng giữa chừng; đã đưa trở lại hoạt động.");
  } catch (const EFbError& e) {
    // Only EFbError is caught here; any other exception passes through unlogged. The gfix hint is
    // added only when FbIsShutdownError recognizes the error.
    const std::string text =
        "Cập nhật chưa xong: " + std::string(e.what()) +
        (FbIsShutdownError(e) ? "\nCơ sở dữ liệu đang ở chế độ tắt và có người khác đang giữ; "
                                "khi việc đó xong, hãy đưa nó trở lại hoạt động (gfix -online) "
                                "rồi chạy lại bản cập nhật."
                              : "");
    aLog(text);
    throw Exception(text);
  }
}

void HoldForStructure(TFbExclusive& aExclusive, const TFbExclusiveSettings& aSettings,
                      const TRunLog& aLog) {
  std::vector<TFbAttachmentInfo> stayed;
  std::string reason;
  TFbExclusive::TResult r;
  // Look and Acquire share one try, so a failure of either becomes a logged Exception stating that
  // nothing was changed.
  try {
    const TFbDatabaseUse use = aExclusive.Look();
    if (!use.Others.empty())
      aLog("Có " + std::to_string(use.Others.size()) +
           " kết nối khác đang dùng cơ sở dữ liệu:" + List(use.Others));
    // The callback receives the attachments still present and the seconds left. The stayed list
    // and reason are passed by pointer for use after Acquire returns.
    r = aExclusive.Acquire(
        aSettings,
        [&aLog](const std::vector<TFbAttachmentInfo>& left, int seconds) {
          aLog("Đang chờ " + std::to_string(left.size()) + " kết nối khác thoát (còn " +
               std::to_string(seconds) + " giây):" + List(left));
        },
        &stayed, &reason);
  } catch (const std::exception& e) {
    const std::string text =
        "Cập nhật chưa xong: không giữ riêng được cơ sở dữ liệu để đồng bộ cấu trúc: " +
        std::string(e.what()) + "\nCơ sở dữ liệu chưa bị thay đổi.";
    aLog(text);
    throw Exception(text);
  }
  switch (r) {
    case TFbExclusive::Held:
      // A non-empty stayed list under Held means those attachments were cut off after
      // ForceGraceSeconds.
      if (!stayed.empty())
        aLog("Đã buộc " + std::to_string(stayed.size()) + " kết nối khác thoát sau " +
             std::to_string(aSettings.ForceGraceSeconds) +
             " giây (phần việc chưa lưu của họ bị hủy):" + List(stayed));
      // HeldByEngine chooses between the two wordings of the success line.
      aLog(aExclusive.HeldByEngine()
               ? "Đã giữ riêng cơ sở dữ liệu để đồng bộ cấu trúc."
               : "Đã giữ riêng cơ sở dữ liệu (chế độ single) để đồng bộ cấu trúc.");
      return;
    case TFbExclusive::OthersStayed: {
      const std::string text =
          "Cập nhật chưa xong: " + std::to_string(stayed.size()) +
          " kết nối khác vẫn đang dùng cơ sở dữ liệu sau " + std::to_string(aSettings.WaitSeconds) +
          " giây:" + List(stayed) +
          "\nCơ sở dữ liệu chưa bị thay đổi; hãy cho các máy đó thoát khỏi chương trình rồi chạy "
          "lại bản cập nhật (hoặc đặt FORCEAFTER trong exclusive.txt để buộc họ thoát).";
      aLog(text);
      throw Exception(text);
    }
    case TFbExclusive::Refused: {
      const std::string text =
          "Cập nhật chưa xong: tài khoản này không được phép tắt cơ sở dữ liệu (cần SYSDBA hoặc "
          "chủ cơ sở dữ liệu): " +
          reason + "\nCơ sở dữ liệu chưa bị thay đổi.";
      aLog(text);
      throw Exception(text);
    }
  }
}

void ReleaseAfterStructure(TFbExclusive& aExclusive, const TRunLog& aLog) noexcept {
  if (!aExclusive.IsHeld()) return;
  // Release reports failure as text, which is empty on success. Only the logging is inside the
  // try, since an exception escaping this noexcept function would terminate the process.
  const std::string failed = aExclusive.Release();
  try {
    if (failed.empty())
      aLog("Đã đưa cơ sở dữ liệu trở lại hoạt động.");
    else
      aLog("Lỗi: không đưa được cơ sở dữ liệu trở lại hoạt động: " + failed +
           "\nHãy chạy gfix -online cho cơ sở dữ liệu trước khi dùng lại.");
  } catch (...) {
  }
}
