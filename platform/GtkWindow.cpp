/*
 * Shows the program's forms as GTK 3 windows and keeps them drawn while long work runs on the same
 * thread. TGtkSink builds widgets from a form's controls when the form is first shown and stores
 * them in each control's Handle. It mirrors log lines and message boxes to a console sink, and it
 * drains pending events after each change. When UPZEM10X_WINDOW_HOLD names a file, closing a form
 * and showing a dialog dump what is on screen to that file. The code then waits until the file is
 * deleted before going on. StartWindowSystem installs the sink only when a display opens.
 */
#include "platform/GtkWindow.h"

#include <gtk/gtk.h>
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "platform/Window.h"

namespace {

// The file named by the test hook, or empty.
std::string HoldFile() {
  // Test hook: when this variable is set, closing windows and dialogs wait for a file to be
  // removed.
  const char* v = std::getenv("UPZEM10X_WINDOW_HOLD");
  return v ? v : "";
}

bool FileThere(const std::string& path) {
  return access(path.c_str(), F_OK) == 0;
}

// Writes through a temporary name, so that a reader never sees half a file.
void WriteWhole(const std::string& path, const std::string& text) {
  const std::string tmp = path + ".tmp";
  {
    std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
    f << text;
    if (!f.flush()) {
      std::fprintf(stderr, "upzem10x: cannot write %s: %s\n", tmp.c_str(), std::strerror(errno));
      return;
    }
  }
  // The new file replaces the old one under its final name only after it has been written in full.
  if (std::rename(tmp.c_str(), path.c_str()) != 0)
    std::fprintf(stderr, "upzem10x: cannot rename %s to %s: %s\n", tmp.c_str(), path.c_str(),
                 std::strerror(errno));
}

// Handles events until the file is gone; a tick wakes the loop to look.
void WaitWhileThere(const std::string& path) {
  // Blocking iterations sleep until an event arrives, and a deleted file raises none. The 50 ms
  // tick wakes the loop to look again.
  const guint tick = g_timeout_add(
      50, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
  while (FileThere(path)) gtk_main_iteration_do(TRUE);
  g_source_remove(tick);
}

// Handles what is waiting, a bounded number of events so that a stream of
// them cannot keep the caller here.
void HandlePending() {
  // Without waiting, at most 1000 events are handled, and the call returns as soon as none are
  // pending.
  for (int n = 0; n < 1000 && gtk_events_pending(); ++n) gtk_main_iteration_do(FALSE);
}

GtkTextView* MemoView(TMemo& Memo) {
  return Memo.Handle ? GTK_TEXT_VIEW(Memo.Handle) : nullptr;
}

void AppendToView(GtkTextView* view, const std::string& Line) {
  GtkTextBuffer* buffer = gtk_text_view_get_buffer(view);
  GtkTextIter end;
  gtk_text_buffer_get_end_iter(buffer, &end);
  // A newline goes only between lines, so the first line does not start with an empty one.
  std::string text = gtk_text_buffer_get_char_count(buffer) > 0 ? "\n" + Line : Line;
  // The toolkit takes UTF-8 only: anything else shows as replacement marks.
  if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) {
    // Invalid bytes are replaced before insertion.
    gchar* valid = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
    text = valid;
    g_free(valid);
  }
  gtk_text_buffer_insert(buffer, &end, text.data(), static_cast<gint>(text.size()));
  // The end mark keeps to the end as text is added; scrolling to it works
  // before the new line has been laid out.
  gtk_text_view_scroll_mark_onscreen(view, gtk_text_buffer_get_mark(buffer, "end"));
}

void ShowProgress(TProgressBar& Bar) {
  if (!Bar.Handle) return;
  GtkProgressBar* pb = GTK_PROGRESS_BAR(Bar.Handle);
  // Example: Position 30 with Max 120 gives 0.25. A Max of 0 shows an empty bar, and values
  // outside the range are clamped to 0 to 1.
  double f = Bar.Max() > 0 ? static_cast<double>(Bar.Position()) / Bar.Max() : 0.0;
  gtk_progress_bar_set_fraction(pb, std::clamp(f, 0.0, 1.0));
  gchar* valid = g_utf8_make_valid(Bar.Text().data(), static_cast<gssize>(Bar.Text().size()));
  gtk_progress_bar_set_text(pb, valid);
  g_free(valid);
}

// Where a widget lies on the screen: "x y width height".
std::string ScreenRect(GtkWidget* w) {
  // Screen position is the top-level window's origin plus the widget's offset inside it; size is
  // its allocation.
  GtkWidget* top = gtk_widget_get_toplevel(w);
  int ox = 0, oy = 0, x = 0, y = 0;
  if (GdkWindow* gw = gtk_widget_get_window(top)) gdk_window_get_origin(gw, &ox, &oy);
  gtk_widget_translate_coordinates(w, top, 0, 0, &x, &y);
  GtkAllocation a;
  gtk_widget_get_allocation(w, &a);
  return std::to_string(ox + x) + " " + std::to_string(oy + y) + " " + std::to_string(a.width) +
         " " + std::to_string(a.height);
}

// The X11 window id of a shown widget's window, "0" elsewhere (Wayland).
std::string WindowId(GtkWidget* w) {
  GdkWindow* gw = w ? gtk_widget_get_window(w) : nullptr;
#ifdef GDK_WINDOWING_X11
  if (gw && GDK_IS_X11_WINDOW(gw)) return std::to_string(gdk_x11_window_get_xid(gw));
#else
  (void)gw;
#endif
  return "0";
}

// The GTK implementation of TWindowSink. Every log line, memo line and message box also goes to
// fConsole. Widgets are reached only through the Handle of each control and form.
class TGtkSink final : public TWindowSink {
 public:
  void LogLine(const std::string& Line) override { fConsole.LogLine(Line); }
  void MessageBox(const std::string& Text, TMsgDlgType Type) override;
  void MemoLine(TMemo& Memo, const std::string& Line) override;
  void ProgressChanged(TProgressBar& Bar) override { ShowProgress(Bar); }
  void FormShown(TForm& Form) override;
  void FormClosed(TForm& Form) override;
  void FormDestroyed(TForm& Form) override;
  void FormRestored(TForm& Form) override {
    if (!Form.Handle) return;
    gtk_window_deiconify(GTK_WINDOW(Form.Handle));
    gtk_window_present(GTK_WINDOW(Form.Handle));
  }
  bool HandleEvents(bool Wait) override;

