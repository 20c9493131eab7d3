#include "platform/Window.h"

#include <cstdio>

namespace {

TConsoleSink gConsole;
TWindowSink* gSink = nullptr;

void WriteFlushed(std::FILE* f, const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), f);
  std::fputc('\n', f);
  std::fflush(f);
}

}  // namespace

void TConsoleSink::LogLine(const std::string& Line) {
  WriteFlushed(stdout, Line);
}

void TConsoleSink::MessageBox(const std::string& Text, TMsgDlgType /*Type*/) {
  WriteFlushed(stderr, Text);
}

TWindowSink& WindowSink() {
  return gSink ? *gSink : gConsole;
}

void SetWindowSink(TWindowSink* Sink) {
  gSink = Sink;
}

void ShowMessageBox(const std::string& Text, TMsgDlgType Type) {
  WindowSink().MessageBox(Text, Type);
}

void TWindowSink::MemoLine(TMemo& /*Memo*/, const std::string& Line) {
  LogLine(Line);
}

TControl::~TControl() {
  SetParent(nullptr);
}

void TControl::SetParent(TWinControl* AParent) {
  if (fParent == AParent) return;
  if (fParent) std::erase(fParent->fControls, this);
  fParent = AParent;
  if (fParent) fParent->fControls.push_back(this);
}

TWinControl::~TWinControl() {
  for (TControl* c : fControls) c->fParent = nullptr;
}

void TMemo::Add(const std::string& Line) {
  fLines.Add(Line);
  WindowSink().MemoLine(*this, Line);
}

void TProgressBar::SetPosition(int Position, int Max) {
  if (Position == fPosition && Max == fMax) return;
  fPosition = Position;
  fMax = Max;
  WindowSink().ProgressChanged(*this);
}

void TProgressBar::SetText(const std::string& Text) {
  if (Text == fText) return;
  fText = Text;
  WindowSink().ProgressChanged(*this);
}

TForm::~TForm() {
  WindowSink().FormDestroyed(*this);
  Application().Forget(this);
}

void TForm::Show() {
  fClosed = false;
  WindowSink().FormShown(*this);
  // A copy: the handler may clear or replace OnShow while it runs.
  TNotifyEvent handler = OnShow;
  if (handler) handler(this);
}

void TForm::Close() {
  fClosed = true;
  WindowSink().FormClosed(*this);
  if (Application().MainForm() == this) Application().Terminate();
}

void TForm::PostMessage(std::uint32_t Msg, std::uintptr_t WParam, std::intptr_t LParam) {
  Application().Post(this, TMessage{Msg, WParam, LParam});
}

void TForm::WndProc(TMessage& Message) {
  if (Message.Msg == WM_SYSCOMMAND && Message.WParam == SC_RESTORE)
    WindowSink().FormRestored(*this);
}

void TApplication::CreateForm(TForm* Form) {
  if (!fMainForm) fMainForm = Form;
}

void TApplication::Post(TForm* Form, const TMessage& Message) {
  fQueue.push_back(TPosted{Form, Message});
}

void TApplication::Forget(TForm* Form) {
  std::erase_if(fQueue, [Form](const TPosted& p) { return p.Form == Form; });
  if (fMainForm == Form) fMainForm = nullptr;
  if (fCloseRequested == Form) fCloseRequested = nullptr;
}

bool TApplication::DeliverOne() {
  if (fQueue.empty()) return false;
  TPosted p = fQueue.front();
  fQueue.pop_front();
  ++fDelivering;
  try {
    p.Form->WndProc(p.Message);
  } catch (const std::exception& e) {
    HandleException(e);
  }
  --fDelivering;
  // A close the user asked for while the handler ran takes effect now.
  if (fDelivering == 0 && fCloseRequested) {
    TForm* form = fCloseRequested;
    fCloseRequested = nullptr;
    if (!form->Closed()) form->Close();
  }
  return true;
}

void TApplication::RequestClose(TForm* Form) {
  if (fDelivering > 0) {
    fCloseRequested = Form;
    return;
  }
  if (!Form->Closed()) Form->Close();
}

void TApplication::Run() {
  while (!fTerminated) {
    // The window system first: a window shown just now is drawn before the
    // first posted message starts long work.
    WindowSink().HandleEvents(false);
    if (fTerminated) break;
    if (DeliverOne()) continue;
    // Nothing posted: wait for the window system, or end when there is none.
    if (!WindowSink().HandleEvents(true)) break;
  }
}

void TApplication::ProcessMessages() {
  WindowSink().HandleEvents(false);
  // Only what is waiting now: messages posted while these are handled wait for
  // the next call.
  for (size_t n = fQueue.size(); n > 0 && DeliverOne(); --n) {
  }
}

void TApplication::HandleException(const std::exception& E) {
  ++fExceptionCount;
  if (dynamic_cast<const EAbort*>(&E)) return;
  ShowMessageBox(E.what(), mtError);
}

TApplication& Application() {
  static TApplication app;
  return app;
}
