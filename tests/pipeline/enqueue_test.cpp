// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "intake/sources.h"
#include "pipeline/engine.h"
#include "sys/paths.h"
#include "tests/support/preset_maker.h"
#include "tests/support/temp_folder.h"

namespace {

using ke_test::t_TempFolder;
// Checks the road from paths handed over to tasks in the queue: the tests on a name's ending, the
// folder search of ExpandPaths, and EnqueuePaths, which makes the tasks of each source. The queue
// is only filled, never run. The searches work on real files in a temporary folder, and where
// several sources are expected both sides are compared sorted, so no order of the search is
// promised.
const std::wstring kSep(1, mox::sys::kPathSeparator);

// The preset that is off stands between two ticked ones, so it has to be passed over without
// ending the walk. Each source therefore gives two tasks, not three.
std::vector<t_Preset> PreviewAndStandart() {
  using ke_test::MakePreset;
  return {MakePreset(L"preview").Video(L" --a"), MakePreset(L"off").Suffix(L"_preview").Video(L" --a").Off(),
          MakePreset(L"standart").Video(L" --a")};
}

TEST(ExtensionTests, OnlyThreeLetterAviOrAvsInAnyCase) {
  // Only the very end of the name counts: ".avi" with nothing before the dot passes, while a
  // trailing blank or a longer ending such as ".avix" fails.
  struct t_Case {
    const wchar_t* name;
    bool avi;
    bool avs;
  } cases[] = {
      {L"clip.avi", true, false}, {L"CLIP.AvI", true, false}, {L"b.AVS", false, true},
      {L"clip.avi.txt", false, false}, {L"clip.avi ", false, false}, {L"clip", false, false},
      {L"clip.av", false, false}, {L"clip.avix", false, false}, {L".avi", true, false},
      {L"clip.\u0430vi", false, false},  // a Cyrillic letter that looks like "a"
  };
  for (const t_Case& c : cases) {
    EXPECT_EQ(IsAviName(c.name), c.avi) << c.name;
    EXPECT_EQ(IsAvsName(c.name), c.avs) << c.name;
  }
}

TEST(EnqueuePaths, TasksAreGroupedBySourceInPresetOrder) {
  t_Engine engine(PreviewAndStandart());
  // Neither file has to exist, since a missing path is taken by its name.
  const std::wstring a = L"D:" + kSep + L"a.avi";
  const std::wstring b = L"D:" + kSep + L"b.avs";
  // Three paths times two ticked presets make 6.
  EXPECT_EQ(engine.EnqueuePaths({a, b, a}), 6u);  // the same file twice doubles its tasks
  std::vector<std::wstring> got;
  for (const t_Task& task : engine.Tasks()) got.push_back(task.output_name);
  EXPECT_EQ(got, (std::vector<std::wstring>{L"a_preview", L"a_standart", L"b_preview", L"b_standart",
                                            L"a_preview", L"a_standart"}));
  // Index 2 is the first task of b.avs, after the two of a.avi.
  EXPECT_EQ(engine.Tasks()[2].source_kind, t_SourceKind::AviSynthScript);
}

TEST(EnqueuePaths, FoldersAreSearchedThroughAndOtherFilesIgnored) {
  t_TempFolder temp;
  const std::wstring folder = temp / L"clips";
  ke_test::MakeFolder(folder + kSep + L"sub" + kSep + L"deeper");
  ke_test::WriteFile(folder + kSep + L"x.avi", "");
  ke_test::WriteFile(folder + kSep + L"notes.txt", "");
  ke_test::WriteFile(folder + kSep + L"clip.avi.txt", "");
  ke_test::WriteFile(folder + kSep + L"sub" + kSep + L"y.AVS", "");
  ke_test::WriteFile(folder + kSep + L"sub" + kSep + L"deeper" + kSep + L"z.Avi", "");
  ke_test::MakeFolder(folder + kSep + L"folder.avi");  // a folder named like a clip is searched, not taken

  std::vector<std::wstring> sources = ExpandPaths({folder});
  // The order in which a folder lists its entries depends on the file system.
  std::sort(sources.begin(), sources.end());
  EXPECT_EQ(sources, (std::vector<std::wstring>{
                         folder + kSep + L"sub" + kSep + L"deeper" + kSep + L"z.Avi",
                         folder + kSep + L"sub" + kSep + L"y.AVS",
                         folder + kSep + L"x.avi",
                     }));
}

// Working folders beside the clips hold other tasks' links to their sources
// and half-made files: a search passes them over. Folders whose names only
// look like one are searched as any other.
TEST(EnqueuePaths, AFolderSearchPassesOverWorkspaces) {
  t_TempFolder temp;
  const std::wstring folder = temp / L"clips";
  ke_test::MakeFolder(folder);
  ke_test::WriteFile(folder + kSep + L"clip.avi", "");
  // The bare name and the numbers from 2 to 999 without a leading zero are workspaces. The other
  // names sit just outside that rule, such as 02 and 1000.
  const wchar_t* workspaces[] = {L"TEMP Kivra Encoder", L"TEMP Kivra Encoder 2", L"TEMP Kivra Encoder 999"};
  const wchar_t* others[] = {L"TEMP Kivra Encoder 1", L"TEMP Kivra Encoder 02", L"TEMP Kivra Encoder 1000",
                             L"TEMP Kivra Encoder x", L"TEMP Kivra Encoder2"};
  // Each workspace gets a file with an accepted name, so a search that entered one would show it
  // as an extra source.
  for (const wchar_t* name : workspaces) {
    ke_test::MakeFolder(folder + kSep + name);
    ke_test::WriteFile(folder + kSep + name + kSep + L"src.avi", "");
  }
  std::vector<std::wstring> expected{folder + kSep + L"clip.avi"};
  for (const wchar_t* name : others) {
    ke_test::MakeFolder(folder + kSep + name);
    ke_test::WriteFile(folder + kSep + name + kSep + L"mine.avi", "");
    expected.push_back(folder + kSep + name + kSep + L"mine.avi");
  }
  std::vector<std::wstring> sources = ExpandPaths({folder});
  std::sort(sources.begin(), sources.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(sources, expected);
  for (const wchar_t* name : workspaces) EXPECT_TRUE(IsWorkspaceName(name)) << name;
  // The first workspace carries no number, which is why a folder ending in " 1" counts as an
  // ordinary one above.
  EXPECT_EQ(WorkspaceName(1), workspaces[0]);
  EXPECT_EQ(WorkspaceName(2), workspaces[1]);
}

TEST(EnqueuePaths, MissingFilesWithAnAcceptedNameAreTakenOthersAreNot) {
  t_TempFolder temp;
  EXPECT_EQ(ExpandPaths({temp / L"missing.avi", temp / L"missing.mp4", temp / L"missing"}),
            std::vector<std::wstring>{temp / L"missing.avi"});
}

TEST(IsFolder, ShortPathsAndDotEntriesAreNotFolders) {
  t_TempFolder temp;
  EXPECT_TRUE(IsFolder(temp.Path()));
  // These two do exist on the disk and are refused for their names: a search that entered them
  // would go round in the same folder or climb out of it.
  EXPECT_FALSE(IsFolder(temp.Path() + L"."));
  EXPECT_FALSE(IsFolder(temp.Path() + L".."));
  EXPECT_FALSE(IsFolder(L"."));
  EXPECT_FALSE(IsFolder(L""));
}

#ifndef _WIN32
TEST(EnqueuePaths, ALinkBackUpTheTreeIsNotFollowed) {
  t_TempFolder temp;
  const std::wstring folder = temp / L"clips";
  ke_test::MakeFolder(folder);
  ke_test::WriteFile(folder + kSep + L"x.avi", "");
  // The link points at the folder that holds it, so following it would find x.avi again under
  // loop, then under loop in loop, and so on.
  ASSERT_TRUE(ke_test::MakeFolderLink(folder + kSep + L"loop", folder));
  EXPECT_EQ(ExpandPaths({folder}), std::vector<std::wstring>{folder + kSep + L"x.avi"});
  // Handed over directly, a linked folder is searched like any other.
  EXPECT_EQ(ExpandPaths({folder + kSep + L"loop"}),
            std::vector<std::wstring>{folder + kSep + L"loop" + kSep + L"x.avi"});
}
#endif

}  // namespace
