// Program start of the updater.
#include "app/upBackup.h"
#include "app/upZEM10F.h"
#include "platform/GtkWindow.h"
#include "platform/Process.h"
#include "platform/Window.h"

int main(int argc, char** argv) {
  // Started by a run to copy its database: that, and nothing else.
  RunCopyProcessIfStarted();
  // "--console": no window even on a desktop. Not one of the run's arguments.
  const bool console = TakeConsoleSwitch(argc, argv);
  SetCommandLine(argc, argv);
  int rc = 1;
  try {
    upZEM10F_ModuleStart();
    // The window on the desktop when there is one; the console otherwise.
    if (!console) StartWindowSystem();
    {
      TUpZem10Form form;
      Application().CreateForm(&form);
      form.Show();
      Application().Run();
      rc = form.RunCompleted() && Application().ExceptionCount() == 0 ? 0 : 1;
    }
  } catch (const std::exception& e) {
    ShowMessageBox(e.what(), mtError);
    rc = 1;
  }
  upZEM10F_ModuleEnd();
  return rc;
}
