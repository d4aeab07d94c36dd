// SPDX-License-Identifier: GPL-2.0-or-later
// Finish replaces the result only with a complete MP4 file: a multiplexer
// that reports success over a file without its movie box (a full disk) ends
// the task as an error, and an earlier result survives.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "intake/sources.h"
#include "pipeline/engine.h"
#include "sys/module.h"
#include "sys/paths.h"
#include "sys/text.h"
#include "tests/pipeline/workspace_support.h"
#include "tests/support/small_disk.h"
#include "tests/support/temp_folder.h"

namespace {

using ke_test::t_TempFolder;

std::string Be32(uint32_t v) {
  return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}
std::string Box(const char* type, const std::string& body) {
  return Be32(static_cast<uint32_t>(8 + body.size())) + type + body;
}

const std::string kFtyp = Box("ftyp", std::string("isom\0\0\2\0isomiso2", 16));
const std::string kMdat = Box("mdat", std::string(4096, 'v'));
const std::string kMoov = ke_test::VideoMoov(25);

struct t_FinishCase {
  const char* name;
  std::string final_bytes;  // what the stand-in multiplexer leaves
  t_TaskState state;
  const wchar_t* error_text;  // for an error
};

TEST(Finish, OnlyACompleteMp4ReplacesTheResult) {
  const t_FinishCase cases[] = {
      {"complete", kFtyp + kMdat + kMoov, t_TaskState::Done, nullptr},
      {"no movie box", kFtyp + kMdat, t_TaskState::Error, L"result file is incomplete"},
      {"movie box cut short", kFtyp + kMdat + kMoov.substr(0, 40), t_TaskState::Error, L"result file is incomplete"},
      {"empty", "", t_TaskState::Error, L"result file is incomplete"},
  };
  for (const t_FinishCase& c : cases) {
    SCOPED_TRACE(c.name);
    t_TempFolder temp;
    ke_test::WriteFile(temp / L"clip.avi", "source bytes");
    ke_test::WriteFile(temp / L"clip_plain.mp4", "the earlier result");
    // The multiplexer "succeeds" and leaves these bytes as the final file.
    ke_test::t_WorkspaceEngine run([&c](t_Pipeline& p) {
      ke_test::WriteFile(p.final_file, c.final_bytes);
      p.SetNextStage(&t_Pipeline::Finish);
    });
    run.engine.EnqueueSource(temp / L"clip.avi");
    run.Run();
    const t_Task& task = run.Task();
    ASSERT_EQ(task.state, c.state) << mox::sys::ToUtf8(ErrorText(task));
    if (c.state == t_TaskState::Done) {
      EXPECT_EQ(ke_test::ReadFile(temp / L"clip_plain.mp4"), c.final_bytes);
    } else {
      EXPECT_EQ(ErrorText(task), c.error_text);
      EXPECT_EQ(ke_test::ReadFile(temp / L"clip_plain.mp4"), "the earlier result");
      EXPECT_TRUE(task.result_path.empty());
    }
    EXPECT_FALSE(mox::sys::PathExists(temp / L"clip_plain.mp4.part"));
    EXPECT_FALSE(mox::sys::PathExists(temp / L"TEMP Kivra Encoder"));
    EXPECT_EQ(ke_test::ReadFile(temp / L"clip.avi"), "source bytes");
  }
}

// A folder made at the result's name while the task ran: the rename fails,
// and the task says what stands there rather than that a link failed.
TEST(Finish, AFolderMadeAtTheResultsNameIsNamed) {
  for (const bool elsewhere : {false, true}) {
    SCOPED_TRACE(elsewhere ? "workspace elsewhere" : "workspace beside the clip");
    t_TempFolder temp;
    t_TempFolder root;
    ke_test::WriteFile(temp / L"clip.avi", "source bytes");
    t_EngineOptions options;
    if (elsewhere) options.workspace_root = root.Path();
    ke_test::t_WorkspaceEngine run(
        [&temp](t_Pipeline& p) {
          ke_test::WriteFile(p.final_file, kFtyp + kMdat + kMoov);
          ke_test::MakeFolder(temp / L"clip_plain.mp4");
          ke_test::WriteFile(temp / L"clip_plain.mp4" + mox::sys::kPathSeparator + L"inside", "kept");
          p.SetNextStage(&t_Pipeline::Finish);
        },
        options);
    run.engine.EnqueueSource(temp / L"clip.avi");
    run.Run();
    const t_Task& task = run.Task();
    ASSERT_EQ(task.state, t_TaskState::Error);
    EXPECT_EQ(ErrorText(task), L"a folder has the result's name");
    EXPECT_EQ(task.error_path, temp / L"clip_plain.mp4");
    EXPECT_EQ(ke_test::ReadFile(temp / L"clip_plain.mp4" + mox::sys::kPathSeparator + L"inside"), "kept");
  }
}

TEST(Finish, AMissingFinalFileIsIncompleteAndNoResultAppears) {
  t_TempFolder temp;
  ke_test::WriteFile(temp / L"clip.avi", "source bytes");
  ke_test::t_WorkspaceEngine run([](t_Pipeline& p) { p.SetNextStage(&t_Pipeline::Finish); });
  run.engine.EnqueueSource(temp / L"clip.avi");
  run.Run();
  EXPECT_EQ(run.Task().state, t_TaskState::Error);
  EXPECT_EQ(ErrorText(run.Task()), L"result file is incomplete");
  EXPECT_FALSE(mox::sys::PathExists(temp / L"clip_plain.mp4"));
}

}  // namespace

