/*
 * Checks the update window in four areas. Engine texts from six handlers are counted together and
 * only one in ten is shown, while the run's own lines always show. Only the first Show starts the
 * run. A failed archive entry is ignored, and it is logged unless a safety rule refused it.
 * server.txt becomes an address, a folder and a target database name, or an error box and an
 * abort. TRecordingSink captures log lines and boxes while it is installed, and TTestForm records
 * every message and swallows WM_RUN_UPDATE so no real run begins.
 */
#include "app/upZEM10F.h"

#include <gtest/gtest.h>

#include "support/upzInstall.h"

using namespace upztest;

namespace {

// Keeps what the window shows instead of printing it.
class TRecordingSink : public TWindowSink {
 public:
  // Installs itself as the window sink while it lives and uninstalls itself when destroyed, so
  // every test sees only its own lines and boxes.
  TRecordingSink() { SetWindowSink(this); }
  ~TRecordingSink() override { SetWindowSink(nullptr); }
  void LogLine(const std::string& Line) override { Lines.push_back(Line); }
  void MessageBox(const std::string& Text, TMsgDlgType Type) override {
    Boxes.push_back(Text);
    BoxTypes.push_back(Type);
  }
  std::vector<std::string> Lines, Boxes;
  std::vector<TMsgDlgType> BoxTypes;
};

// The window with its server reading reachable, and the run replaced by a count
// of the messages that would start it.
class TTestForm : public TUpZem10Form {
 public:
  using TUpZem10Form::ReadServerInfo;
  // Keeps every message and forwards all of them except WM_RUN_UPDATE, so the form behaves
  // normally but no update run starts.
  void WndProc(TMessage& Message) override {
    Messages.push_back(Message);
    if (Message.Msg != WM_RUN_UPDATE) TUpZem10Form::WndProc(Message);
  }
  std::vector<TMessage> Messages;
};

// Texts are numbered 1 to 25 and handler i % 6 takes text i, so all six handlers share one count;
// texts 1, 11 and 21 (the first of each ten) are shown. The README.TXT line comes from the
// archive, after text 5, and is shown without counting.
TEST(UpZem10Form, OneEngineTextInTenReachesTheLogCountedOverAllSixHandlers) {
  TRecordingSink sink;
  TTestForm form;
  using THandler = void (TUpZem10Form::*)(TObject*, const std::string&);
  const THandler handlers[] = {
      &TUpZem10Form::DBExtractSLogNextLine, &TUpZem10Form::DBExtractSErrorMessage,
      &TUpZem10Form::DBComparerLogNextLine, &TUpZem10Form::DBComparerErrorMessage,
      &TUpZem10Form::IBSQLExec1LogNextLine, &TUpZem10Form::IBSQLExec1ErrorMessage,
  };
  for (int i = 1; i <= 25; ++i) {
    (form.*handlers[i % 6])(&form, "text " + std::to_string(i));
    // The run's own lines between them are always shown and not counted.
    if (i == 5) form.Zip2ExtractFile(&form.Zip2, "README.TXT", 0, "");
  }
  const std::vector<std::string> expected{"text 1", "README.TXT", "text 11", "text 21"};
  // The memo and the sink must hold the same lines in the same order.
  EXPECT_EQ(form.mLog.Lines().Lines(), expected);
  EXPECT_EQ(sink.Lines, expected);
}

// Two Show calls followed by message processing must produce exactly two messages: a restore
// command, then a single WM_RUN_UPDATE with both parameters zero, so the second Show starts
// nothing.
TEST(UpZem10Form, OnlyTheFirstShowingStartsTheRun) {
  TRecordingSink sink;
  TTestForm form;
  form.Show();
  form.Show();
  Application().ProcessMessages();
  ASSERT_EQ(form.Messages.size(), 2u);
  EXPECT_EQ(form.Messages[0].Msg, WM_SYSCOMMAND);
  EXPECT_EQ(form.Messages[0].WParam, SC_RESTORE);
  EXPECT_EQ(form.Messages[1].Msg, WM_RUN_UPDATE);
  EXPECT_EQ(form.Messages[1].WParam, 0u);
  EXPECT_EQ(form.Messages[1].LParam, 0);
}

// For every code the handler sets the action to fxaIgnore. Refused names and links produce no
// line, and every other failure gives exactly one line. The entry name and the reason hold line
// breaks so the test can check that they are escaped.
TEST(UpZem10Form, FailedArchiveEntriesAreSkippedAndLoggedUnlessASafetyRuleRefusedThem) {
  struct TCase {
    int code;
    bool logged;
  } cases[] = {{zfeRefusedName, false},
               {zfeRefusedLink, false},
               {zfeWriteFailed, true},
               {zfeReadFailed, true},
               {zfeSizeExceeded, true}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.code);
    TRecordingSink sink;
    TTestForm form;
    // Starts at fxaAbort so the check shows that the handler itself chose fxaIgnore.
    TZFAction action = fxaAbort;
    form.Zip2ProcessFileFailure(&form.Zip2, "ZEM10\n.EXE", poExtract, 28, c.code,
                                "No space left\non device", action);
    EXPECT_EQ(action, fxaIgnore);
    if (!c.logged) {
      EXPECT_TRUE(sink.Lines.empty());
      continue;
    }
    // One line naming the entry and the reason, line breaks escaped.
    ASSERT_EQ(sink.Lines.size(), 1u);
    EXPECT_NE(sink.Lines[0].find("ZEM10\\n.EXE"), std::string::npos) << sink.Lines[0];
    EXPECT_NE(sink.Lines[0].find("No space left\\non device"), std::string::npos) << sink.Lines[0];
  }
}

