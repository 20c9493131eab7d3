// The updater's window on a desktop: the real program runs on a private X server
// (Xvfb) in a demo installation; its window and its dialogs tell what they show
// through the program's test hook (UPZEM10X_WINDOW_HOLD) and stay up while a
// screenshot is taken. Screenshots are kept in <build>/artifacts/.
#include <fcntl.h>
#include <gdk/gdk.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <sstream>
#include <thread>

#include "support/upzInstall.h"
#include "support/zemdb.h"
#include "window/CloseBox.h"

using namespace upztest;
namespace fs = std::filesystem;

extern char** environ;

namespace {

const std::string kCaption = "Cập nhật phiên bản mới";
const std::string kCheckLine = "Đang thực hiện kiểm tra file...";
const std::string kDoneLine = "Đã thực hiện xong!";
const std::string kServerError =
    "Thông tin về máy chủ sai, bạn phải lấy lại thông tin máy chủ từ SERVER.";

// A private X server on a display number it chooses itself, stopped at the end.
class TXvfb {
 public:
  TXvfb() {
    int fds[2];
    if (pipe(fds) != 0) throw std::runtime_error("cannot make a pipe for Xvfb");
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&fa, fds[1], 3);
    const char* argv[] = {"Xvfb",        "-displayfd", "3",   "-screen",  "0",
                          "1024x768x24", "-nolisten",  "tcp", "-noreset", nullptr};
    const int rc = posix_spawnp(&fPid, "Xvfb", &fa, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&fa);
    close(fds[1]);
    if (rc != 0) {
      close(fds[0]);
      throw std::runtime_error("cannot start Xvfb (package xvfb): " + std::string(strerror(rc)));
    }
    // Xvfb writes its display number once it accepts connections.
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    char c = 0;
    while (poll(&p, 1, 30000) == 1 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (number.empty()) {
      Stop();
      throw std::runtime_error("Xvfb did not report a display number within 30 s");
    }
    fName = ":" + number;
  }
  ~TXvfb() { Stop(); }
  const std::string& Name() const { return fName; }

 private:
  void Stop() {
    if (fPid <= 0) return;
    kill(fPid, SIGTERM);
    int status = 0;
    waitpid(fPid, &status, 0);
    fPid = -1;
  }
  pid_t fPid = -1;
  std::string fName;
};

struct TRect {
  int x = 0, y = 0, w = 0, h = 0;
};

TRect ParseRect(const std::string& s) {
  TRect r;
  std::istringstream in(s);
  in >> r.x >> r.y >> r.w >> r.h;
  return r;
}

// What a window or dialog wrote through the test hook: "key<TAB>value" lines,
// then after a line "log" or "text" the rest as its text.
struct TDump {
  std::multimap<std::string, std::string> Fields;
  std::string Text;
  std::string Field(const std::string& key) const {
    auto it = Fields.find(key);
    return it == Fields.end() ? "<none: " + key + ">" : it->second;
  }
};

TDump ParseDump(const std::string& content) {
  TDump d;
  std::istringstream in(content);
  std::string line;
  while (std::getline(in, line)) {
    if (line == "log" || line == "text") {
      std::ostringstream rest;
      rest << in.rdbuf();
      d.Text = rest.str();
      if (!d.Text.empty() && d.Text.back() == '\n') d.Text.pop_back();
      break;
    }
    const size_t tab = line.find('\t');
    d.Fields.emplace(line.substr(0, tab), tab == std::string::npos ? "" : line.substr(tab + 1));
  }
  return d;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}

// A screenshot of a part of the X server's screen, saved as PNG. Returns the
// share of its pixels that differ clearly from its most common colour: text
// drawn on a plain background gives a few percent, an empty area none.
double Screenshot(const std::string& display, const TRect& r, const std::string& png) {
  static const bool x11 = (gdk_set_allowed_backends("x11"), true);
  (void)x11;
  GdkDisplay* d = gdk_display_open(display.c_str());
  if (!d) throw std::runtime_error("cannot open display " + display + " for a screenshot");
  GdkWindow* root = gdk_screen_get_root_window(gdk_display_get_default_screen(d));
  GdkPixbuf* shot = gdk_pixbuf_get_from_window(root, r.x, r.y, r.w, r.h);
  gdk_display_close(d);
  if (!shot) throw std::runtime_error("cannot read the screen of " + display);
  GError* error = nullptr;
  fs::create_directories(fs::path(png).parent_path());
  if (!gdk_pixbuf_save(shot, png.c_str(), "png", &error, nullptr)) {
    const std::string why = error ? error->message : "unknown";
    g_clear_error(&error);
    g_object_unref(shot);
    throw std::runtime_error("cannot save " + png + ": " + why);
  }
  const int n = gdk_pixbuf_get_n_channels(shot), stride = gdk_pixbuf_get_rowstride(shot);
  const guchar* px = gdk_pixbuf_read_pixels(shot);
  std::map<std::uint32_t, int> counts;
  auto at = [&](int x, int y) {
    const guchar* p = px + y * stride + x * n;
    return std::array<int, 3>{p[0], p[1], p[2]};
  };
  for (int y = 0; y < r.h; ++y)
    for (int x = 0; x < r.w; ++x) {
      auto c = at(x, y);
      ++counts[(c[0] << 16) | (c[1] << 8) | c[2]];
    }
  std::uint32_t bg = 0;
  int most = -1;
  for (auto [colour, count] : counts)
    if (count > most) most = count, bg = colour;
  int ink = 0;
  for (int y = 0; y < r.h; ++y)
    for (int x = 0; x < r.w; ++x) {
      auto c = at(x, y);
      const int diff = std::abs(c[0] - static_cast<int>(bg >> 16)) +
                       std::abs(c[1] - static_cast<int>((bg >> 8) & 0xFF)) +
                       std::abs(c[2] - static_cast<int>(bg & 0xFF));
      if (diff > 192) ++ink;
    }
  g_object_unref(shot);
  return static_cast<double>(ink) / (r.w * r.h);
}

std::string ArtifactPath(const std::string& name) {
  const char* b = std::getenv("UPZ_BINARY_DIR");
  return std::string(b ? b : ".") + "/artifacts/" + name;
}

int CurrentYear() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return local.tm_year + 1900;
}