namespace {

// The names in `folder`, sorted.
std::vector<std::wstring> Names(const std::wstring& folder) {
  std::vector<t_FolderEntry> entries;
  EXPECT_TRUE(ListFolder(folder, entries));
  std::vector<std::wstring> names;
  for (const t_FolderEntry& entry : entries) names.push_back(entry.name);
  std::sort(names.begin(), names.end());
  return names;
}

t_EngineOptions InRoot(const std::wstring& root) {
  t_EngineOptions options;
  options.workspace_root = root;
  return options;
}

}  // namespace

// With the workspaces on another file system the finished file comes into
// the source's folder as a copy under a name of its own, checked there and
// renamed over the result; nothing else is left beside the source or in the
// root.
TEST(FinishElsewhere, TheResultIsCopiedCheckedAndRenamedIntoPlace) {
  const t_FinishCase cases[] = {
      {"complete", kFtyp + kMdat + kMoov, t_TaskState::Done, nullptr},
      {"no movie box", kFtyp + kMdat, t_TaskState::Error, L"result file is incomplete"},
  };
  for (const t_FinishCase& c : cases) {
    SCOPED_TRACE(c.name);
    t_TempFolder temp;
    t_TempFolder root;
    ke_test::WriteFile(temp / L"clip.avi", "source bytes");
    ke_test::WriteFile(temp / L"clip_plain.mp4", "the earlier result");
    std::wstring workspace;
    ke_test::t_WorkspaceEngine run(
        [&](t_Pipeline& p) {
          workspace = p.workspace;
          ke_test::WriteFile(p.final_file, c.final_bytes);
          p.SetNextStage(&t_Pipeline::Finish);
        },
        InRoot(root.Path()));
    run.engine.EnqueueSource(temp / L"clip.avi");
    run.Run();
    const t_Task& task = run.Task();
    ASSERT_EQ(task.state, c.state) << mox::sys::ToUtf8(ErrorText(task));
    EXPECT_EQ(workspace, root / L"TEMP Kivra Encoder" + mox::sys::kPathSeparator);
    if (c.state == t_TaskState::Done) {
      EXPECT_EQ(ke_test::ReadFile(temp / L"clip_plain.mp4"), c.final_bytes);
      EXPECT_EQ(task.result_path, temp / L"clip_plain.mp4");
    } else {
      EXPECT_EQ(ErrorText(task), c.error_text);
      EXPECT_EQ(ke_test::ReadFile(temp / L"clip_plain.mp4"), "the earlier result");
    }
    EXPECT_EQ(Names(temp.Path()), (std::vector<std::wstring>{L"clip.avi", L"clip_plain.mp4"}));
    EXPECT_TRUE(Names(root.Path()).empty());
  }
}

#ifndef _WIN32
// A full disk beside the source: the copy fails, says so with the system's
// error, and the earlier result stays whole.
TEST(FinishElsewhere, ACopyThatDoesNotFitLeavesTheEarlierResult) {
  ke_test::t_SmallDisk disk(256);
  if (disk.Path().empty()) GTEST_SKIP() << disk.Why();
  t_TempFolder root;
  ke_test::WriteFile(disk.Path() + L"clip.avi", "source bytes");
  ke_test::WriteFile(disk.Path() + L"clip_plain.mp4", "the earlier result");
  const std::string big = kFtyp + Box("mdat", std::string(400 * 1024, 'v')) + kMoov;
  ke_test::t_WorkspaceEngine run(
      [&big](t_Pipeline& p) {
        ke_test::WriteFile(p.final_file, big);
        p.SetNextStage(&t_Pipeline::Finish);
      },
      InRoot(root.Path()));
  run.engine.EnqueueSource(disk.Path() + L"clip.avi");
  run.Run();
  const t_Task& task = run.Task();
  ASSERT_EQ(task.state, t_TaskState::Error);
  EXPECT_EQ(ErrorText(task), L"failed to copy result ( 28 )");  // ENOSPC
  EXPECT_EQ(ke_test::ReadFile(disk.Path() + L"clip_plain.mp4"), "the earlier result");
  EXPECT_EQ(Names(disk.Path()), (std::vector<std::wstring>{L"clip.avi", L"clip_plain.mp4"}));
  EXPECT_TRUE(Names(root.Path()).empty());
}
#endif