 private:
  GtkWidget* Build(TControl& Control);
  void ForgetHandles(TControl& Control);
  void DumpWindow(TForm& Form, const std::string& Path);

  TConsoleSink fConsole;
  // Parent of the message dialogs. It is cleared when that window is destroyed.
  GtkWidget* fMainWindow = nullptr;  // the window of the first form shown
};

// Creates the widget for Control and, for a panel, for its children too. It sets Control.Handle to
// the inner widget, such as the text view, and returns the widget the parent places, which for a
// memo is its scrolled window.
GtkWidget* TGtkSink::Build(TControl& Control) {
  GtkWidget* w = nullptr;
  GtkWidget* outer = nullptr;  // what goes into the parent, when not w itself
  if (auto* memo = dynamic_cast<TMemo*>(&Control)) {
    w = gtk_text_view_new();
    GtkTextView* view = GTK_TEXT_VIEW(w);
    gtk_text_view_set_editable(view, FALSE);
    gtk_text_view_set_cursor_visible(view, FALSE);
    gtk_text_view_set_wrap_mode(view, GTK_WRAP_WORD_CHAR);
    gtk_text_view_set_left_margin(view, 4);
    GtkTextBuffer* buffer = gtk_text_view_get_buffer(view);
    GtkTextIter end;
    gtk_text_buffer_get_end_iter(buffer, &end);
    // A right-gravity mark stays after text inserted at it, so "end" always marks the end.
    // AppendToView looks it up by that name.
    gtk_text_buffer_create_mark(buffer, "end", &end, FALSE);
    outer = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(outer), GTK_POLICY_AUTOMATIC,
                                   GTK_POLICY_AUTOMATIC);
    gtk_scrolled_window_set_shadow_type(GTK_SCROLLED_WINDOW(outer), GTK_SHADOW_IN);
    gtk_container_add(GTK_CONTAINER(outer), w);
    // The log follows its last line: whenever its laid-out height changes
    // (lines added, lines wrapped) the view moves to the end.
    g_signal_connect(gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(outer)), "changed",
                     G_CALLBACK(+[](GtkAdjustment* a, gpointer) {
                       // upper minus page size is the lowest scroll position.
                       gtk_adjustment_set_value(
                           a, gtk_adjustment_get_upper(a) - gtk_adjustment_get_page_size(a));
                     }),
                     nullptr);
    // Lines logged before the form was shown are filled in.
    for (const std::string& line : memo->Lines()) AppendToView(view, line);
  } else if (auto* button = dynamic_cast<TButton*>(&Control)) {
    w = gtk_button_new_with_label(button->Caption.c_str());
    // The TButton itself is the handler's data, so the control must live as long as the widget.
    g_signal_connect(w, "clicked",
                     G_CALLBACK(+[](GtkButton*, gpointer b) { static_cast<TButton*>(b)->Click(); }),
                     button);
  } else if (dynamic_cast<TProgressBar*>(&Control)) {
    w = gtk_progress_bar_new();
    gtk_progress_bar_set_show_text(GTK_PROGRESS_BAR(w), TRUE);
    gtk_progress_bar_set_ellipsize(GTK_PROGRESS_BAR(w), PANGO_ELLIPSIZE_END);
    gtk_widget_set_valign(w, GTK_ALIGN_CENTER);
  } else if (auto* parent = dynamic_cast<TWinControl*>(&Control)) {
    // A panel: its controls at their own places, or one taking all of it.
    w = gtk_fixed_new();
    for (TControl* c : parent->Controls()) {
      GtkWidget* child = Build(*c);
      // A client-aligned child gets the panel's full size at 0,0. Other children get their own
      // size at Left, Top.
      if (c->Align == alClient) {
        gtk_widget_set_size_request(child, Control.Width, Control.Height);
        gtk_fixed_put(GTK_FIXED(w), child, 0, 0);
      } else {
        gtk_widget_set_size_request(child, c->Width, c->Height);
        gtk_fixed_put(GTK_FIXED(w), child, c->Left, c->Top);
      }
    }
  } else {
    // A control of any other kind becomes an empty label, so it still takes up its place and has a
    // Handle.
    w = gtk_label_new("");
  }
  Control.Handle = w;
  if (!outer) outer = w;
  // Set on the outer widget, so the show-all in FormShown leaves a hidden control and its children
  // hidden.
  if (!Control.Visible) gtk_widget_set_no_show_all(outer, TRUE);
  if (auto* bar = dynamic_cast<TProgressBar*>(&Control)) ShowProgress(*bar);
  return outer;
}

