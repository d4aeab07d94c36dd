// Finish replaces the result only with a complete MP4 file: a multiplexer
// that reports success over a file without its movie box (a full disk) ends
// the task as an error, and an earlier result survives.
#include <gtest/gtest.h>

#include <string>

#include "pipeline/engine.h"
#include "sys/paths.h"
#include "sys/text.h"
#include "tests/pipeline/workspace_support.h"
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
const std::string kMoov = Box("moov", Box("mvhd", std::string(100, '\0')));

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
