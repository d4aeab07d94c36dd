// Two runs on one folder take turns at the workspace: the one that finds it
// held by a live run waits and leaves it alone; one left by a run that has
// ended is removed and the task goes on.
#include <gtest/gtest.h>

#include <string>

#include "texts/texts.h"
#include "pipeline/engine.h"
#include "sys/folder_lock.h"
#include "sys/paths.h"
#include "sys/text.h"
#include "tests/pipeline/workspace_support.h"
#include "tests/support/temp_folder.h"

#ifndef _WIN32
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

using ke_test::t_TempFolder;
using t_Outcome = mox::sys::t_FolderLock::t_Outcome;

const std::wstring kWorkspace = L"TEMP Kivra Encoder";

std::wstring Waiting() { return ResourceText(text_id::kWaitingForOtherEncoder); }

// A run that writes a marker into its workspace and holds on to it until
// `release` is set.
struct t_HoldingRun {
  explicit t_HoldingRun(const std::wstring& marker)
      : run([this, marker](t_Pipeline& p) {
          if (!marked) {
            ke_test::WriteFile(p.workspace + marker, "mine");
            marked = true;
          }
          if (release) p.Complete();
        }) {}
  bool marked = false;
  bool release = false;
  ke_test::t_WorkspaceEngine run;
};

class WorkspaceLock : public ::testing::Test {
 protected:
  void SetUp() override {
    ke_test::WriteFile(temp / L"a.avi", "a");
    ke_test::WriteFile(temp / L"b.avi", "b");
  }
  std::wstring InWorkspace(const std::wstring& name) const {
    return temp / (kWorkspace + mox::sys::kPathSeparator + name);
  }
  t_TempFolder temp;
};

TEST_F(WorkspaceLock, ASecondRunWaitsForTheFirstAndThenGoesOn) {
  t_HoldingRun first(L"first");
  t_HoldingRun second(L"second");
  first.run.engine.EnqueueSource(temp / L"a.avi");
  second.run.engine.EnqueueSource(temp / L"b.avi");
  first.run.Run(3);
  ASSERT_TRUE(first.marked) << mox::sys::ToUtf8(ErrorText(first.run.Task()));

  second.run.Run(5);
  EXPECT_EQ(second.run.Task().state, t_TaskState::Processing);
  EXPECT_EQ(StageText(second.run.Task()), Waiting());
  EXPECT_FALSE(second.marked);
  EXPECT_EQ(ke_test::ReadFile(InWorkspace(L"first")), "mine");  // left alone
  EXPECT_TRUE(mox::sys::PathExists(InWorkspace(L"x264.exe")));

  first.release = true;
  first.run.Run();
  EXPECT_EQ(first.run.Task().state, t_TaskState::Done);
  second.run.Run(3);
  ASSERT_TRUE(second.marked) << mox::sys::ToUtf8(ErrorText(second.run.Task()));
  EXPECT_FALSE(mox::sys::PathExists(InWorkspace(L"first")));
  second.release = true;
  second.run.Run();
  EXPECT_EQ(second.run.Task().state, t_TaskState::Done);
  EXPECT_FALSE(mox::sys::PathExists(temp / kWorkspace));
}

TEST_F(WorkspaceLock, RemovingAWaitingTaskLeavesTheOtherRunsWorkspaceAlone) {
  t_HoldingRun first(L"first");
  t_HoldingRun second(L"second");
  first.run.engine.EnqueueSource(temp / L"a.avi");
  second.run.engine.EnqueueSource(temp / L"b.avi");
  first.run.Run(3);
  second.run.Run(3);
  ASSERT_EQ(StageText(second.run.Task()), Waiting());
  second.run.engine.Remove({second.run.Task().serial});
  EXPECT_EQ(ke_test::ReadFile(InWorkspace(L"first")), "mine");
  first.release = true;
  first.run.Run();
  EXPECT_EQ(first.run.Task().state, t_TaskState::Done);
}

TEST_F(WorkspaceLock, AWorkspaceLeftByAnEndedRunIsRemovedAndTheTaskGoesOn) {
  // What a killed run leaves: its files, and a lock file that nobody holds
  // (Windows deletes it with the last handle; POSIX keeps it).
  struct t_Case {
    const char* name;
    bool lock_file;
  } cases[] = {{"with its lock file", true}, {"without a lock file", false}};
  for (const t_Case& c : cases) {
    SCOPED_TRACE(c.name);
    ke_test::MakeFolder(temp / kWorkspace);
    ke_test::WriteFile(InWorkspace(L"v.mp4"), "left over");
    if (c.lock_file) ke_test::WriteFile(InWorkspace(mox::sys::t_FolderLock::kFileName), "");
    t_HoldingRun run(L"new");
    run.release = true;
    run.run.engine.EnqueueSource(temp / L"a.avi");
    run.run.Run(3);
    EXPECT_TRUE(run.marked) << mox::sys::ToUtf8(ErrorText(run.run.Task()));
    run.run.Run();
    EXPECT_EQ(run.run.Task().state, t_TaskState::Done);
    EXPECT_FALSE(mox::sys::PathExists(temp / kWorkspace));
  }
}