// Clears the handles of the whole tree. Later MemoLine and progress updates then find none and do
// not touch widgets that went with the window.
void TGtkSink::ForgetHandles(TControl& Control) {
  Control.Handle = nullptr;
  if (auto* parent = dynamic_cast<TWinControl*>(&Control))
    for (TControl* c : parent->Controls()) ForgetHandles(*c);
}

void TGtkSink::FormShown(TForm& Form) {
  if (Form.Handle) {
    // A form already shown is only raised.
    gtk_window_present(GTK_WINDOW(Form.Handle));
    return;
  }
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* win = GTK_WINDOW(window);
  gtk_window_set_title(win, Form.Caption.c_str());
  gtk_window_set_icon_name(win, "system-software-update");
  if (Form.BorderStyle == bsDialog) {
    gtk_window_set_resizable(win, FALSE);
    gtk_window_set_type_hint(win, GDK_WINDOW_TYPE_HINT_DIALOG);
  }
  if (Form.CenterOnScreen) gtk_window_set_position(win, GTK_WIN_POS_CENTER);
  // The close box asks; the form decides when it closes.
  g_signal_connect(window, "delete-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer f) {
                     Application().RequestClose(static_cast<TForm*>(f));
                     // TRUE stops GTK from destroying the window itself.
                     return TRUE;
                   }),
                   &Form);

  // Bottom-aligned controls keep their height at the bottom, the client-aligned
  // one takes the rest; others go on top in their order.
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_widget_set_size_request(box, Form.ClientWidth, Form.ClientHeight);
  std::vector<TControl*> bottom;
  for (TControl* c : Form.Controls()) {
    if (c->Align == alBottom) {
      bottom.push_back(c);
      continue;
    }
    GtkWidget* child = Build(*c);
    const bool fill = c->Align == alClient;
    if (!fill) gtk_widget_set_size_request(child, c->Width, c->Height);
    gtk_box_pack_start(GTK_BOX(box), child, fill, fill, 0);
  }
  for (TControl* c : bottom) {
    // A bottom control with no width gets the form's width before it is built, because a panel
    // sizes its client-aligned child from its own Width.
    if (c->Width == 0) c->Width = Form.ClientWidth;
    GtkWidget* child = Build(*c);
    // A width of -1 leaves the width to the box, which stretches the control across.
    gtk_widget_set_size_request(child, -1, c->Height);
    gtk_box_pack_end(GTK_BOX(box), child, FALSE, FALSE, 0);
  }
  gtk_container_add(GTK_CONTAINER(window), box);
  Form.Handle = window;
  // Only the first form shown becomes the dialogs' parent.
  if (!fMainWindow) fMainWindow = window;

  // Shown and drawn before the caller goes on: long work may follow at once.
  bool drawn = false;
  const gulong id =
      g_signal_connect_after(window, "draw", G_CALLBACK(+[](GtkWidget*, cairo_t*, gpointer d) {
                               *static_cast<bool*>(d) = true;
                               return FALSE;
                             }),
                             &drawn);
  bool late = false;
  // If no draw arrives, for example when the window is never mapped, the wait ends after 2
  // seconds.
  const guint timer = g_timeout_add(
      2000,
      [](gpointer l) -> gboolean {
        *static_cast<bool*>(l) = true;
        return G_SOURCE_REMOVE;
      },
      &late);
  gtk_widget_show_all(window);
  while (!drawn && !late) gtk_main_iteration_do(TRUE);
  // The timer has already removed itself when it fired, so it is removed here only if it did not.
  if (!late) g_source_remove(timer);
  g_signal_handler_disconnect(window, id);
  HandlePending();
}

