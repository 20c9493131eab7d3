#include "app/upZEM10F.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <thread>

#include "app/upBackup.h"
#include "app/upExclusive.h"
#include "app/upRefDatabase.h"
#include "engine/compare/dbcDump.h"
#include "engine/compare/dbcPlan.h"
#include "engine/compare/dbcSyncPair.h"
#include "engine/compare/dbcUpdateRun.h"
#include "engine/extract/dbcExtractPair.h"
#include "engine/model/dbcMsgMngr.h"
#include "platform/AnsiText.h"
#include "platform/FbAccessInterrupt.h"
#include "platform/FolderLock.h"
#include "platform/Process.h"
#include "platform/StrUtils.h"
#include "platform/VirtualFiles.h"

std::string AppPath;

std::string IncludeTrailingDelimiter(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
  std::string r = s.substr(b, e - b);
  if (r.empty() || r.back() == '/' || r.back() == '\\') return r;
  // A path written with "\" and no "/" is a Windows path (a server's folder
  // such as D:\DB): it goes on with the delimiter of its own kind.
  const bool windows = r.find('\\') != std::string::npos && r.find('/') == std::string::npos;
  r += windows ? '\\' : '/';
  return r;
}

namespace {

// The structure phase stopped on an error after which the database can no
// longer be trusted: the run ends there, failed.
class EStructureStopped : public Exception {
 public:
  using Exception::Exception;
};

// Held from the module start to its end: one update run per application folder.
TFolderLock gFolderLock;

// Takes the application folder for this run, or raises when another run works
// there: two runs would unpack the same archive over each other and change the
// same database at once.
void LockApplicationFolder() {
  const std::string folder = std::filesystem::path(ExecutablePath()).parent_path().string();
  const TFolderLockResult r = gFolderLock.TryAcquire(folder);
  if (r.Status == TFolderLockResult::Busy) {
    const std::string who = r.Holder > 0 ? " (process " + std::to_string(r.Holder) + ")" : "";
    throw Exception("Cannot start the update in \"" + folder + "\": another update run" + who +
                    " is working there; wait for it to end, then start the update again.");
  }
  if (r.Status == TFolderLockResult::Failed)
    throw Exception("Cannot start the update in \"" + folder + "\": " + r.Reason);
  if (!r.Reason.empty())
    std::cerr << "Warning: the update in \"" << folder << "\" runs without its folder lock, "
              << r.Reason << "\n";
}

}  // namespace

void upZEM10F_ModuleStart() {
  // Dates and currency are formatted by the C locale the process starts in; the
  // program shows no dates or amounts of its own.

  // Engine texts nobody handles go to the window's message box, and the engine's
  // pauses let the window handle what waits.
  SetShowEngineMessageHook([](const std::string& text) { ShowMessageBox(text, mtCustom); });
  SetProcessPendingMessagesHook([] { Application().ProcessMessages(); });
  InitVirtualFiles();
  // Before anything is unpacked or opened. After the virtual files' guard
  // process is started, so that it holds no part of the lock.
  LockApplicationFolder();
  // Sets AppPath, then unpacks the reference database into the virtual files.
  UnpackReferenceDatabase();
}

void upZEM10F_ModuleEnd() {
  SetShowEngineMessageHook(nullptr);
  SetProcessPendingMessagesHook(nullptr);
  AppPath.clear();
  gFolderLock.Release();
}

namespace {

const char* const kServerInfoError =
    "Thông tin về máy chủ sai, bạn phải lấy lại thông tin máy chủ từ SERVER.";

// A file as FileExists sees it: there, and not a folder.
bool FileExists(const std::string& name) {
  std::error_code ec;
  return std::filesystem::exists(name, ec) && !std::filesystem::is_directory(name, ec);
}

void DeleteFileIfExists(const std::string& name) {
  std::error_code ec;
  if (FileExists(name)) std::filesystem::remove(name, ec);
}

bool IsBlankOrEmpty(const std::string& s) {
  for (char c : s)
    if (static_cast<unsigned char>(c) > ' ') return false;
  return true;
}

// The line without its first Count characters, in UTF-8; empty when it is
// shorter. A line in the ANSI code page is cut before it is converted: there
// every byte is a character, also a letter and its accent that UTF-8 joins.
std::string DropChars(const std::string& line, size_t Count) {
  if (!IsValidUtf8(line)) return AnsiToUtf8(line.substr(std::min(Count, line.size())));
  size_t i = 0;
  for (size_t n = 0; n < Count && i < line.size(); ++n) {
    ++i;
    while (i < line.size() && (static_cast<unsigned char>(line[i]) & 0xC0) == 0x80) ++i;
  }
  return line.substr(i);
}

// What is wrong when a server.txt value holds a control character; "" when
// it holds none.
std::string ControlCharacterFault(const std::string& value, const char* key, int line) {
  const std::string bad = upz::DescribeControlChar(value);
  if (bad.empty()) return "";
  return "server.txt, line " + std::to_string(line) + ": the value of " + key + " holds " + bad +
         "; write the address and the folder as plain text.";
}

}  // namespace

