// One update run per application folder: a second run says so at once and
// touches nothing.
#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/FolderLock.h"
#include "support/upzInstall.h"

using namespace upztest;

TEST(OneRunPerFolder, ASecondRunEndsAtOnceAndTouchesNothing) {
  TUpdaterLock lock;
  TInstallation app;
  WriteZip(app / "ZEM105.ZIP", {{"README.TXT", "new notes"}});
  WriteFile(app / "README.TXT", "old notes");

  {
    // This test process stands for the run that works in the folder.
    TFolderLock other;
    ASSERT_EQ(other.TryAcquire(app.Path()).Status, TFolderLockResult::Taken);
    const TRunResult run = app.Run({"NORESTART"});
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_NE(run.Err.find("Cannot start the update in \"" + app.Path() +
                           "\": another update run (process " + std::to_string(getpid()) +
                           ") is working there"),
              std::string::npos)
        << run.Err;
    EXPECT_EQ(run.Out.find("Đang thực hiện kiểm tra file..."), std::string::npos) << run.Out;
    EXPECT_EQ(ReadFile(app / "README.TXT"), "old notes") << "the archive was unpacked";
  }

  // The folder free again, the run goes through and leaves it free.
  const TRunResult run = app.Run({"NORESTART"});
  EXPECT_EQ(run.ExitCode, 0) << run.Err;
  EXPECT_EQ(ReadFile(app / "README.TXT"), "new notes");
  TFolderLock after;
  EXPECT_EQ(after.TryAcquire(app.Path()).Status, TFolderLockResult::Taken);
}