// Writes the test file: caption, window rectangle and X id, then a line for each progress bar,
// memo (rectangle and scroll) and button, and finally the log text.
void TGtkSink::DumpWindow(TForm& Form, const std::string& Path) {
  HandlePending();
  std::string out = "caption\t" + Form.Caption + "\n";
  out += "window\t" + ScreenRect(GTK_WIDGET(Form.Handle)) + "\n";
  out += "xid\t" + WindowId(GTK_WIDGET(Form.Handle)) + "\n";
  std::vector<TControl*> all(Form.Controls().begin(), Form.Controls().end());
  // Children are appended while walking by index, so nested panels are covered breadth-first.
  for (size_t i = 0; i < all.size(); ++i)
    if (auto* p = dynamic_cast<TWinControl*>(all[i]))
      all.insert(all.end(), p->Controls().begin(), p->Controls().end());
  std::string log;
  for (TControl* c : all) {
    if (!c->Handle) continue;
    if (auto* bar = dynamic_cast<TProgressBar*>(c)) {
      GtkProgressBar* pb = GTK_PROGRESS_BAR(c->Handle);
      const gchar* t = gtk_progress_bar_get_text(pb);
      out += "progress\t" + std::to_string(gtk_progress_bar_get_fraction(pb)) + "\t" +
             (t ? t : "") + "\n";
      (void)bar;
    } else if (auto* memo = dynamic_cast<TMemo*>(c)) {
      GtkTextView* view = MemoView(*memo);
      GtkWidget* scrolled = gtk_widget_get_parent(GTK_WIDGET(view));
      out += "memo\t" + ScreenRect(scrolled) + "\n";
      GtkAdjustment* adj = gtk_scrollable_get_vadjustment(GTK_SCROLLABLE(view));
      out += "scroll\t" + std::to_string(gtk_adjustment_get_value(adj)) + " " +
             std::to_string(gtk_adjustment_get_upper(adj)) + " " +
             std::to_string(gtk_adjustment_get_page_size(adj)) + "\n";
      GtkTextBuffer* buffer = gtk_text_view_get_buffer(view);
      GtkTextIter b, e;
      gtk_text_buffer_get_bounds(buffer, &b, &e);
      gchar* text = gtk_text_buffer_get_text(buffer, &b, &e, FALSE);
      // Only the last memo's text ends up in the log section.
      log = text;
      g_free(text);
    } else if (auto* button = dynamic_cast<TButton*>(c)) {
      out += "button\t" +
             std::string(gtk_widget_get_visible(GTK_WIDGET(c->Handle)) ? "shown" : "hidden") +
             "\t" + button->Caption + "\n";
    }
  }
  out += "log\n" + log + "\n";
  WriteWhole(Path, out);
}