TUpZem10Form::TUpZem10Form(TComponent* AOwner)
    : TForm(AOwner),
      Panel1(this),
      Button1(this),
      Button2(this),
      mLog(this),
      ProgressBar1(this),
      Zip2(this),
      CnnS_IBO(this),
      CnnD(this),
      trans(this),
      sql(this),
      qGetMaxID(this),
      qMAXIDSEQDB(this),
      sp(this),
      q(this),
      DBCCnnS_IBO(this),
      DBCCnnD(this),
      DBStructureS(this),
      DBStructureD(this),
      DBExtractS(this),
      DBExtractD(this),
      DBComparer(this),
      IBSQLExec1(this) {
  SetName("UpZem10Form");
  Caption = "Cập nhật phiên bản mới";
  ClientWidth = 667;
  ClientHeight = 329;
  BorderStyle = bsDialog;
  CenterOnScreen = true;
  Panel1.SetName("Panel1");
  Panel1.SetParent(this);
  Panel1.Align = alBottom;
  Panel1.Height = 47;
  Button1.SetName("Button1");
  Button1.SetParent(&Panel1);
  Button1.Caption = "Quay ra";
  Button1.Visible = false;
  Button1.SetBounds(488, 11, 80, 25);
  Button1.OnClick = [this](TObject* s) { Button1Click(s); };
  Button2.SetName("Button2");
  Button2.SetParent(&Panel1);
  Button2.Caption = "Cập nhật";
  Button2.Visible = false;
  Button2.SetBounds(576, 11, 80, 25);
  Button2.OnClick = [this](TObject* s) { Button2Click(s); };
  ProgressBar1.SetName("ProgressBar1");
  ProgressBar1.SetParent(&Panel1);
  ProgressBar1.SetBounds(8, 12, 651, 23);
  mLog.SetName("mLog");
  mLog.SetParent(this);
  mLog.Align = alClient;
  Zip2.SetName("Zip2");
  Zip2.OnExtractFile = [this](TObject* s, const std::string& f, std::uint32_t a,
                              const std::string& c) { Zip2ExtractFile(s, f, a, c); };
  Zip2.OnProcessFileFailure = [this](TObject* s, const std::string& f, TZFProcessOperation op,
                                     int ne, int ec, const std::string& em, TZFAction& act) {
    Zip2ProcessFileFailure(s, f, op, ne, ec, em, act);
  };
  OnShow = [this](TObject* s) { FormShow(s); };

  CnnS_IBO.SetName("CnnS_IBO");
  for (const char* p : {"USER NAME=SYSDBA", "CHARACTER SET=UTF8"}) CnnS_IBO.DBParams().Add(p);
  CnnS_IBO.SetSQLDialect(3);
  SetupTargetComponents(TargetComponents());
  DBCCnnS_IBO.SetName("DBCCnnS_IBO");
  DBCCnnS_IBO.SetDatabase(&CnnS_IBO);
  DBCCnnD.SetName("DBCCnnD");
  DBCCnnD.SetDatabase(&CnnD);
  SetupStructureEngine();
}

