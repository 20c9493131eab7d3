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

void TMemo::Add(const std::string& Line) {
  fLines.Add(Line);
  WindowSink().LogLine(Line);
}

TForm::~TForm() {
  Application().Forget(this);
}

void TForm::Show() {
  // A copy: the handler may clear or replace OnShow while it runs.
  TNotifyEvent handler = OnShow;
  if (handler) handler(this);
}

void TForm::Close() {
  fClosed = true;
  if (Application().MainForm() == this) Application().Terminate();
}

void TForm::PostMessage(std::uint32_t Msg, std::uintptr_t WParam, std::intptr_t LParam) {
  Application().Post(this, TMessage{Msg, WParam, LParam});
}

void TForm::WndProc(TMessage& /*Message*/) {}

void TApplication::CreateForm(TForm* Form) {
  if (!fMainForm) fMainForm = Form;
}

void TApplication::Post(TForm* Form, const TMessage& Message) {
  fQueue.push_back(TPosted{Form, Message});
}

void TApplication::Forget(TForm* Form) {
  std::erase_if(fQueue, [Form](const TPosted& p) { return p.Form == Form; });
  if (fMainForm == Form) fMainForm = nullptr;
}

bool TApplication::DeliverOne() {
  if (fQueue.empty()) return false;
  TPosted p = fQueue.front();
  fQueue.pop_front();
  try {
    p.Form->WndProc(p.Message);
  } catch (const std::exception& e) {
    HandleException(e);
  }
  return true;
}

void TApplication::Run() {
  while (!fTerminated && DeliverOne()) {
  }
}

void TApplication::ProcessMessages() {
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