void TGtkSink::FormClosed(TForm& Form) {
  if (!Form.Handle) return;
  // With the hook, the window's final state is dumped, and the window stays until the test deletes
  // the file.
  const std::string hold = HoldFile();
  if (!hold.empty()) {
    DumpWindow(Form, hold);
    WaitWhileThere(hold);
  }
  FormDestroyed(Form);
  // Handles are cleared after the window is gone, because destroying it also destroyed the child
  // widgets.
  ForgetHandles(Form);
}

void TGtkSink::FormDestroyed(TForm& Form) {
  // The controls may be gone already: only the window is touched.
  if (!Form.Handle) return;
  GtkWidget* window = GTK_WIDGET(Form.Handle);
  Form.Handle = nullptr;
  // Later dialogs get no parent once that window is gone.
  if (fMainWindow == window) fMainWindow = nullptr;
  gtk_widget_destroy(window);
  HandlePending();
}

void TGtkSink::MemoLine(TMemo& Memo, const std::string& Line) {
  // The console gets the line even when the memo has no widget.
  fConsole.LogLine(Line);
  if (GtkTextView* view = MemoView(Memo)) {
    AppendToView(view, Line);
    // Drawn now, not only at the next pause of the work.
    HandlePending();
  }
}

void TGtkSink::MessageBox(const std::string& Text, TMsgDlgType Type) {
  fConsole.MessageBox(Text, Type);
  struct TKind {
    GtkMessageType type;
    const char* title;
    const char* icon;  // nullptr: a plain box
  };
  static const TKind kinds[] = {{GTK_MESSAGE_WARNING, "Warning", "dialog-warning"},
                                {GTK_MESSAGE_ERROR, "Error", "dialog-error"},
                                {GTK_MESSAGE_INFO, "Information", "dialog-information"},
                                {GTK_MESSAGE_QUESTION, "Confirm", "dialog-question"},
                                {GTK_MESSAGE_OTHER, "upzem10x", nullptr}};
  // Type indexes the table directly; any value past its end uses the last, plain entry.
  const TKind& kind = kinds[std::min<size_t>(Type, std::size(kinds) - 1)];
  gchar* valid = g_utf8_make_valid(Text.data(), static_cast<gssize>(Text.size()));
  GtkWidget* dialog =
      gtk_message_dialog_new(fMainWindow ? GTK_WINDOW(fMainWindow) : nullptr, GTK_DIALOG_MODAL,
                             kind.type, GTK_BUTTONS_OK, "%s", valid);
  g_free(valid);
  gtk_window_set_title(GTK_WINDOW(dialog), kind.title);
  if (kind.icon) {
    // GTK 3 message dialogs no longer show their kind's icon by themselves.
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    GtkWidget* image = gtk_image_new_from_icon_name(kind.icon, GTK_ICON_SIZE_DIALOG);
    gtk_message_dialog_set_image(GTK_MESSAGE_DIALOG(dialog), image);
    gtk_widget_show(image);
    G_GNUC_END_IGNORE_DEPRECATIONS
  }
  gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);

  // The test hook: once drawn, the dialog tells what it shows, and answers OK
  // when the file is removed.
  struct THold {
    std::string path;
    std::string text;
    TMsgDlgType type;
    std::string parent;
    bool written = false;
  } hold{HoldFile(), Text, Type, WindowId(fMainWindow)};
  guint tick = 0;
  if (!hold.path.empty()) {
    // The dialog has its own file, named after the hold file, so it does not clash with a window's
    // dump.
    hold.path += ".dialog";
    g_signal_connect_after(dialog, "draw", G_CALLBACK(+[](GtkWidget* d, cairo_t*, gpointer h) {
                             auto* hd = static_cast<THold*>(h);
                             // Written on the first draw only.
                             if (hd->written) return FALSE;
                             hd->written = true;
                             WriteWhole(hd->path,
                                        "type\t" + std::to_string(hd->type) + "\nmodal\t" +
                                            (gtk_window_get_modal(GTK_WINDOW(d)) ? "1" : "0") +
                                            "\nwindow\t" + ScreenRect(d) + "\nparent\t" +
                                            hd->parent + "\ntext\n" + hd->text + "\n");
                             return FALSE;
                           }),
                           &hold);
    tick = g_timeout_add(
        50,
        [](gpointer d) -> gboolean {
          auto* hd = static_cast<THold*>(g_object_get_data(G_OBJECT(d), "upz-hold"));
          // Answers OK only after the file was written and then removed.
          if (hd->written && !FileThere(hd->path))
            gtk_dialog_response(GTK_DIALOG(d), GTK_RESPONSE_OK);
          return G_SOURCE_CONTINUE;
        },
        dialog);
    g_object_set_data(G_OBJECT(dialog), "upz-hold", &hold);
  }
  // Runs a nested, modal loop until a response arrives.
  gtk_dialog_run(GTK_DIALOG(dialog));
  // The tick is removed before hold goes out of scope.
  if (tick) g_source_remove(tick);
  gtk_widget_destroy(dialog);
  HandlePending();
}

