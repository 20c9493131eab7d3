// The updater's window layer: where log lines and message boxes go, a multi-line
// log, a form with a posted-message queue, and the application object that runs
// the queue. The texts go to a sink; the console sink writes log lines to
// standard output and message boxes to standard error, neither waits.
#pragma once

#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <string>

#include "platform/Classes.h"

// The same type as the engine's notification event.
using TNotifyEvent = std::function<void(TObject* Sender)>;

enum TMsgDlgType : std::uint8_t { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };

// Receiver of everything the window shows.
class TWindowSink {
 public:
  virtual ~TWindowSink() = default;
  // One new line of the log.
  virtual void LogLine(const std::string& Line) = 0;
  // A message box with its kind (mtCustom: plain box without icon).
  virtual void MessageBox(const std::string& Text, TMsgDlgType Type) = 0;
};

// Log lines to standard output, message boxes to standard error, each written
// and flushed at once, UTF-8 as they are.
class TConsoleSink : public TWindowSink {
 public:
  void LogLine(const std::string& Line) override;
  void MessageBox(const std::string& Text, TMsgDlgType Type) override;
};

// The sink in use; the console sink unless another was set.
TWindowSink& WindowSink();
// Replaces the sink (not owned); nullptr goes back to the console sink.
void SetWindowSink(TWindowSink* Sink);

// Shows a message box through the sink and returns.
void ShowMessageBox(const std::string& Text, TMsgDlgType Type = mtCustom);

// Raised to leave the current operation quietly: the application object does
// not show it.
class EAbort : public Exception {
 public:
  using Exception::Exception;
};

// A multi-line log. Every added line is kept and shown through the sink at once.
class TMemo : public TComponent {
 public:
  using TComponent::TComponent;
  void Add(const std::string& Line);
  const TStringList& Lines() const { return fLines; }

 private:
  TStringList fLines;
};

enum TAlign : std::uint8_t { alNone, alTop, alBottom, alLeft, alRight, alClient };

class TPanel : public TComponent {
 public:
  using TComponent::TComponent;
  TAlign Align = alNone;
  int Height = 0;
  std::string Caption;
};

class TButton : public TComponent {
 public:
  using TComponent::TComponent;
  std::string Caption;
  bool Visible = true;
  TNotifyEvent OnClick;
  // Raises OnClick, as a click of the user would.
  void Click() {
    if (OnClick) OnClick(this);
  }
};

// Window message numbers the updater uses.
constexpr std::uint32_t WM_SYSCOMMAND = 0x0112;
constexpr std::uint32_t WM_USER = 0x0400;
constexpr std::uintptr_t SC_RESTORE = 0xF120;

struct TMessage {
  std::uint32_t Msg = 0;
  std::uintptr_t WParam = 0;
  std::intptr_t LParam = 0;
};

// A form: shown once or more, handles the messages posted to it.
class TForm : public TComponent {
 public:
  using TComponent::TComponent;
  ~TForm() override;

  std::string Caption;
  TNotifyEvent OnShow;

  // Shows the form: raises OnShow.
  void Show();
  // Closes the form; when it is the application's main form the application ends.
  void Close();
  bool Closed() const { return fClosed; }
  // Queues a message for this form; the application delivers it later.
  void PostMessage(std::uint32_t Msg, std::uintptr_t WParam, std::intptr_t LParam);
  // Handles one message; the base does nothing.
  virtual void WndProc(TMessage& Message);

 private:
  bool fClosed = false;
};

// The application object: delivers posted messages until it is asked to end or
// nothing is left to deliver. An exception that leaves a message handler is shown
// in an error box (EAbort is not shown) and counted; delivery goes on.
class TApplication {
 public:
  void CreateForm(TForm* Form);  // the first form created is the main form
  TForm* MainForm() const { return fMainForm; }
  void Run();
  // Delivers every message already waiting, then returns.
  void ProcessMessages();
  void Terminate() { fTerminated = true; }
  bool Terminated() const { return fTerminated; }
  // Number of exceptions that left message handlers, EAbort included.
  int ExceptionCount() const { return fExceptionCount; }
  void HandleException(const std::exception& E);

  void Post(TForm* Form, const TMessage& Message);
  // Drops the messages of a form that goes away.
  void Forget(TForm* Form);

 private:
  bool DeliverOne();

  struct TPosted {
    TForm* Form;
    TMessage Message;
  };
  std::deque<TPosted> fQueue;
  TForm* fMainForm = nullptr;
  bool fTerminated = false;
  int fExceptionCount = 0;
};

// The process's application object.
TApplication& Application();
