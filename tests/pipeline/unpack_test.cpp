// SPDX-License-Identifier: GPL-2.0-or-later
// The tools a task unpacks into its workspace: every name of the tool table
// is there, and a program the table names twice (the tool set under several
// names) is one file with several names rather than several copies.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pipeline/tools.h"
#include "sys/text.h"
#include "tests/pipeline/workspace_support.h"
#include "tests/support/temp_folder.h"

namespace {

struct t_Unpacked {
  std::wstring name;
  std::string bytes;
  uint64_t identity = 0;
};

// Runs one task up to its first stage and reads what its workspace holds
// under the tool table's names.
std::vector<t_Unpacked> UnpackedTools(const ke_test::t_TempFolder& temp, const std::wstring& clip) {
  std::vector<t_Unpacked> tools;
  ke_test::t_WorkspaceEngine run([&tools](t_Pipeline& p) {
    if (tools.empty()) {
      for (const wchar_t* name : kToolNames) {
        const std::wstring path = p.workspace + name;
        tools.push_back({name, ke_test::ReadFile(path), ke_test::FileIdentity(path)});
      }
    }
    p.Complete();
  });
  run.engine.EnqueueSource(temp / clip);
  run.Run();
  EXPECT_EQ(run.Task().state, t_TaskState::Done) << mox::sys::ToUtf8(ErrorText(run.Task()));
  return tools;
}

TEST(UnpackTools, EveryToolIsThereAndTheSameProgramIsOneFile) {
  ke_test::t_TempFolder temp;
  ke_test::WriteFile(temp / L"a.avi", "a");
  const std::vector<t_Unpacked> tools = UnpackedTools(temp, L"a.avi");
  ASSERT_EQ(tools.size(), kToolCount);
  int shared = 0;
  for (size_t i = 0; i < tools.size(); ++i) {
    EXPECT_FALSE(tools[i].bytes.empty()) << mox::sys::ToUtf8(tools[i].name);
    for (size_t j = i + 1; j < tools.size(); ++j) {
      SCOPED_TRACE(mox::sys::ToUtf8(tools[i].name + L" and " + tools[j].name));
      const bool same_bytes = tools[i].bytes == tools[j].bytes;
      EXPECT_EQ(tools[i].identity == tools[j].identity, same_bytes);
      shared += same_bytes ? 1 : 0;
    }
  }
  // Both tool sets carry the encoder under two names at least (x264.exe and
  // x264_10.exe): otherwise there is nothing here to share.
  EXPECT_GE(shared, 1);
}

}  // namespace