void TUpZem10Form::SetupStructureEngine() {
  auto log = [this](TObject* s, const std::string& t) { DBExtractSLogNextLine(s, t); };
  auto err = [this](TObject* s, const std::string& t) { DBExtractSErrorMessage(s, t); };
  DBStructureS.SetName("DBStructureS");
  DBStructureD.SetName("DBStructureD");
  struct {
    TIBDBExtract& e;
    const char* name;
    TDBCCustomConnection& cn;
    TDBStructure& s;
  } extractors[] = {{DBExtractS, "DBExtractS", DBCCnnS_IBO, DBStructureS},
                    {DBExtractD, "DBExtractD", DBCCnnD, DBStructureD}};
  for (auto& x : extractors) {
    x.e.SetName(x.name);
    x.e.SetDBCConnection(&x.cn);
    x.e.SetDBStructure(&x.s);
    x.e.SetShowFullLog(false);
    x.e.SetOnLogNextLine(log);
    x.e.SetOnErrorMessage(err);
    x.e.SetOnProgressUpdateEx(
        [this](TObject* s, bool d, const std::string& t, std::int32_t v, std::int32_t m) {
          DBExtractSProgressUpdateEx(s, d, t, v, m);
        });
  }

  IBSQLExec1.SetName("IBSQLExec1");
  IBSQLExec1.SetDBCConnection(&DBCCnnD);
  IBSQLExec1.SetOnLogNextLine(
      [this](TObject* s, const std::string& t) { IBSQLExec1LogNextLine(s, t); });
  IBSQLExec1.SetOnErrorMessage(
      [this](TObject* s, const std::string& t) { IBSQLExec1ErrorMessage(s, t); });
  IBSQLExec1.SetOnProgressUpdate(
      [this](TObject* s, std::int32_t v, std::int32_t m) { IBSQLExec1ProgressUpdate(s, v, m); });
  DBComparer.SetName("DBComparer");
  // Every kind but descriptions, written for a 2.5 server; columns stay where
  // they are. Before the structures: assigning one passes the database type on.
  SetUpdateRunComparison(DBComparer, IBSQLExec1);
  DBComparer.SetDBStructureMaster(&DBStructureS);
  DBComparer.SetDBStructureTarget(&DBStructureD);
  DBComparer.SetSQLExec(&IBSQLExec1);
  DBComparer.SetShowFullLog(false);
  DBComparer.SetOnLogNextLine(
      [this](TObject* s, const std::string& t) { DBComparerLogNextLine(s, t); });
  DBComparer.SetOnErrorMessage(
      [this](TObject* s, const std::string& t) { DBComparerErrorMessage(s, t); });
}

TTargetComponents TUpZem10Form::TargetComponents() {
  return TTargetComponents{CnnD, trans, sql, qGetMaxID, qMAXIDSEQDB, sp, q};
}

TUpZem10Form::~TUpZem10Form() = default;

void TUpZem10Form::FormShow(TObject* /*Sender*/) {
  PostMessage(WM_SYSCOMMAND, SC_RESTORE, 0);
  PostMessage(WM_RUN_UPDATE, 0, 0);
  // Only the first showing starts the run.
  OnShow = nullptr;
}

void TUpZem10Form::WndProc(TMessage& Message) {
  if (Message.Msg == WM_RUN_UPDATE) {
    RunUpdate();
    return;
  }
  TForm::WndProc(Message);
}

void TUpZem10Form::Button1Click(TObject* /*Sender*/) {
  Close();
}

void TUpZem10Form::Button2Click(TObject* /*Sender*/) {
  RunUpdate();
}

void TUpZem10Form::LogEngineText(const std::string& Text) {
  if (HienMsg % 10 == 0) mLog.Add(Text);
  ++HienMsg;
}

void TUpZem10Form::DBExtractSLogNextLine(TObject* /*Sender*/, const std::string& LogText) {
  LogEngineText(LogText);
}
void TUpZem10Form::DBExtractSErrorMessage(TObject* /*Sender*/, const std::string& ErrText) {
  LogEngineText(ErrText);
}
void TUpZem10Form::DBComparerLogNextLine(TObject* /*Sender*/, const std::string& LogText) {
  // A table or column dropped with its rows is always logged.
  if (IsDataLossLogLine(LogText)) {
    mLog.Add(LogText);
    return;
  }
  LogEngineText(LogText);
}
void TUpZem10Form::DBComparerErrorMessage(TObject* /*Sender*/, const std::string& ErrText) {
  LogEngineText(ErrText);
}
void TUpZem10Form::IBSQLExec1LogNextLine(TObject* /*Sender*/, const std::string& LogText) {
  LogEngineText(LogText);
}
void TUpZem10Form::IBSQLExec1ErrorMessage(TObject* /*Sender*/, const std::string& ErrText) {
  LogEngineText(ErrText);
}

