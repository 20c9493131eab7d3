// The updater's window module: module values, the window and its update run.
#pragma once

#include <cstdint>
#include <string>

#include "app/upDataMaint.h"
#include "engine/access/dbcConnection_FIB.h"
#include "engine/access/dbcConnection_IBO.h"
#include "engine/compare/dbcDBComparer.h"
#include "engine/extract/dbcIBDatabaseExtract.h"
#include "engine/model/dbcDBStructure.h"
#include "engine/script/dbcIBSQLExec.h"
#include "platform/FbAccess.h"
#include "platform/Window.h"
#include "platform/ZipArchive.h"

// Folder of the program's executable, always ending in a delimiter. Set at
// module start, before the run; every file name of the run is built on it.
extern std::string AppPath;

// Trims leading and trailing blanks and control characters; a non-empty result
// that does not already end in "/" or "\" gets a delimiter appended: "\" when it
// holds "\" and no "/" (a Windows path, such as a server's D:\DB), else "/".
// Empty stays empty.
std::string IncludeTrailingDelimiter(const std::string& s);

// Module start and end of the window module: the program start calls the first
// before anything else, the second when the program ends.
void upZEM10F_ModuleStart();
void upZEM10F_ModuleEnd();

// The private message that starts the run once the window is shown.
constexpr std::uint32_t WM_RUN_UPDATE = WM_USER + 300;

// The updater's one window. Showing it starts the update run (RunUpdate) through
// a posted message; the run stops the main application, unpacks the update
// archive, synchronises the customer database and restarts the main application.
class TUpZem10Form : public TForm {
 public:
  explicit TUpZem10Form(TComponent* AOwner = nullptr);
  ~TUpZem10Form() override;

  TPanel Panel1;
  TButton Button1;  // "Quay ra": closes the window
  TButton Button2;  // "Cập nhật": runs the update
  TMemo mLog;
  TProgressBar ProgressBar1;  // in Panel1: the step of the long work
  TZipArchive Zip2;

  // The reference ("master") database, opened embedded in this process.
  TFbDatabase CnnS_IBO;
  // The customer ("target") database and the components of its data
  // maintenance, all on the transaction trans.
  TFbDatabase CnnD;
  TFbTransaction trans;
  TFbStatement sql;
  TFbDataSet qGetMaxID;
  TFbDataSet qMAXIDSEQDB;
  TFbStoredProc sp;
  TFbDataSet q;
  // The engine's connections over the two databases.
  TDBCConnectionIBO DBCCnnS_IBO;
  TDBCConnectionFIB DBCCnnD;
  // The structure engine: metadata of master and target, their extractors,
  // the comparer that writes the script and the executor that runs it on
  // the target.
  TDBStructure DBStructureS;
  TDBStructure DBStructureD;
  TIBDBExtract DBExtractS;
  TIBDBExtract DBExtractD;
  TDBComparer DBComparer;
  TIBSQLExec IBSQLExec1;

  // The whole update run, from stopping the main application to restarting it.
  void RunUpdate();
  // True once RunUpdate reached its end.
  bool RunCompleted() const { return fRunCompleted; }

  void WndProc(TMessage& Message) override;

  // Window and button events.
  void FormShow(TObject* Sender);
  void Button1Click(TObject* Sender);
  void Button2Click(TObject* Sender);

  // Engine log and error handlers. One engine text in ten reaches the log,
  // counted over all six together.
  void DBExtractSLogNextLine(TObject* Sender, const std::string& LogText);
  void DBExtractSErrorMessage(TObject* Sender, const std::string& ErrText);
  void DBComparerLogNextLine(TObject* Sender, const std::string& LogText);
  void DBComparerErrorMessage(TObject* Sender, const std::string& ErrText);
  void IBSQLExec1LogNextLine(TObject* Sender, const std::string& LogText);
  void IBSQLExec1ErrorMessage(TObject* Sender, const std::string& ErrText);

  // Progress of the extractors (step and object) and of the executor: shown in
  // ProgressBar1, never in the log.
  void DBExtractSProgressUpdateEx(TObject* Sender, bool Detailed, const std::string& aText,
                                  std::int32_t Value, std::int32_t MaxValue);
  void IBSQLExec1ProgressUpdate(TObject* Sender, std::int32_t Value, std::int32_t MaxValue);

  // Archive events: each extracted file is logged; a failed entry is skipped,
  // logged with its reason and counted, unless a safety rule refused it.
  void Zip2ExtractFile(TObject* Sender, const std::string& FileName, std::uint32_t FileAttr,
                       const std::string& Comment);
  void Zip2ProcessFileFailure(TObject* Sender, const std::string& FileName,
                              TZFProcessOperation Operation, int NativeError, int ErrorCode,
                              const std::string& ErrorMessage, TZFAction& Action);

  // Where the customer database is, as ReadServerInfo found it.
  bool IsLocalhost() const { return localhost; }
  const std::string& ServerIP() const { return serverip; }
  const std::string& ServerPath() const { return serverpath; }
  // The customer database's connection name: serverpath + "ZEM.FDB" locally,
  // serverip + ":" + serverpath + "ZEM.FDB" on a server.
  std::string TargetDatabaseName() const;
  // The year of the run's local date (set by RunUpdate).
  int CurrentYear() const { return fYear; }

 protected:
  // Reads server.txt in AppPath. No file: the local database in AppPath + "DATA/".
  // A file without a usable address or path: shows the error and raises EAbort.
  // A file that cannot be read raises EFileError.
  void ReadServerInfo();
  // The copy of the customer database before its first change. When it cannot
  // be made the run ends here: logged, raised (the dialog), no restart.
  void BackupPhase();
  // The structure synchronisation of the customer database (an exception ends
  // this phase only; RunUpdate logs it).
  void StructurePhase();
  // After a structure phase that ran to its end: the reference applied,
  // dumped into AppPath + "DATA/schema" (the format of fbsync dump).
  void KeepReferenceDump();
  // The data maintenance after the synchronisation, leftover files removed first.
  void MaintenancePhase();
  // Closes the connection to the customer database; never raises.
  void DisconnectTarget() noexcept;

 private:
  void LogEngineText(const std::string& Text);
  // Wires structures, extractors, comparer and executor as the run uses them.
  void SetupStructureEngine();
  TTargetComponents TargetComponents();

  std::int64_t HienMsg = 0;
  std::string fStepText;  // the extractor's current step, for its detailed progress
  bool Runcompare = false;
  bool localhost = false;
  std::string serverip;
  std::string serverpath;
  int fYear = 0;
  bool fRunCompleted = false;
  int fUnpackFailures = 0;  // entries of the update archive that could not be written
};