TEST_F(WorkspaceLock, ALinkInTheWorkspacesPlaceIsRemovedAndItsTargetLeftAlone) {
  ke_test::MakeFolder(temp / L"elsewhere");
  ke_test::WriteFile(temp / L"elsewhere" + mox::sys::kPathSeparator + L"keep", "keep");
  if (!ke_test::MakeFolderLink(temp / kWorkspace, temp / L"elsewhere")) GTEST_SKIP() << "no folder links here";
  t_HoldingRun run(L"new");
  run.release = true;
  run.run.engine.EnqueueSource(temp / L"a.avi");
  run.run.Run();
  EXPECT_TRUE(run.marked) << mox::sys::ToUtf8(ErrorText(run.run.Task()));
  EXPECT_EQ(run.run.Task().state, t_TaskState::Done);
  EXPECT_FALSE(mox::sys::PathExists(temp / kWorkspace));
  EXPECT_EQ(ke_test::ReadFile(temp / L"elsewhere" + mox::sys::kPathSeparator + L"keep"), "keep");
  EXPECT_FALSE(mox::sys::PathExists(temp / L"elsewhere" + mox::sys::kPathSeparator + mox::sys::t_FolderLock::kFileName));
}

#ifndef _WIN32
TEST_F(WorkspaceLock, AWorkspaceOfAKilledProcessIsRemovedAndTheTaskGoesOn) {
  ke_test::MakeFolder(temp / kWorkspace);
  ke_test::WriteFile(InWorkspace(L"v.mp4"), "left over");
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    mox::sys::t_FolderLock lock;
    const char state = lock.Take(temp / (kWorkspace + mox::sys::kPathSeparator)) == t_Outcome::Taken ? 'y' : 'n';
    if (write(ready[1], &state, 1) != 1) _exit(1);
    pause();
    _exit(0);
  }
  close(ready[1]);
  char state = 0;
  ASSERT_EQ(read(ready[0], &state, 1), 1);
  close(ready[0]);
  ASSERT_EQ(state, 'y');

  t_HoldingRun run(L"new");
  run.release = true;
  run.run.engine.EnqueueSource(temp / L"a.avi");
  run.run.Run(3);
  EXPECT_EQ(StageText(run.run.Task()), Waiting());  // held by a live process
  EXPECT_EQ(ke_test::ReadFile(InWorkspace(L"v.mp4")), "left over");

  kill(child, SIGKILL);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  run.run.Run();
  EXPECT_TRUE(run.marked);
  EXPECT_EQ(run.run.Task().state, t_TaskState::Done);
  EXPECT_FALSE(mox::sys::PathExists(temp / kWorkspace));
}
#endif

TEST(FolderLock, OneHolderAtATime) {
  t_TempFolder temp;
  mox::sys::t_FolderLock first, second;
  EXPECT_EQ(first.Take(temp.Path()), t_Outcome::Taken);
  EXPECT_TRUE(first.Held());
  EXPECT_EQ(second.Take(temp.Path()), t_Outcome::Busy);
  EXPECT_FALSE(second.Held());
  mox::sys::t_FolderLock moved = std::move(first);
  EXPECT_FALSE(first.Held());
  EXPECT_EQ(second.Take(temp.Path()), t_Outcome::Busy);
  moved.Release();
  EXPECT_EQ(second.Take(temp.Path()), t_Outcome::Taken);
}

TEST(FolderLock, NoFolderNoLockAndRemovalLetsGo) {
  t_TempFolder temp;
  mox::sys::t_FolderLock lock;
  const std::wstring folder = temp / (L"ws" + std::wstring(1, mox::sys::kPathSeparator));
  EXPECT_EQ(lock.Take(folder), t_Outcome::Failed);
  EXPECT_NE(lock.Error(), 0u);
  ke_test::MakeFolder(temp / L"ws");
  ke_test::WriteFile(folder + L"file", "x");
  ASSERT_EQ(lock.Take(folder), t_Outcome::Taken);
  EXPECT_EQ(lock.RemoveFolderAndRelease(folder, false), 0u);
  EXPECT_FALSE(lock.Held());
  EXPECT_FALSE(mox::sys::PathExists(temp / L"ws"));
}

}  // namespace