void TUpZem10Form::DBExtractSProgressUpdateEx(TObject* /*Sender*/, bool Detailed,
                                              const std::string& aText, std::int32_t Value,
                                              std::int32_t MaxValue) {
  if (Detailed) {
    // One object of the step: its name after the step's text.
    ProgressBar1.SetText(fStepText + ": " + aText);
    return;
  }
  fStepText = aText;
  ProgressBar1.SetText(aText);
  ProgressBar1.SetPosition(Value, MaxValue);
}

void TUpZem10Form::IBSQLExec1ProgressUpdate(TObject* /*Sender*/, std::int32_t Value,
                                            std::int32_t MaxValue) {
  ProgressBar1.SetPosition(Value, MaxValue);
}

void TUpZem10Form::Zip2ExtractFile(TObject* /*Sender*/, const std::string& FileName,
                                   std::uint32_t /*FileAttr*/, const std::string& /*Comment*/) {
  mLog.Add(upz::EscapeControlChars(FileName));
}

void TUpZem10Form::Zip2ProcessFileFailure(TObject* /*Sender*/, const std::string& FileName,
                                          TZFProcessOperation /*Operation*/, int /*NativeError*/,
                                          int ErrorCode, const std::string& ErrorMessage,
                                          TZFAction& Action) {
  Action = fxaIgnore;
  // What the safety rules refuse (names leaving the folder, links) is never
  // written by any update: skipped without a word.
  if (ErrorCode == zfeRefusedName || ErrorCode == zfeRefusedLink) return;
  // Anything else leaves the old file where a new one belongs.
  ++fUnpackFailures;
  mLog.Add("Lỗi: không giải nén được \"" + upz::EscapeControlChars(FileName) +
           "\": " + upz::EscapeControlChars(ErrorMessage));
}

std::string TUpZem10Form::TargetDatabaseName() const {
  return localhost ? serverpath + "ZEM.FDB" : serverip + ":" + serverpath + "ZEM.FDB";
}

void TUpZem10Form::ReadServerInfo() {
  std::string address;
  std::string path;
  localhost = false;
  const std::string fileName = AppPath + "server.txt";
  if (!FileExists(fileName)) {
    address = "localhost";
    path = AppPath + "DATA/";
    localhost = true;
  } else {
    std::ifstream f(fileName, std::ios::binary);
    if (!f) throw EFileError("Cannot open \"" + fileName + "\": " + std::strerror(errno));
    std::string line;
    bool first = true;
    int lineNo = 0, addressLine = 0, pathLine = 0;
    while (std::getline(f, line)) {
      ++lineNo;
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (first && line.starts_with("\xEF\xBB\xBF")) line.erase(0, 3);
      first = false;
      if (line.find("SERVERIP:") != std::string::npos) {
        address = DropChars(line, 9);
        addressLine = lineNo;
      }
      if (line.find("SERVERPATH:") != std::string::npos) {
        path = DropChars(line, 11);
        pathLine = lineNo;
      }
    }
    if (f.bad()) throw EFileError("Cannot read \"" + fileName + "\": " + std::strerror(errno));
    // A control character (a NUL byte, a tab, ...) inside a value is no part
    // of an address or a folder: the file is refused, saying where.
    const bool blank = IsBlankOrEmpty(address) || IsBlankOrEmpty(path);
    std::string fault = blank ? "" : ControlCharacterFault(address, "SERVERIP", addressLine);
    if (!blank && fault.empty())
      fault = ControlCharacterFault(upz::Trim(path), "SERVERPATH", pathLine);
    if (blank || !fault.empty()) {
      const std::string text =
          fault.empty() ? kServerInfoError : std::string(kServerInfoError) + "\n" + fault;
      ShowMessageBox(text, mtError);
      Application().Terminate();
      throw EAbort(text);
    }
  }
  serverip = address;
  serverpath = IncludeTrailingDelimiter(path);
}

