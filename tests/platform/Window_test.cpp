// The window layer without a window system: controls and their parents, what
// reaches the sink, a close asked for while a message is handled, and the
// message loop that waits for the window system's events when there is one.
#include "platform/Window.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Records what the window layer hands to its sink. With Events set it acts as
// a window system: HandleEvents(true) runs the next scripted user action.
class TScriptedSink : public TWindowSink {
 public:
  TScriptedSink() { SetWindowSink(this); }
  ~TScriptedSink() override { SetWindowSink(nullptr); }
  void LogLine(const std::string& Line) override { Calls.push_back("log " + Line); }
  void MessageBox(const std::string& Text, TMsgDlgType) override { Calls.push_back("box " + Text); }
  void MemoLine(TMemo& Memo, const std::string& Line) override {
    Calls.push_back("memo " + Memo.Name() + " " + Line);
  }
  void ProgressChanged(TProgressBar& Bar) override {
    Calls.push_back("progress " + std::to_string(Bar.Position()) + "/" + std::to_string(Bar.Max()) +
                    " " + Bar.Text());
  }
  void FormShown(TForm& Form) override { Calls.push_back("shown " + Form.Name()); }
  void FormClosed(TForm& Form) override { Calls.push_back("closed " + Form.Name()); }
  void FormRestored(TForm& Form) override { Calls.push_back("restored " + Form.Name()); }
  bool HandleEvents(bool Wait) override {
    if (!Events) return false;
    if (Wait) {
      Calls.push_back("wait");
      if (!UserActions.empty()) {
        auto action = UserActions.front();
        UserActions.erase(UserActions.begin());
        action();
      }
    }
    return true;
  }
  bool Events = false;
  std::vector<std::function<void()>> UserActions;
  std::vector<std::string> Calls;
};

// A form whose handler for message 1 runs a given action.
class TActionForm : public TForm {
 public:
  using TForm::TForm;
  std::function<void()> OnMessage;
  void WndProc(TMessage& Message) override {
    if (Message.Msg == 1) {
      if (OnMessage) OnMessage();
      return;
    }
    TForm::WndProc(Message);
  }
};

TEST(Controls, ParentsListTheirControlsInOrderAndEitherMayGoFirst) {
  auto panel = std::make_unique<TPanel>();
  auto a = std::make_unique<TButton>();
  auto b = std::make_unique<TMemo>();
  a->SetParent(panel.get());
  b->SetParent(panel.get());
  EXPECT_EQ(panel->Controls(), (std::vector<TControl*>{a.get(), b.get()}));
  a->SetParent(panel.get());  // again: still once
  EXPECT_EQ(panel->Controls().size(), 2u);
  a.reset();
  EXPECT_EQ(panel->Controls(), (std::vector<TControl*>{b.get()}));
  // The parent goes first: its controls no longer point at it.
  panel.reset();
  EXPECT_EQ(b->Parent(), nullptr);
}

TEST(Controls, MemoLinesAndProgressReachTheSinkOnlyWhenSomethingChanged) {
  TScriptedSink sink;
  TMemo memo;
  memo.SetName("mLog");
  memo.Add("Đang thực hiện kiểm tra file...");
  TProgressBar bar;
  bar.SetPosition(3, 10);
  bar.SetPosition(3, 10);
  bar.SetText("Tables");
  bar.SetText("Tables");
  EXPECT_EQ(sink.Calls, (std::vector<std::string>{"memo mLog Đang thực hiện kiểm tra file...",
                                                  "progress 3/10 ", "progress 3/10 Tables"}));
  EXPECT_EQ(memo.Lines().Lines(), std::vector<std::string>{"Đang thực hiện kiểm tra file..."});
}

TEST(Application, CloseAskedForDuringAHandlerWaitsForTheHandlerToReturn) {
  TScriptedSink sink;
  TActionForm form;
  form.SetName("F");
  bool closedInside = true;
  form.OnMessage = [&] {
    Application().RequestClose(&form);
    // Long work goes on with the window open.
    closedInside = form.Closed();
  };
  form.PostMessage(1, 0, 0);
  Application().ProcessMessages();
  EXPECT_FALSE(closedInside);
  EXPECT_TRUE(form.Closed());
  EXPECT_EQ(sink.Calls, std::vector<std::string>{"closed F"});

  // Outside any handler it closes at once.
  TActionForm other;
  Application().RequestClose(&other);
  EXPECT_TRUE(other.Closed());
}

TEST(Application, WithoutAWindowSystemTheLoopEndsWhenNothingIsLeft) {
  TScriptedSink sink;
  TActionForm form;
  int handled = 0;
  form.OnMessage = [&] { ++handled; };
  TApplication app;
  app.Post(&form, TMessage{1, 0, 0});
  app.Run();
  EXPECT_EQ(handled, 1);
  EXPECT_FALSE(app.Terminated());
}

// Last in this file: it ends the process's application object.
TEST(Application, WithAWindowSystemTheMainFormStaysUntilTheUserClosesIt) {
  TScriptedSink sink;
  sink.Events = true;
  TActionForm form;
  form.SetName("Main");
  Application().CreateForm(&form);
  ASSERT_EQ(Application().MainForm(), &form);
  // The run fails: its error is shown, and the window stays.
  form.OnMessage = [] { throw Exception("the target cannot be connected"); };
  form.Show();
  form.PostMessage(WM_SYSCOMMAND, SC_RESTORE, 0);
  form.PostMessage(1, 0, 0);
  sink.UserActions = {[] {}, [&] { Application().RequestClose(&form); }};
  Application().Run();
  EXPECT_TRUE(Application().Terminated());
  EXPECT_EQ(sink.Calls, (std::vector<std::string>{"shown Main", "restored Main",
                                                  "box the target cannot be connected", "wait",
                                                  "wait", "closed Main"}));
}

}  // namespace
