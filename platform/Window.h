// The updater's window layer: where log lines and message boxes go, the controls
// of a form (panel, buttons, multi-line log, progress bar), a form with a
// posted-message queue, and the application object that runs the queue. What
// the controls show goes to a sink: the console sink writes log lines to
// standard output and message boxes to standard error, neither waits; a sink
// with a screen (platform/GtkWindow.h) builds a real window from the form.
#pragma once

#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <string>
#include <vector>

#include "platform/Classes.h"

// The same type as the engine's notification event.
using TNotifyEvent = std::function<void(TObject* Sender)>;

enum TMsgDlgType : std::uint8_t { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };

class TForm;
class TMemo;
class TProgressBar;

// Receiver of everything the window shows.
class TWindowSink {
 public:
  virtual ~TWindowSink() = default;
  // One new line of the log.
  virtual void LogLine(const std::string& Line) = 0;
  // A message box with its kind (mtCustom: plain box without icon).
  virtual void MessageBox(const std::string& Text, TMsgDlgType Type) = 0;

  // A line added to a memo; the base passes it on as a log line.
  virtual void MemoLine(TMemo& Memo, const std::string& Line);
  // A progress bar changed its position or its text; the base shows nothing.
  virtual void ProgressChanged(TProgressBar& /*Bar*/) {}
  // A form is shown, closed (hidden), or destroyed; the base shows nothing.
  virtual void FormShown(TForm& /*Form*/) {}
  virtual void FormClosed(TForm& /*Form*/) {}
  virtual void FormDestroyed(TForm& /*Form*/) {}
  // A shown form is brought back from an icon to its normal size; the base
  // shows nothing.
  virtual void FormRestored(TForm& /*Form*/) {}
  // Handles the events waiting in the window system; with Wait, first waits
  // until there is one. False when there is no window system: then nothing can
  // ever arrive and waiting would never end.
  virtual bool HandleEvents(bool /*Wait*/) { return false; }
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

enum TAlign : std::uint8_t { alNone, alTop, alBottom, alLeft, alRight, alClient };

class TWinControl;

// A control of a form: where it sits in its parent, and whether it is shown.
// Align alBottom keeps Height and takes the parent's width at its bottom;
// alClient takes what is left; alNone keeps Left, Top, Width and Height.
class TControl : public TComponent {
 public:
  using TComponent::TComponent;
  ~TControl() override;

  TWinControl* Parent() const { return fParent; }
  // Moves the control into AParent's list of controls (nullptr: none).
  void SetParent(TWinControl* AParent);
  void SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
    Left = ALeft;
    Top = ATop;
    Width = AWidth;
    Height = AHeight;
  }

  TAlign Align = alNone;
  int Left = 0;
  int Top = 0;
  int Width = 0;
  int Height = 0;
  bool Visible = true;

  // The window system's object for this control while its form is shown, set
  // and cleared by the sink that shows it.
  void* Handle = nullptr;

 private:
  friend class TWinControl;
  TWinControl* fParent = nullptr;
};

// A control that holds others, in the order they were given their parent.
class TWinControl : public TControl {
 public:
  using TControl::TControl;
  ~TWinControl() override;
  const std::vector<TControl*>& Controls() const { return fControls; }

 private:
  friend class TControl;
  std::vector<TControl*> fControls;
};

// A multi-line log. Every added line is kept and shown through the sink at once.
class TMemo : public TControl {
 public:
  using TControl::TControl;
  void Add(const std::string& Line);
  const TStringList& Lines() const { return fLines; }

 private:
  TStringList fLines;
};

class TPanel : public TWinControl {
 public:
  using TWinControl::TWinControl;
  std::string Caption;
};

class TButton : public TControl {
 public:
  using TControl::TControl;
  std::string Caption;
  TNotifyEvent OnClick;
  // Raises OnClick, as a click of the user would.
  void Click() {
    if (OnClick) OnClick(this);
  }
};

// Shows how far a long step is, with the step's text.
class TProgressBar : public TControl {
 public:
  using TControl::TControl;
  int Position() const { return fPosition; }
  int Max() const { return fMax; }
  const std::string& Text() const { return fText; }
  // Position out of Max (Max <= 0 shows nothing done).
  void SetPosition(int Position, int Max);
  void SetText(const std::string& Text);

 private:
  int fPosition = 0;
  int fMax = 0;
  std::string fText;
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

enum TFormBorderStyle : std::uint8_t { bsSizeable, bsDialog };

// A form: shown once or more, handles the messages posted to it.
class TForm : public TWinControl {
 public:
  using TWinControl::TWinControl;
  ~TForm() override;

  std::string Caption;
  // The size of the area inside the border.
  int ClientWidth = 0;
  int ClientHeight = 0;
  // bsDialog: a fixed size and only a close box.
  TFormBorderStyle BorderStyle = bsSizeable;
  bool CenterOnScreen = false;
  TNotifyEvent OnShow;

  // Shows the form (through the sink), then raises OnShow.
  void Show();
  // Closes the form; when it is the application's main form the application ends.
  void Close();
  bool Closed() const { return fClosed; }
  // Queues a message for this form; the application delivers it later.
  void PostMessage(std::uint32_t Msg, std::uintptr_t WParam, std::intptr_t LParam);
  // Handles one message; the base restores the form on WM_SYSCOMMAND with
  // SC_RESTORE and does nothing else.
  virtual void WndProc(TMessage& Message);

 private:
  bool fClosed = false;
};

// The application object: delivers posted messages and the window system's
// events until it is asked to end; without a window system, also when nothing
// is left to deliver. An exception that leaves a message handler is shown in an
// error box (EAbort is not shown) and counted; delivery goes on.
class TApplication {
 public:
  void CreateForm(TForm* Form);  // the first form created is the main form
  TForm* MainForm() const { return fMainForm; }
  void Run();
  // Handles the window system's waiting events, then delivers every message
  // already posted, then returns.
  void ProcessMessages();
  // The user asks to close a form (its close box). While a posted message is
  // being handled, the form closes only once that handler has returned.
  void RequestClose(TForm* Form);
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
  int fDelivering = 0;
  TForm* fCloseRequested = nullptr;
  bool fTerminated = false;
  int fExceptionCount = 0;
};

// The process's application object.
TApplication& Application();