void TUpZem10Form::BackupPhase() {
  CnnD.SetDBName(TargetDatabaseName());
  CnnD.SetLibraryName(AppPath + (localhost ? "fbembed.dll" : "fbclient.dll"));
  TBackupContext ctx;
  ctx.Database = &CnnD;
  ctx.LocalFolder = AppPath + "DATA/backup/";
  ctx.ServerFolder = serverpath;
  ctx.Log = [this](const std::string& line) { mLog.Add(line); };
  // The copy in a process of its own: an engine crash there ends the copy,
  // not the run.
  ctx.CopyProgram = ExecutablePath();
  try {
    BackupCustomerDatabase(ctx);
  } catch (const EBackupError& e) {
    // No way back, no change: the run ends here, as any error that leaves
    // the run ends it (its dialog, the window kept until it is closed).
    const std::string text =
        "Cập nhật chưa xong: không sao lưu được cơ sở dữ liệu. " + std::string(e.what()) +
        "\nCơ sở dữ liệu chưa bị thay đổi; hãy sửa lỗi rồi chạy lại bản cập nhật.";
    mLog.Add(text);
    throw Exception(text);
  }
}

void TUpZem10Form::StructurePhase() {
  // The customer database and its client library; the reference database that
  // the module start unpacked.
  CnnD.SetDBName(TargetDatabaseName());
  CnnD.SetLibraryName(AppPath + (localhost ? "fbembed.dll" : "fbclient.dll"));
  CnnS_IBO.SetDBName(AppPath + "CHUANMETA.FDB");
  CnnS_IBO.Open();
  CnnD.Open();

  // DMPB without its ID column loses its rows before the structure is read.
  CleanUpBeforeExtraction(TargetComponents());

  // Both structures; each extractor opens and closes its own engine
  // connection and reports its failures itself: the comparison runs on what
  // was extracted. With the comparer's ParallelExtract the customer database
  // is read on a second thread while the reference database is read here; its
  // log lines follow the reference database's, as when the two were read one
  // after the other.
  DBStructureS.Clear();
  DBStructureD.Clear();
  {
    std::optional<TBackgroundExtract> customer;
    if (DBComparer.ParallelExtract() && TBackgroundExtract::CanRun(&DBExtractD, &DBExtractS))
      customer.emplace(&DBExtractD);
    DBExtractS.ExtractDatabase();
    if (customer && customer->Started())
      customer->Finish();
    else
      DBExtractD.ExtractDatabase();
  }

  CnnS_IBO.Close();
  CnnD.Close();

  // The script into IBSQLExec1's list. The comparison reads the target's
  // rows through DBCCnnD: a key its rows would refuse is left out with what
  // it replaces, and each table and column dropped with rows is named in the
  // log with their number. Rows that cannot be counted keep what they would
  // decide.
  try {
    DBCCnnD.SetConnected(true);
  } catch (const std::exception&) {
  }
  DBComparer.SetTargetRows(TargetRowsOf(DBCCnnD));
  DBComparer.CompareDatabases();
  DBComparer.SetTargetRows({});
  try {
    DBCCnnD.SetConnected(false);
  } catch (const std::exception&) {
  }

  // The script runs on a disconnected target: its CONNECT statement connects
  // it through DBCCnnD, and the executor leaves it disconnected.
  CnnD.Close();
  IBSQLExec1.ExecuteScript();

  CnnS_IBO.Close();
  // A database that can no longer be written or reached gets no further work:
  // no data maintenance, no restart of the application, a failed run.
  if (!IBSQLExec1.FatalError().empty())
    throw EStructureStopped("The update stopped: the database can no longer be trusted:\n" +
                            IBSQLExec1.FatalError());
}

void TUpZem10Form::KeepReferenceDump() {
  // The reference just applied, as fbsync dump writes it (into a new folder
  // that then takes the old one's place): `fbsync diff --base DATA/schema NEW
  // DATA/ZEM.FDB` later shows what was changed in the database since. A dump
  // that cannot be written is said in the log; the run goes on.
  TSyncLogin reference;
  reference.DatabaseName = AppPath + "CHUANMETA.FDB";
  reference.User = "SYSDBA";
  std::vector<fbsync::DumpFile> files;
  std::string error, note;
  if (!fbsync::DumpDatabase(reference, &files, &error) ||
      !fbsync::WriteDump(files, AppPath + "DATA/schema", &error, &note)) {
    mLog.Add("The reference's schema was not kept in DATA/schema: " + error);
    return;
  }
  if (!note.empty()) mLog.Add(note);
}

