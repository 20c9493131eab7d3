// The lock that keeps a second update run out of an application folder.
#include "platform/FolderLock.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/upzInstall.h"

using upztest::TTempDir;

TEST(FolderLock, OneHolderAtATimeAndTheOtherIsNamed) {
  TTempDir dir;
  TFolderLock first, second;
  EXPECT_EQ(first.TryAcquire(dir.Path()).Status, TFolderLockResult::Taken);
  EXPECT_EQ(first.TryAcquire(dir.Path()).Status, TFolderLockResult::Taken)
      << "taken again by its holder";

  // A second opening conflicts even in the same process, as another run would.
  const TFolderLockResult busy = second.TryAcquire(dir.Path());
  EXPECT_EQ(busy.Status, TFolderLockResult::Busy);
  EXPECT_EQ(busy.Holder, getpid());
  EXPECT_FALSE(second.Held());

  first.Release();
  EXPECT_EQ(second.TryAcquire(dir.Path()).Status, TFolderLockResult::Taken);
}

TEST(FolderLock, EndsWithItsHolderAndStaysOutOfStartedPrograms) {
  TTempDir dir;
  {
    TFolderLock held;
    ASSERT_EQ(held.TryAcquire(dir.Path()).Status, TFolderLockResult::Taken);
    // A program started while the lock is held (as the main application is at
    // the end of a run) does not inherit it.
    const pid_t child = upztest::StartProcess("/bin/sleep", {"sleep", "30"});
    ASSERT_GT(child, 0);
    held.Release();
    TFolderLock next;
    EXPECT_EQ(next.TryAcquire(dir.Path()).Status, TFolderLockResult::Taken)
        << "the started program holds the lock";
    upztest::StopChild(child);
  }
  // A holder that ends without releasing (killed) gives the lock up with its end.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    TFolderLock l;
    if (l.TryAcquire(dir.Path()).Status != TFolderLockResult::Taken) _exit(1);
    pause();
    _exit(0);
  }
  // The child may wait long for a core on a busy machine: up to 30 s.
  TFolderLock waiting;
  TFolderLockResult r;
  for (int i = 0; i < 3000; ++i) {
    r = waiting.TryAcquire(dir.Path());
    if (r.Status == TFolderLockResult::Busy) break;
    waiting.Release();
    usleep(10000);
  }
  ASSERT_EQ(r.Status, TFolderLockResult::Busy);
  EXPECT_EQ(r.Holder, child);
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  EXPECT_EQ(waiting.TryAcquire(dir.Path()).Status, TFolderLockResult::Taken);
}

TEST(FolderLock, AFolderThatCannotBeOpenedFails) {
  TTempDir dir;
  upztest::WriteFile(dir / "file", "x");
  for (const std::string& path : {dir / "missing", dir / "file"}) {
    TFolderLock l;
    const TFolderLockResult r = l.TryAcquire(path);
    EXPECT_EQ(r.Status, TFolderLockResult::Failed) << path;
    EXPECT_NE(r.Reason.find("cannot open the folder"), std::string::npos) << r.Reason;
    EXPECT_FALSE(l.Held());
  }
}
