// SPDX-License-Identifier: GPL-2.0-or-later
// Tasks never share a workspace: a task that finds the workspace beside its
// source held by a live task (of its own run or another) works in one of its
// own beside it and leaves the other alone; one left by a run that has ended
// is removed and the task goes on.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "texts/texts.h"
#include "pipeline/engine.h"
#include "queue/task_texts.h"
#include "sys/folder_lock.h"
#include "sys/paths.h"
#include "sys/text.h"
#include "tests/pipeline/workspace_support.h"
#include "tests/support/temp_folder.h"

#ifndef _WIN32
#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

using ke_test::t_TempFolder;
using t_Outcome = mox::sys::t_FolderLock::t_Outcome;

const std::wstring kWorkspace = L"TEMP Kivra Encoder";
const std::wstring kMark = t_Pipeline::kWorkspaceMark;

// The file a holding run writes: named like a temporary of a stage's output,
// so that the workspace still holds only names the program puts there.
std::wstring Marker(const std::wstring& name) { return L"out.mp4." + name; }

// A run that writes a marker into its workspace and holds on to it until
// `release` is set.
struct t_HoldingRun {
  explicit t_HoldingRun(const std::wstring& marker)
      : run([this, marker](t_Pipeline& p) {
          if (!marked) {
            ke_test::WriteFile(p.workspace + Marker(marker), "mine");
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
  std::wstring InWorkspace(const std::wstring& name, const std::wstring& workspace = kWorkspace) const {
    return temp / (workspace + mox::sys::kPathSeparator + name);
  }
  t_TempFolder temp;
};

TEST_F(WorkspaceLock, TwoRunsOnOneFolderWorkAtOnceEachInAWorkspaceOfItsOwn) {
  t_HoldingRun first(L"first");
  t_HoldingRun second(L"second");
  first.run.engine.EnqueueSource(temp / L"a.avi");
  second.run.engine.EnqueueSource(temp / L"b.avi");
  first.run.Run(3);
  ASSERT_TRUE(first.marked) << mox::sys::ToUtf8(ErrorText(first.run.Task()));
  second.run.Run(3);
  ASSERT_TRUE(second.marked) << mox::sys::ToUtf8(ErrorText(second.run.Task()));

  const std::wstring kSecond = kWorkspace + L" 2";
  EXPECT_EQ(ke_test::ReadFile(InWorkspace(Marker(L"first"))), "mine");
  EXPECT_EQ(ke_test::ReadFile(InWorkspace(Marker(L"second"), kSecond)), "mine");
  EXPECT_FALSE(mox::sys::PathExists(InWorkspace(Marker(L"second"))));
  EXPECT_TRUE(mox::sys::PathExists(InWorkspace(L"x264.exe", kSecond)));

  second.release = true;
  second.run.Run();
  EXPECT_EQ(second.run.Task().state, t_TaskState::Done);
  EXPECT_FALSE(mox::sys::PathExists(temp / kSecond));
  EXPECT_EQ(ke_test::ReadFile(InWorkspace(Marker(L"first"))), "mine");  // a live task's, left alone
  first.release = true;
  first.run.Run();
  EXPECT_EQ(first.run.Task().state, t_TaskState::Done);
  EXPECT_FALSE(mox::sys::PathExists(temp / kWorkspace));
}

TEST_F(WorkspaceLock, TasksOfOneRunWithSeveralJobsWorkAtOnceInWorkspacesOfTheirOwn) {
  std::vector<std::wstring> workspaces;
  bool release = false;
  t_EngineOptions options;
  options.jobs = 3;
  ke_test::t_WorkspaceEngine run(
      [&](t_Pipeline& p) {
        if (std::find(workspaces.begin(), workspaces.end(), p.workspace) == workspaces.end())
          workspaces.push_back(p.workspace);
        if (release) p.Complete();
      },
      options);
  run.engine.EnqueueSource(temp / L"a.avi");
  run.engine.EnqueueSource(temp / L"b.avi");
  run.engine.EnqueueSource(temp / L"a.avi");
  run.engine.EnqueueSource(temp / L"b.avi");
  run.Run(4);
  EXPECT_EQ(run.engine.RunningSerials().size(), 3u);
  const std::wstring sep(1, mox::sys::kPathSeparator);
  EXPECT_EQ(workspaces, (std::vector<std::wstring>{temp / (kWorkspace + sep), temp / (kWorkspace + L" 2" + sep),
                                                   temp / (kWorkspace + L" 3" + sep)}));
  EXPECT_EQ(run.engine.Tasks()[3].state, t_TaskState::Pending);  // waits for a free slot
  release = true;
  run.Run();
  for (const t_Task& task : run.engine.Tasks()) EXPECT_EQ(task.state, t_TaskState::Done);
  for (const wchar_t* name : {L"", L" 2", L" 3"}) EXPECT_FALSE(mox::sys::PathExists(temp / (kWorkspace + name)));
}

TEST_F(WorkspaceLock, RemovingARunningTaskLeavesTheOtherRunsWorkspaceAlone) {
  t_HoldingRun first(L"first");
  t_HoldingRun second(L"second");
  first.run.engine.EnqueueSource(temp / L"a.avi");
  second.run.engine.EnqueueSource(temp / L"b.avi");
  first.run.Run(3);
  second.run.Run(3);
  ASSERT_TRUE(second.marked);
  second.run.engine.Remove({second.run.Task().serial});
  second.run.engine.StopRunning();
  EXPECT_FALSE(mox::sys::PathExists(temp / (kWorkspace + L" 2")));
  EXPECT_EQ(ke_test::ReadFile(InWorkspace(Marker(L"first"))), "mine");
  first.release = true;
  first.run.Run();
  EXPECT_EQ(first.run.Task().state, t_TaskState::Done);
}

TEST_F(WorkspaceLock, WorkspacesLeftByEndedRunsGoAndThoseOfLiveOnesStay) {
  // Beside the source: what killed runs left under numbered names, one held
  // by a live holder, and names that only look like a workspace's.
  const std::wstring held = kWorkspace + L" 3";
  const std::wstring left[] = {kWorkspace + L" 2", kWorkspace + L" 7", kWorkspace + L" 999"};
  const std::wstring others[] = {kWorkspace + L" 07", kWorkspace + L" x", kWorkspace + L" 1000",
                                 kWorkspace + L"2"};
  for (const std::wstring& name : left) {
    ke_test::MakeFolder(temp / name);
    ke_test::WriteFile(InWorkspace(L"v.mp4", name), "left over");
    ke_test::WriteFile(InWorkspace(kMark, name), "");
  }
  for (const std::wstring& name : others) {
    ke_test::MakeFolder(temp / name);
    ke_test::WriteFile(InWorkspace(L"keep", name), "keep");
  }
  ke_test::MakeFolder(temp / held);
  mox::sys::t_FolderLock live;
  ASSERT_EQ(live.Take(temp / (held + mox::sys::kPathSeparator)), t_Outcome::Taken);
  ke_test::WriteFile(temp / (kWorkspace + L" 5"), "a file, not a workspace");

  t_HoldingRun run(L"new");
  run.run.engine.EnqueueSource(temp / L"a.avi");
  run.run.Run(3);
  ASSERT_TRUE(run.marked) << mox::sys::ToUtf8(ErrorText(run.run.Task()));
  EXPECT_EQ(ke_test::ReadFile(InWorkspace(Marker(L"new"))), "mine");
  for (const std::wstring& name : left) EXPECT_FALSE(mox::sys::PathExists(temp / name)) << mox::sys::ToUtf8(name);
  for (const std::wstring& name : others) EXPECT_EQ(ke_test::ReadFile(InWorkspace(L"keep", name)), "keep");
  EXPECT_TRUE(mox::sys::PathExists(temp / held));
  EXPECT_EQ(ke_test::ReadFile(temp / (kWorkspace + L" 5")), "a file, not a workspace");
  run.release = true;
  run.run.Run();
  EXPECT_EQ(run.run.Task().state, t_TaskState::Done);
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
    ke_test::WriteFile(InWorkspace(kMark), "");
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

TEST_F(WorkspaceLock, ALinkInTheWorkspacesPlaceAndItsTargetAreLeftAlone) {
  ke_test::MakeFolder(temp / L"elsewhere");
  ke_test::WriteFile(temp / L"elsewhere" + mox::sys::kPathSeparator + L"keep", "keep");
  if (!ke_test::MakeFolderLink(temp / kWorkspace, temp / L"elsewhere")) GTEST_SKIP() << "no folder links here";
  t_HoldingRun run(L"new");
  run.release = true;
  run.run.engine.EnqueueSource(temp / L"a.avi");
  run.run.Run();
  EXPECT_TRUE(run.marked) << mox::sys::ToUtf8(ErrorText(run.run.Task()));
  EXPECT_EQ(run.run.Task().state, t_TaskState::Done);
#ifndef _WIN32
  // (Wine does not show a link made by CreateSymbolicLinkW as existing.)
  EXPECT_TRUE(mox::sys::PathExists(temp / kWorkspace));
#endif
  EXPECT_FALSE(mox::sys::PathExists(temp / (kWorkspace + L" 2")));
  EXPECT_EQ(ke_test::ReadFile(temp / L"elsewhere" + mox::sys::kPathSeparator + L"keep"), "keep");
  EXPECT_FALSE(mox::sys::PathExists(temp / L"elsewhere" + mox::sys::kPathSeparator + mox::sys::t_FolderLock::kFileName));
}

// Only a folder the program can tell for its own (its mark, or nothing but
// its lock, and nothing it did not put there) is removed; any other of a
// workspace's name is left whole, and the task works under the next name and
// notes the one it passed over.
TEST_F(WorkspaceLock, OnlyFoldersThatAreTheProgramsOwnAreRemoved) {
  struct t_Case {
    const char* name;
    std::vector<std::wstring> files;  // in the folder left at the workspace's name
    bool subfolder;                   // and a folder inside it
    bool removed;
  } cases[] = {
      {"a user's folder of clips", {L"holiday.avi", L"notes.txt"}, false, false},
      {"a user's folder with a mark", {kMark, L"holiday.avi"}, false, false},
      {"the program's names without its mark", {L"v.mp4", L"x264.exe"}, false, false},
      {"marked, with a folder inside", {kMark, L"v.mp4"}, true, false},
      {"left by an ended run", {kMark, L"v.mp4", L"src.avi.stats.mbtree", L"out.mp4.ke-a1b2c3.mp4"}, false, true},
      {"killed before its mark", {mox::sys::t_FolderLock::kFileName}, false, true},
      {"empty", {}, false, true},
  };
  for (const t_Case& c : cases) {
    SCOPED_TRACE(c.name);
    t_TempFolder folder;
    ke_test::WriteFile(folder / L"a.avi", "a");
    const std::wstring left = folder / kWorkspace + mox::sys::kPathSeparator;
    ke_test::MakeFolder(left);
    for (const std::wstring& name : c.files) ke_test::WriteFile(left + name, "kept");
    if (c.subfolder) ke_test::MakeFolder(left + L"mine");
    std::wstring workspace;
    ke_test::t_WorkspaceEngine run([&workspace](t_Pipeline& p) {
      workspace = p.workspace;
      p.Complete();
    });
    run.engine.EnqueueSource(folder / L"a.avi");
    run.Run();
    const t_Task& task = run.Task();
    ASSERT_EQ(task.state, t_TaskState::Done) << mox::sys::ToUtf8(ErrorText(task));
    const std::wstring second = folder / (kWorkspace + L" 2") + mox::sys::kPathSeparator;
    EXPECT_EQ(workspace, c.removed ? left : second);
    EXPECT_FALSE(mox::sys::PathExists(second));
    if (c.removed) {
      EXPECT_FALSE(mox::sys::PathExists(left));
      EXPECT_TRUE(task.workspace_note.empty()) << mox::sys::ToUtf8(task.workspace_note);
    } else {
      for (const std::wstring& name : c.files) EXPECT_EQ(ke_test::ReadFile(left + name), "kept");
      EXPECT_EQ(mox::sys::PathExists(left + L"mine"), c.subfolder);
      // Nothing was added to it either: no lock file, no mark.
      if (std::find(c.files.begin(), c.files.end(), kMark) == c.files.end()) {
        EXPECT_FALSE(mox::sys::PathExists(left + kMark));
      }
      EXPECT_FALSE(mox::sys::PathExists(left + mox::sys::t_FolderLock::kFileName));
      EXPECT_EQ(task.workspace_note.rfind(left, 0), 0u) << mox::sys::ToUtf8(task.workspace_note);
      EXPECT_NE(TaskNotes(task).at(0).find(L"working folder passed over: " + left), std::wstring::npos);
    }
  }
}

#ifndef _WIN32
// A shared scratch folder (mode 1777): another user's workspace, live or left
// by a killed run, can be neither locked nor removed by this user. The task
// passes over it and works under the next name.
TEST(SharedFolder, AnotherUsersWorkspaceIsPassedOver) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as a second user";
  t_TempFolder temp;
  ASSERT_EQ(chmod(mox::sys::ToSystemName(temp.Path()).c_str(), 01777), 0);
  ke_test::WriteFile(temp / L"a.avi", "a");
  const std::wstring theirs = temp / kWorkspace + mox::sys::kPathSeparator;
  // The other user's (root's here) workspace, as a run left it: the mark, a
  // lock file no process holds, its files.
  ke_test::MakeFolder(theirs);
  ke_test::WriteFile(theirs + kMark, "");
  ke_test::WriteFile(theirs + mox::sys::t_FolderLock::kFileName, "");
  ke_test::WriteFile(theirs + L"v.mp4", "theirs");
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // This user: nobody.
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(10);
    std::wstring workspace;
    ke_test::t_WorkspaceEngine run([&workspace](t_Pipeline& p) {
      workspace = p.workspace;
      p.Complete();
    });
    run.engine.EnqueueSource(temp / L"a.avi");
    run.Run();
    const t_Task& task = run.Task();
    if (task.state != t_TaskState::Done) _exit(11);
    if (workspace != temp / (kWorkspace + L" 2") + mox::sys::kPathSeparator) _exit(12);
    if (task.workspace_note != theirs + L" (Permission denied)") _exit(13);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "10: no second user, 11: the task failed, 12: the wrong workspace, "
                                       "13: no note or the wrong one";
  EXPECT_EQ(ke_test::ReadFile(theirs + L"v.mp4"), "theirs");
  EXPECT_FALSE(mox::sys::PathExists(temp / (kWorkspace + L" 2")));
}

TEST_F(WorkspaceLock, AWorkspaceOfAKilledProcessIsRemovedAndTheTaskGoesOn) {
  ke_test::MakeFolder(temp / kWorkspace);
  ke_test::WriteFile(InWorkspace(L"v.mp4"), "left over");
  ke_test::WriteFile(InWorkspace(kMark), "");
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

  // While its holder lives, a task works beside it and leaves it alone.
  t_HoldingRun beside(L"beside");
  beside.release = true;
  beside.run.engine.EnqueueSource(temp / L"a.avi");
  beside.run.Run();
  EXPECT_TRUE(beside.marked);
  EXPECT_EQ(beside.run.Task().state, t_TaskState::Done);
  EXPECT_EQ(ke_test::ReadFile(InWorkspace(L"v.mp4")), "left over");

  kill(child, SIGKILL);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  t_HoldingRun run(L"new");
  run.release = true;
  run.run.engine.EnqueueSource(temp / L"a.avi");
  run.run.Run();
  EXPECT_TRUE(run.marked);
  EXPECT_EQ(run.run.Task().state, t_TaskState::Done);
  EXPECT_FALSE(mox::sys::PathExists(temp / kWorkspace));
  EXPECT_FALSE(mox::sys::PathExists(temp / (kWorkspace + L" 2")));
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
  EXPECT_NE(lock.Error().Code(), 0u);
  ke_test::MakeFolder(temp / L"ws");
  ke_test::WriteFile(folder + L"file", "x");
  ASSERT_EQ(lock.Take(folder), t_Outcome::Taken);
  EXPECT_EQ(lock.RemoveFolderAndRelease(folder, false).Code(), 0u);
  EXPECT_FALSE(lock.Held());
  EXPECT_FALSE(mox::sys::PathExists(temp / L"ws"));
}

}  // namespace
