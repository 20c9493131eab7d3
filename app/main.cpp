// Program start of the updater.
#include "app/upZEM10F.h"
#include "platform/Process.h"
#include "platform/Window.h"

int main(int argc, char** argv) {
  SetCommandLine(argc, argv);
  int rc = 1;
  try {
    upZEM10F_ModuleStart();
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