class WindowOnADesktop : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { xvfb_ = new TXvfb(); }
  static void TearDownTestSuite() {
    delete xvfb_;
    xvfb_ = nullptr;
  }

  void SetUp() override {
    WriteFile(app_ / "ZEM10.EXE", "#!/bin/sh\npwd > ZEM10.started\n", 0755);
    fs::create_directories(virtualBase_);
  }

  // A demo installation as `make run` lays it out: the update archive and the
  // customer's older accounting database, its years moved to the current ones.
  void LayOutDemo() {
    WriteZip(app_ / "ZEM105.ZIP",
             {{"ZEM10.EXE", "#!/bin/sh\npwd > ZEM10.started\n", TZipItem::File, 0755},
              {"README.TXT", "ZEM10 update notes\n"},
              {"REPORTS/SO_CAI.RPT", "report\n"}});
    const std::string db = app_ / "DATA/ZEM.FDB";
    zemdb::CopyVersion("old", db);
    const std::string shift = std::to_string(CurrentYear() - 2026);
    zemdb::Exec(db, {"update DM set NAM = NAM + " + shift, "update CDTK set NAM = NAM + " + shift,
                     "update NAMTC set NAM = NAM + " + shift});
  }

  std::vector<std::string> Env(const std::string& display) const {
    return {"DISPLAY=" + display,
            "WAYLAND_DISPLAY=",
            "GDK_BACKEND=x11",
            "NO_AT_BRIDGE=1",
            "TMPDIR=" + tmp_.Path(),
            "UPZEM10X_VIRTUAL_BASE=" + virtualBase_,
            "UPZEM10X_WINDOW_HOLD=" + hold_};
  }

  // Runs the program in the background; the test looks at its window meanwhile.
  void Start(const std::vector<std::string>& args, const std::vector<std::string>& env) {
    runner_ = std::thread([this, args, env] {
      result_ = app_.Run(args, env, 300000);
      done_ = true;
    });
  }
  const TRunResult& Finish() {
    if (runner_.joinable()) runner_.join();
    trace_ = "stdout:\n" + result_.Out + "stderr:\n" + result_.Err;
    return result_;
  }
  // Waits for a file of the test hook; false when the program ended first.
  bool WaitFor(const std::string& path) {
    while (!Exists(path)) {
      if (done_) return Exists(path);
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
  }

  void TearDown() override {
    // Whatever failed, the held window is let go and the run ends.
    std::error_code ec;
    fs::remove(hold_, ec);
    fs::remove(hold_ + ".dialog", ec);
    Finish();
  }

  static TXvfb* xvfb_;
  TUpdaterLock lock_;
  TInstallation app_;
  TTempDir tmp_;
  TTempDir hooks_;
  const std::string virtualBase_ = tmp_.Path() + "/virtual";
  const std::string hold_ = hooks_ / "window.txt";
  std::thread runner_;
  std::atomic<bool> done_{false};
  TRunResult result_;
  std::string trace_;
};