// --skip-done: a complete result newer than its source stands; anything else
// is made anew.
TEST(SkipDone, OnlyAFinishedResultNewerThanItsSourceIsPassedOver) {
  const std::string complete = kFtyp + kMdat + kMoov;
  struct t_Case {
    const char* name;
    std::string result;  // empty: none
    int result_age;      // seconds since it was written
    int source_age;      // negative: dated ahead of the clock
    bool skipped;
  } cases[] = {
      {"complete and newer", complete, 60, 120, true},
      {"complete and older", complete, 120, 60, false},
      {"incomplete", kFtyp + kMdat, 60, 120, false},
      {"none", "", 60, 120, false},
      {"a file type and an empty movie box", kFtyp + Box("moov", ""), 60, 120, false},
      {"no video samples", kFtyp + kMdat + ke_test::VideoMoov(0), 60, 120, false},
      {"media data zeroed", kFtyp + Box("mdat", std::string(4096, '\0')) + kMoov, 60, 120, false},
#ifndef _WIN32
      // Told by the time the system saw the source change; Windows keeps its
      // creation time for that, which Wine gives as the last-write time.
      {"the source dated ahead, the result written after it was", complete, 0, -3600, true},
#endif
  };
  const std::string made_anew = complete + Box("free", "new");
  for (const t_Case& c : cases) {
    SCOPED_TRACE(c.name);
    t_TempFolder temp;
    const std::wstring result = temp / L"clip_plain.mp4";
    const std::wstring source = temp / L"clip.avi";
    ke_test::WriteFile(source, "source bytes");
    ASSERT_TRUE(ke_test::SetFileAge(source, c.source_age));
    if (!c.result.empty()) {
      ke_test::WriteFile(result, c.result);
      ASSERT_TRUE(ke_test::SetFileAge(result, c.result_age));
    }
    bool encoded = false;
    t_EngineOptions options;
    options.skip_done = true;
    ke_test::t_WorkspaceEngine run(
        [&](t_Pipeline& p) {
          encoded = true;
          ke_test::WriteFile(p.final_file, made_anew);
          p.SetNextStage(&t_Pipeline::Finish);
        },
        options);
    run.engine.EnqueueSource(temp / L"clip.avi");
    run.Run();
    const t_Task& task = run.Task();
    ASSERT_EQ(task.state, t_TaskState::Done) << mox::sys::ToUtf8(ErrorText(task));
    EXPECT_EQ(encoded, !c.skipped);
    EXPECT_EQ(task.stage == t_TaskStage::AlreadyDone, c.skipped);
    EXPECT_EQ(task.result_path, result);
    EXPECT_EQ(ke_test::ReadFile(result), c.skipped ? c.result : made_anew);
  }
}

// The hidden copies runs left beside the results: those no live run writes
// (this machine's of a process that is gone, another machine's untouched for
// a day) go when a task copies into the folder; a live run's, a fresh one of
// another machine and files that only look alike stay.
TEST(FinishElsewhere, CopiesLeftByEndedRunsGoAndLiveOnesStay) {
  const std::wstring here = mox::sys::HostName();
  const std::wstring gone = std::to_wstring(2147483000u);  // above every process number
  const std::wstring mine = std::to_wstring(mox::sys::ProcessId());
  struct t_Case {
    std::wstring name;
    int age;  // seconds since it was written
    bool removed;
  } cases[] = {
      {L".a_plain.mp4.ke-" + here + L"-" + gone + L"-7-1.partial", 0, true},
      {L".b-c_plain.mp4.ke-" + here + L"-" + mine + L"-7-1.partial", 3 * 24 * 3600, false},
      {L".a_plain.mp4.ke-other-node-01-" + mine + L"-7-1.partial", 60, false},
      {L".a_plain.mp4.ke-other-node-01-" + gone + L"-7-2.partial", 2 * 24 * 3600, true},
      {L".a_plain.mp4.3-1.partial", 2 * 24 * 3600, false},
      {L".a_plain.mp4.ke-" + here + L"-x-7-1.partial", 2 * 24 * 3600, false},
      {L"a_plain.mp4.ke-" + here + L"-" + gone + L"-7-1.partial", 2 * 24 * 3600, false},
  };
  t_TempFolder temp;
  t_TempFolder root;
  ke_test::WriteFile(temp / L"clip.avi", "source bytes");
  for (const t_Case& c : cases) {
    ke_test::WriteFile(temp / c.name, "left");
    ASSERT_TRUE(ke_test::SetFileAge(temp / c.name, c.age));
  }
  const std::string complete = kFtyp + kMdat + kMoov;
  ke_test::t_WorkspaceEngine run(
      [&complete](t_Pipeline& p) {
        ke_test::WriteFile(p.final_file, complete);
        p.SetNextStage(&t_Pipeline::Finish);
      },
      InRoot(root.Path()));
  run.engine.EnqueueSource(temp / L"clip.avi");
  run.Run();
  ASSERT_EQ(run.Task().state, t_TaskState::Done) << mox::sys::ToUtf8(ErrorText(run.Task()));
  EXPECT_EQ(ke_test::ReadFile(temp / L"clip_plain.mp4"), complete);
  for (const t_Case& c : cases) EXPECT_EQ(mox::sys::PathExists(temp / c.name), !c.removed) << mox::sys::ToUtf8(c.name);
}