void TUpZem10Form::MaintenancePhase() {
  mLog.Add("Đang thực hiện đồng bộ cấu trúc...");
  for (const char* name : {"CompRes.sql", "CHUAN.sql", "CHUAN.Z2", "CHUAN.E"})
    DeleteFileIfExists(AppPath + name);
  DeleteFileIfExists(IncludeTrailingDelimiter(TempFolder()) + "SP2.SQL");

  TMaintenanceContext ctx;
  ctx.Year = fYear;
  ctx.AppPath = AppPath;
  ctx.ServerPath = serverpath;
  ctx.Log = [this](const std::string& line) { mLog.Add(line); };
  RunDataMaintenance(TargetComponents(), ctx);
}

void TUpZem10Form::DisconnectTarget() noexcept {
  try {
    CnnD.Close();
  } catch (...) {
    // Detached all the same; the exception that ends the phase is reported.
  }
}

void TUpZem10Form::RunUpdate() {
  // 1. Stop the main application.
  for (int i = 0; i < 10; ++i) KillProcessesByName("ZEM10.EXE");
  std::this_thread::sleep_for(std::chrono::milliseconds(500));

  // 2. Unpack the update archive.
  if (FileExists(AppPath + "ZEM105.ZIP")) {
    Zip2.FileName = AppPath + "ZEM105.ZIP";
    Zip2.OpenArchive();
    Zip2.BaseDir = AppPath;
    // A file that could not be written leaves the application half updated: the
    // run ends here, before the database work and without restarting it.
    fUnpackFailures = 0;
    std::string failure;
    try {
      Zip2.ExtractFiles("*.*");
    } catch (const EZipError& e) {
      failure = e.what();
    }
    Zip2.CloseArchive();
    if (!failure.empty() || fUnpackFailures > 0) {
      const std::string text =
          "Cập nhật chưa xong: " +
          (failure.empty() ? std::to_string(fUnpackFailures) +
                                 " tệp trong ZEM105.ZIP không giải nén được (xem ở trên)"
                           : upz::EscapeControlChars(failure)) +
          ". Những tệp chưa giải nén vẫn là bản cũ; hãy sửa lỗi (chẳng hạn giải phóng chỗ "
          "trống trên đĩa) rồi chạy lại bản cập nhật.";
      mLog.Add(text);
      ShowMessageBox(text, mtError);
      Application().Terminate();
      throw EAbort(text);
    }
  }

  // 3. The year of the accounting periods to open.
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  fYear = local.tm_year + 1900;

  mLog.Add("Đang thực hiện kiểm tra file...");
  ReadServerInfo();

  // Database work only when the local database file is there, wherever
  // server.txt points. One that is there but cannot be reached is an error.
  if (LocalDatabasePresent(AppPath + "DATA/ZEM.FDB", localhost)) {
    // SIGINT and SIGTERM from here on cancel the running statement, roll
    // back and close the databases before the program ends.
    TFbInterruptGuard interrupts;
    // Left shut down by a run that ended without bringing it online: online
    // again before anything else.
    CnnD.SetDBName(TargetDatabaseName());
    CnnD.SetLibraryName(AppPath + (localhost ? "fbembed.dll" : "fbclient.dll"));
    TFbExclusive exclusive(CnnD);
    const TRunLog log = [this](const std::string& line) { mLog.Add(line); };
    BringLeftShutdownOnline(exclusive, log);
    // A copy first: the structure phase's first statement changes rows.
    BackupPhase();
    // The structure phase has the database to itself: the other workstations
    // are waited for, then kept out (single-user shutdown) until it ends.
    HoldForStructure(exclusive, ReadExclusiveSettings(AppPath), log);
    Runcompare = true;
    try {
      {
        // However the phase ends: every attachment closed, then online.
        struct TRelease {
          TUpZem10Form* form;
          TFbExclusive& exclusive;
          const TRunLog& log;
          ~TRelease() {
            form->DisconnectTarget();
            ReleaseAfterStructure(exclusive, log);
          }
        } release{this, exclusive, log};
        StructurePhase();
      }
      KeepReferenceDump();
    } catch (const EStructureStopped&) {
      Runcompare = false;
      throw;
    } catch (const std::exception& e) {
      mLog.Add(std::string("Error: ") + e.what());
    }
    Runcompare = false;

    struct TDisconnectGuard {
      TUpZem10Form* form;
      ~TDisconnectGuard() { form->DisconnectTarget(); }
    } guard{this};
    MaintenancePhase();
  }

  if (ParamCount() == 0) LaunchProgram(AppPath + "ZEM10.EXE");

  fRunCompleted = true;
  Application().Terminate();
  Close();
}