TXvfb* WindowOnADesktop::xvfb_ = nullptr;

TEST_F(WindowOnADesktop, RunShowsEveryLogLineInTheWindowScrolledToItsEnd) {
  LayOutDemo();
  Start({}, Env(xvfb_->Name()));
  ASSERT_TRUE(WaitFor(hold_)) << "the run ended without closing a window\n"
                              << Finish().Out << Finish().Err;
  const TDump dump = ParseDump(ReadFile(hold_));

  // The window as laid out: its caption, its client size, the log above the
  // 47-pixel panel, both buttons there but hidden.
  EXPECT_EQ(dump.Field("caption"), kCaption);
  const TRect window = ParseRect(dump.Field("window"));
  EXPECT_EQ(window.w, 667);
  EXPECT_EQ(window.h, 329);
  const TRect memo = ParseRect(dump.Field("memo"));
  EXPECT_EQ(memo.w, 667);
  EXPECT_EQ(memo.h, 329 - 47);
  std::vector<std::string> buttons;
  for (auto [it, end] = dump.Fields.equal_range("button"); it != end; ++it)
    buttons.push_back(it->second);
  EXPECT_EQ(buttons, (std::vector<std::string>{"hidden\tQuay ra", "hidden\tCập nhật"}));

  // The extractors' progress reached the bar.
  const std::string progress = dump.Field("progress");
  EXPECT_EQ(progress.substr(0, progress.find('\t')), "1.000000") << progress;

  // The log is longer than the view and shows its end.
  double value = 0, upper = 0, page = 0;
  std::istringstream(dump.Field("scroll")) >> value >> upper >> page;
  EXPECT_GT(upper, page) << "a log shorter than its view shows nothing about scrolling";
  EXPECT_GE(value + page, upper - 0.5) << dump.Field("scroll");

  // The screen shows text where the log is.
  const double ink = Screenshot(xvfb_->Name(), window, ArtifactPath("window.png"));
  const double memoInk = Screenshot(xvfb_->Name(), memo, ArtifactPath("window-log.png"));
  EXPECT_GT(memoInk, 0.005) << "no text drawn in the log";
  EXPECT_GT(ink, 0.005);

  // Let the window close: the run ends as without a window.
  fs::remove(hold_);
  const TRunResult& run = Finish();
  SCOPED_TRACE(trace_);
  EXPECT_EQ(run.ExitCode, 0);
  // Every line of standard output is a line of the log widget, in order.
  const std::vector<std::string> shown = Lines(dump.Text);
  EXPECT_EQ(shown, run.OutLines());
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown.front(), "ZEM10.EXE");  // the first entry of the archive
  EXPECT_NE(std::find(shown.begin(), shown.end(), kCheckLine), shown.end());
  EXPECT_EQ(shown.back(), kDoneLine);
  EXPECT_TRUE(Exists(app_ / "ZEM10.started")) << "ZEM10.EXE was not started";
}

TEST_F(WindowOnADesktop, ServerErrorIsAModalDialogAndTheRunEndsWhenItIsClosed) {
  WriteFile(app_ / "server.txt", "SERVERIP:\nSERVERPATH:\n");
  Start({}, Env(xvfb_->Name()));
  const std::string dialog = hold_ + ".dialog";
  ASSERT_TRUE(WaitFor(dialog)) << "no dialog\n" << Finish().Out << Finish().Err;
  const TDump dump = ParseDump(ReadFile(dialog));
  EXPECT_EQ(dump.Text, kServerError);
  EXPECT_EQ(dump.Field("type"), "1");  // mtError: the error icon
  EXPECT_EQ(dump.Field("modal"), "1");
  EXPECT_GT(Screenshot(xvfb_->Name(), ParseRect(dump.Field("window")), ArtifactPath("dialog.png")),
            0.005);
  // The run waits for the dialog.
  EXPECT_FALSE(done_);

  fs::remove(dialog);
  const TRunResult& run = Finish();
  SCOPED_TRACE(trace_);
  EXPECT_EQ(run.ExitCode, 1);
  EXPECT_EQ(run.OutLines(), std::vector<std::string>{kCheckLine});
  EXPECT_NE(run.Err.find(kServerError), std::string::npos);
  EXPECT_FALSE(Exists(app_ / "ZEM10.started"));
}