// ReadServerInfo on server.txt in a private application folder.
class ReadServerInfoTest : public ::testing::Test {
 protected:
  // Points AppPath at the temporary folder so server.txt and DATA/ are looked up there; TearDown
  // puts back the old value for later tests.
  void SetUp() override {
    saved = AppPath;
    AppPath = dir.Path() + "/";
  }
  void TearDown() override { AppPath = saved; }

  TTempDir dir;
  std::string saved;
  // Members are destroyed in reverse order, so the form goes before the sink and the sink stays
  // installed for the form's whole life.
  TRecordingSink sink;
  TTestForm form;
};

// With no server.txt the database is local: the folder is DATA/ under AppPath, the target is
// DATA/ZEM.FDB, and no box is shown.
TEST_F(ReadServerInfoTest, WithoutServerTxtTheDatabaseIsLocal) {
  form.ReadServerInfo();
  EXPECT_TRUE(form.IsLocalhost());
  EXPECT_EQ(form.ServerIP(), "localhost");
  EXPECT_EQ(form.ServerPath(), AppPath + "DATA/");
  EXPECT_EQ(form.TargetDatabaseName(), AppPath + "DATA/ZEM.FDB");
  EXPECT_TRUE(sink.Boxes.empty());
}

TEST_F(ReadServerInfoTest, ValuesAreCutAtFixedPositionsAndTheLastLineWins) {
  struct TCase {
    const char* what;
    std::string text;
    std::string ip, path, target;
  } cases[] = {
      {"plain", "SERVERIP:10.0.0.5\nSERVERPATH:/srv/db\n", "10.0.0.5", "/srv/db/",
       "10.0.0.5:/srv/db/ZEM.FDB"},
      {"CR LF, Windows path with its delimiter", "SERVERIP:10.0.0.5\r\nSERVERPATH:D:\\DB\\\r\n",
       "10.0.0.5", "D:\\DB\\", "10.0.0.5:D:\\DB\\ZEM.FDB"},
      {"Windows path without delimiter", "SERVERIP:10.0.0.5\r\nSERVERPATH:D:\\DB\r\n", "10.0.0.5",
       "D:\\DB\\", "10.0.0.5:D:\\DB\\ZEM.FDB"},
      {"Windows share without delimiter", "SERVERIP:srv\nSERVERPATH:\\\\NAS\\KE TOAN\n", "srv",
       "\\\\NAS\\KE TOAN\\", "srv:\\\\NAS\\KE TOAN\\ZEM.FDB"},
      {"path with both delimiters is not Windows", "SERVERIP:srv\nSERVERPATH:/srv/a\\b\n", "srv",
       "/srv/a\\b/", "srv:/srv/a\\b/ZEM.FDB"},
      {"address keeps its blank, path is trimmed", "SERVERIP: 10.0.0.5\nSERVERPATH:  /srv/db/ \n",
       " 10.0.0.5", "/srv/db/", " 10.0.0.5:/srv/db/ZEM.FDB"},
      {"last line wins", "SERVERIP:1.1.1.1\nSERVERPATH:/a\nSERVERIP:2.2.2.2\nSERVERPATH:/b\n",
       "2.2.2.2", "/b/", "2.2.2.2:/b/ZEM.FDB"},
      {"key after other text: cut by position", "X SERVERIP:1.2.3.4\nSERVERPATH:/db", "P:1.2.3.4",
       "/db/", "P:1.2.3.4:/db/ZEM.FDB"},
      {"empty key line replaced later", "SERVERIP:\nSERVERPATH:/db\nSERVERIP:host\nother line\n",
       "host", "/db/", "host:/db/ZEM.FDB"},
      {"byte order mark", "\xEF\xBB\xBFSERVERIP:srv\nSERVERPATH:/db\n", "srv", "/db/",
       "srv:/db/ZEM.FDB"},
      {"Vietnamese ANSI code page", "SERVERIP:srv\nSERVERPATH:D:\\K\xC9 TO\xC1N\n", "srv",
       "D:\\KÉ TOÁN\\", "srv:D:\\KÉ TOÁN\\ZEM.FDB"},
      {"UTF-8 kept", "SERVERIP:srv\nSERVERPATH:/kế toán\n", "srv", "/kế toán/",
       "srv:/kế toán/ZEM.FDB"},
      // In the code page a letter and its accent are two characters, even where
      // they make one letter in UTF-8.
      {"ANSI characters before the key", "E\xD2X SERVERIP:1.2.3.4\nA\xDE SERVERPATH:/db\n",
       "RIP:1.2.3.4", "TH:/db/", "RIP:1.2.3.4:TH:/db/ZEM.FDB"},
      {"UTF-8 characters before the key", "Ẻ SERVERIP:1.2.3.4\nSERVERPATH:/db\n", "P:1.2.3.4",
       "/db/", "P:1.2.3.4:/db/ZEM.FDB"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile(dir / "server.txt", c.text);
    form.ReadServerInfo();
    EXPECT_FALSE(form.IsLocalhost());
    EXPECT_EQ(form.ServerIP(), c.ip);
    EXPECT_EQ(form.ServerPath(), c.path);
    EXPECT_EQ(form.TargetDatabaseName(), c.target);
  }
  EXPECT_TRUE(sink.Boxes.empty());
}

// Empty, blank, lowercase-keyed or colon-less values, and an empty later line that overrides a
// good one, must each raise EAbort after exactly one error box with the fixed text.
TEST_F(ReadServerInfoTest, MissingOrBlankValuesShowTheErrorAndEndTheRun) {
  const char* texts[] = {
      "",
      "SERVERIP:10.0.0.5\n",
      "SERVERPATH:/srv/db\n",
      "SERVERIP:\nSERVERPATH:/srv/db\n",
      "SERVERIP: \t\r\nSERVERPATH:/srv/db\r\n",
      "SERVERIP:10.0.0.5\nSERVERPATH:   \n",
      "SERVERIP:10.0.0.5\nSERVERPATH:/srv/db\nSERVERPATH:\n",
      "serverip:10.0.0.5\nserverpath:/srv/db\n",
      "SERVERIP\n",
  };
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    // The fixture's sink keeps its boxes across cases, so they are cleared before each one.
    sink.Boxes.clear();
    WriteFile(dir / "server.txt", text);
    EXPECT_THROW(form.ReadServerInfo(), EAbort);
    ASSERT_EQ(sink.Boxes.size(), 1u);
    EXPECT_EQ(sink.Boxes[0],
              "Thông tin về máy chủ sai, bạn phải lấy lại thông tin máy chủ từ SERVER.");
    EXPECT_EQ(sink.BoxTypes[0], mtError);
  }
}