bool TGtkSink::HandleEvents(bool Wait) {
  // With Wait, blocks until one event is handled, then drains the rest. The result is always true.
  if (Wait) gtk_main_iteration_do(TRUE);
  HandlePending();
  return true;
}

// True only when the variable is set and non-empty.
bool Set(const char* name) {
  const char* v = std::getenv(name);
  return v && *v;
}

}  // namespace

// Removes every "--console" and moves the other arguments down, keeping argv null-terminated.
// Example: "prog a --console b" becomes "prog a b", with argc 3, and the call returns true.
bool TakeConsoleSwitch(int& argc, char** argv) {
  bool found = false;
  int out = 1;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--console") == 0) {
      found = true;
      continue;
    }
    argv[out++] = argv[i];
  }
  argv[out] = nullptr;
  argc = out;
  return found;
}

bool StartWindowSystem() {
  // Without DISPLAY or WAYLAND_DISPLAY, GTK is not started at all.
  if (!Set("DISPLAY") && !Set("WAYLAND_DISPLAY")) return false;
  // Numbers and texts of the program stay in the C locale the process starts in.
  gtk_disable_setlocale();
  // No arguments: every argument of the command line is the program's own.
  if (!gtk_init_check(nullptr, nullptr)) {
    // Output falls back to the console: no sink is installed.
    std::fprintf(stderr,
                 "upzem10x: cannot open the display (DISPLAY=\"%s\", WAYLAND_DISPLAY=\"%s\"): "
                 "no window, the log goes to standard output only\n",
                 Set("DISPLAY") ? std::getenv("DISPLAY") : "",
                 Set("WAYLAND_DISPLAY") ? std::getenv("WAYLAND_DISPLAY") : "");
    std::fflush(stderr);
    return false;
  }
  // A static object, so the sink stays valid until the process ends.
  static TGtkSink sink;
  SetWindowSink(&sink);
  return true;
}