TEST_F(WindowOnADesktop, ErrorThatEndsTheRunIsADialogAndTheWindowStaysUntilClosed) {
  // A customer database that is no database: it cannot be copied before its
  // structure phase, which ends the run.
  WriteFile(app_ / "DATA/ZEM.FDB", "not a database");
  Start({}, Env(xvfb_->Name()));
  const std::string dialog = hold_ + ".dialog";
  ASSERT_TRUE(WaitFor(dialog)) << "no dialog\n" << Finish().Out << Finish().Err;
  const TDump box = ParseDump(ReadFile(dialog));
  EXPECT_EQ(box.Field("type"), "1");  // mtError
  EXPECT_EQ(box.Field("modal"), "1");
  EXPECT_FALSE(box.Text.empty());
  const unsigned long window = std::stoul(box.Field("parent"));
  ASSERT_NE(window, 0u) << "the dialog has no parent window";
  fs::remove(dialog);

  // The window stays with its log until its close box is pressed. While the
  // modal dialog is still going away a press is ignored: pressed again until
  // the window closes.
  EXPECT_FALSE(Exists(hold_));
  while (!Exists(hold_) && !done_) {
    PressCloseBox(xvfb_->Name(), window);
    for (int i = 0; i < 10 && !Exists(hold_) && !done_; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_TRUE(Exists(hold_)) << "the window did not close\n" << Finish().Out << Finish().Err;
  const TDump dump = ParseDump(ReadFile(hold_));
  fs::remove(hold_);
  const TRunResult& run = Finish();
  SCOPED_TRACE(trace_);
  EXPECT_EQ(run.ExitCode, 1);
  EXPECT_EQ(Lines(dump.Text), run.OutLines());
  EXPECT_NE(run.Err.find(box.Text), std::string::npos);
  EXPECT_FALSE(Exists(app_ / "ZEM10.started")) << "restarted after an error";
}

// Cases where no window may show: the run must end by itself (a window of the
// test hook would wait for ever) with its log on standard output.
struct TConsoleCase {
  const char* name;
  bool consoleSwitch;
  bool reachableDisplay;
  bool serverError;
};

class ConsoleOnADesktop : public WindowOnADesktop,
                          public ::testing::WithParamInterface<TConsoleCase> {};

TEST_P(ConsoleOnADesktop, RunEndsWithoutAWindow) {
  const TConsoleCase& c = GetParam();
  if (c.serverError) WriteFile(app_ / "server.txt", "SERVERIP:10.0.0.5\n");
  // A display number nobody serves.
  std::string display = ":" + std::to_string(100 + getpid() % 500);
  while (Exists("/tmp/.X11-unix/X" + display.substr(1)))
    display = ":" + std::to_string(std::stoi(display.substr(1)) + 1);
  if (c.reachableDisplay) display = xvfb_->Name();
  std::vector<std::string> args;
  if (c.consoleSwitch) args.push_back("--console");
  Start(args, Env(display));
  const TRunResult& run = Finish();
  SCOPED_TRACE(trace_);
  EXPECT_FALSE(Exists(hold_)) << "a window was shown";
  EXPECT_FALSE(Exists(hold_ + ".dialog")) << "a dialog was shown";
  EXPECT_EQ(run.OutLines(), std::vector<std::string>{kCheckLine});
  if (!c.reachableDisplay) {
    EXPECT_NE(run.Err.find("cannot open the display (DISPLAY=\"" + display), std::string::npos);
  }
  if (c.serverError) {
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_NE(run.Err.find(kServerError), std::string::npos);
  } else {
    EXPECT_EQ(run.ExitCode, 0);
    // The switch is not one of the run's arguments: the restart still happens.
    EXPECT_TRUE(Exists(app_ / "ZEM10.started"));
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, ConsoleOnADesktop,
                         ::testing::Values(TConsoleCase{"Switch", true, true, false},
                                           TConsoleCase{"SwitchAndServerError", true, true, true},
                                           TConsoleCase{"NoDisplayServer", false, false, false},
                                           TConsoleCase{"NoDisplayServerAndServerError", false,
                                                        false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