// A control character inside a value would reach Firebird inside the database
// name (a NUL byte even cuts its error text there): the file is refused with
// the error and what is wrong with it, line and character.
TEST_F(ReadServerInfoTest, ControlCharactersInsideAValueAreRefusedSayingWhere) {
  using namespace std::string_literals;
  // Lines count from 1, and the blank first line counts. Positions count characters of the value
  // from 1, not bytes: "/srv/kế" is 7 characters, so its NUL is character 8. The s suffix keeps
  // the embedded NUL bytes inside the std::string.
  struct TCase {
    const char* what;
    std::string text;
    std::string fault;
  } cases[] = {
      {"NUL in the address", "SERVERIP:10.0.0.5\0junk\r\nSERVERPATH:/srv/db\r\n"s,
       "server.txt, line 1: the value of SERVERIP holds the control character U+0000 at "
       "character 9"},
      {"NUL in the path", "SERVERIP:srv\nSERVERPATH:/srv/kế\0toán\n"s,
       "server.txt, line 2: the value of SERVERPATH holds the control character U+0000 at "
       "character 8"},
      {"tab inside the path", "\nSERVERIP:srv\nSERVERPATH:D:\\DB\tX\n",
       "server.txt, line 3: the value of SERVERPATH holds the control character U+0009 at "
       "character 6"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    sink.Boxes.clear();
    WriteFile(dir / "server.txt", c.text);
    EXPECT_THROW(form.ReadServerInfo(), EAbort);
    ASSERT_EQ(sink.Boxes.size(), 1u);
    EXPECT_EQ(sink.Boxes[0],
              "Thông tin về máy chủ sai, bạn phải lấy lại thông tin máy chủ từ SERVER.\n" +
                  c.fault + "; write the address and the folder as plain text.");
  }
}

}  // namespace
