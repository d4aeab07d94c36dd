// SPDX-License-Identifier: GPL-2.0-or-later
// The options that make a queue fit for many cores and for schedulers: tasks
// listed without encoding, several at once, reruns that do only what is
// left, and workspaces on another file system.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "intake/sources.h"
#include "sys/module.h"
#include "sys/paths.h"
#include "sys/text.h"
#include "tests/support/command.h"
#include "tests/support/temp_folder.h"

namespace {

using ke_test::RunCommand;
using ke_test::t_TempFolder;
using mox::sys::ToUtf8;

// The tests run the real program on small files in temporary folders and judge it by its exit
// code, its output and the names, times and sizes of the files left behind. The listing tests use
// placeholder files, since nothing is encoded there. The others make real clips with MakeClip and
// are skipped without the media tools. Names gives the sorted content of a folder, so one
// comparison shows both missing results and leftovers.
std::string Cli() { return ToUtf8(mox::sys::ProgramFolder()) + "kivra-encoder-cli"; }

bool HaveMediaTools() { return ke_test::HaveProgram("ffmpeg") && ke_test::HaveProgram("x264"); }

// The ASSERT ends only this helper, not the test that called it, which goes on with the failure
// recorded. The "file:" prefix makes ffmpeg take the rest as a file name even if it holds a colon.
void MakeClip(const std::wstring& path) {
  const auto result = RunCommand({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                                  "testsrc=size=64x48:rate=25:duration=0.4", "-c:v", "huffyuv",
                                  "file:" + ToUtf8(path)});
  ASSERT_EQ(result.exit_code, 0) << result.output;
}

// Empty pieces inside the text are kept, but a separator at the end adds none: "a\nb\n" gives two
// parts, so the number of parts is the number of lines.
std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (size_t end; (end = text.find(separator, start)) != std::string::npos; start = end + 1)
    parts.push_back(text.substr(start, end - start));
  if (start < text.size()) parts.push_back(text.substr(start));
  return parts;
}

// In nanoseconds, so that a file rewritten within the same second still shows a new time. A file
// that cannot be examined gives -1.
int64_t WriteTime(const std::wstring& path) {
  struct stat st {};
  if (stat(ToUtf8(path).c_str(), &st) != 0) return -1;
  return static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

size_t Count(const std::string& text, const std::string& what) {
  size_t count = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
  return count;
}

// Sorted, so that the comparisons do not depend on the order in which the folder is listed.
std::vector<std::wstring> Names(const std::wstring& folder) {
  std::vector<t_FolderEntry> entries;
  EXPECT_TRUE(ListFolder(folder, entries));
  std::vector<std::wstring> names;
  for (const t_FolderEntry& entry : entries) names.push_back(entry.name);
  std::sort(names.begin(), names.end());
  return names;
}

TEST(CliListTasks, ListsEachTaskAndEncodesNothing) {
  t_TempFolder temp;
  // A name with a line feed and a tab: the plain list shows it escaped, the
  // NUL-separated one exactly.
  const std::wstring odd = temp / L"odd\n\tname.avi";
  const std::wstring plain = temp / L"plain.avi";
  ke_test::WriteFile(odd, "not encoded");
  ke_test::WriteFile(plain, "not encoded");
  const auto listed = RunCommand({Cli(), "--list-tasks", "--preset", "express", "--preset", "preview",
                                  ToUtf8(temp.Path())});
  ASSERT_EQ(listed.exit_code, 0) << listed.output;
  const std::vector<std::string> lines = Split(listed.output, '\n');
  ASSERT_EQ(lines.size(), 4u) << listed.output;
  // The order of the listed tasks is not checked. After sorting, the odd name's lines come first,
  // because their opening $ sorts before the / of a plain path, and express comes before preview:
  // index 0 is odd with express, index 3 plain with preview.
  std::vector<std::string> sorted = lines;
  std::sort(sorted.begin(), sorted.end());
  const std::string folder = ToUtf8(temp.Path());
  // The tab inside the name is written as \t, so the real tabs in a line only separate its three
  // fields.
  EXPECT_EQ(sorted[0], "$'" + folder + "odd\\n\\tname.avi'\texpress\t$'" + folder + "odd\\n\\tname_express.mp4'");
  EXPECT_EQ(sorted[3], folder + "plain.avi\tpreview\t" + folder + "plain_preview.mp4");

  const auto raw = RunCommand({Cli(), "--list-tasks", "-0", "--preset", "express", "--", ToUtf8(odd)});
  ASSERT_EQ(raw.exit_code, 0) << raw.output;
  // The NULs are added as single characters, because one inside a string literal would end the
  // text there. Each of the three fields is closed by a NUL, the last one too.
  EXPECT_EQ(raw.output, ToUtf8(odd) + '\0' + "express" + '\0' + folder + "odd\n\tname_express.mp4" + '\0');
  EXPECT_EQ(Names(temp.Path()), (std::vector<std::wstring>{L"odd\n\tname.avi", L"plain.avi"}));
}

// Tasks with one result (extensions that differ, in letter case too; a source
// given twice) are named before the run and only the last of each is kept:
// the result one job at a time always left, whatever --jobs says.
TEST(CliListTasks, TasksWithOneResultAreNamedAndOnlyTheLastKept) {
  t_TempFolder temp;
  for (const wchar_t* name : {L"x.avi", L"x.AVI", L"x.avs", L"y.avi"}) ke_test::WriteFile(temp / name, "clip");
  const std::string folder = ToUtf8(temp.Path());
  for (const char* jobs : {"1", "2"}) {
    SCOPED_TRACE(jobs);
    // Five sources make two results: the three x files share x_express.mp4, and y.avi is given
    // twice.
    const auto listed = RunCommand({Cli(), "--list-tasks", "--jobs", jobs, "--preset", "express", folder + "x.avi",
                                    folder + "x.AVI", folder + "x.avs", folder + "y.avi", folder + "y.avi"});
    ASSERT_EQ(listed.exit_code, 0) << listed.output;
    EXPECT_NE(listed.output.find("kivra-encoder-cli: warning: one result " + folder + "x_express.mp4 for " + folder +
                                 "x.avi (preset \"express\"), " + folder + "x.AVI (preset \"express\") and " +
                                 folder + "x.avs (preset \"express\"): only the last is encoded\n"),
              std::string::npos)
        << listed.output;
    EXPECT_NE(listed.output.find("kivra-encoder-cli: warning: " + folder +
                                 "y.avi is given 2 times with preset \"express\": it is encoded once\n"),
              std::string::npos)
        << listed.output;
    // The output holds the warnings as well as the list. They never have the preset's name between
    // tabs, so this counts listed tasks only.
    EXPECT_EQ(Count(listed.output, "\texpress\t"), 2u) << listed.output;
    EXPECT_NE(listed.output.find(folder + "x.avs\texpress\t" + folder + "x_express.mp4\n"), std::string::npos);
    EXPECT_NE(listed.output.find(folder + "y.avi\texpress\t" + folder + "y_express.mp4\n"), std::string::npos);
  }
}

TEST(CliJobs, SeveralJobsThenARerunThatDoesOnlyWhatIsLeft) {
  if (!HaveMediaTools()) GTEST_SKIP() << "ffmpeg and x264 are needed";
  t_TempFolder temp;
  for (const wchar_t* name : {L"a.avi", L"b.avi", L"c.avi"}) MakeClip(temp / name);
  const auto first = RunCommand({Cli(), "--jobs", "2", "--preset", "express", ToUtf8(temp.Path())});
  ASSERT_EQ(first.exit_code, 0) << first.output;
  EXPECT_NE(first.output.find("3 of 3 tasks done"), std::string::npos) << first.output;
  EXPECT_EQ(Names(temp.Path()), (std::vector<std::wstring>{L"a.avi", L"a_express.mp4", L"b.avi", L"b_express.mp4",
                                                           L"c.avi", L"c_express.mp4"}));
  // Taken before anything is changed, to tell afterwards which results the second run wrote again.
  const int64_t a_time = WriteTime(temp / L"a_express.mp4");
  const int64_t b_time = WriteTime(temp / L"b_express.mp4");

  // b's result is cut short (a crash), c's source is newer than its result.
  const std::string b_bytes = ke_test::ReadFile(temp / L"b_express.mp4");
  // The cut file is newer than its source, so its time alone would make it look done; the rerun
  // has to notice that it is incomplete.
  ke_test::WriteFile(temp / L"b_express.mp4", b_bytes.substr(0, b_bytes.size() / 2));
  // The result is given the greater age, 120 against 60 for its source. It is complete, so only
  // the times can tell that it is out of date.
  ASSERT_TRUE(ke_test::SetFileAge(temp / L"c_express.mp4", 120));
  ASSERT_TRUE(ke_test::SetFileAge(temp / L"c.avi", 60));
  const auto rerun = RunCommand({Cli(), "--jobs", "2", "--skip-done", "--preset", "express", ToUtf8(temp.Path())});
  ASSERT_EQ(rerun.exit_code, 0) << rerun.output;
  EXPECT_EQ(Count(rerun.output, ": already done"), 1u) << rerun.output;
  EXPECT_NE(rerun.output.find("a_express.mp4: already done"), std::string::npos) << rerun.output;
  EXPECT_NE(rerun.output.find("b_express.mp4: done in"), std::string::npos) << rerun.output;
  EXPECT_NE(rerun.output.find("c_express.mp4: done in"), std::string::npos) << rerun.output;
  // An unchanged time shows that a's result was really left alone and not just reported so.
  EXPECT_EQ(WriteTime(temp / L"a_express.mp4"), a_time);
  EXPECT_NE(WriteTime(temp / L"b_express.mp4"), b_time);
  // The full size shows that the whole result is back. A new time alone would not, as cutting the
  // file has changed it already.
  EXPECT_EQ(ke_test::ReadFile(temp / L"b_express.mp4").size(), b_bytes.size());
}

// Both clips have the same name and may be encoded at the same time under one workspace root, so a
// mix-up between their workspaces would show in the results. These must appear beside their own
// sources, not in the root.
TEST(CliWorkspaceRoot, ResultsLandBesideTheirSourcesAndNothingStaysBehind) {
  if (!HaveMediaTools()) GTEST_SKIP() << "ffmpeg and x264 are needed";
  t_TempFolder temp;
  t_TempFolder scratch;
  ke_test::MakeFolder(temp / L"one");
  ke_test::MakeFolder(temp / L"two");
  MakeClip(temp / L"one/clip.avi");
  MakeClip(temp / L"two/clip.avi");
  const auto run = RunCommand({Cli(), "--jobs", "2", "--workspace-root", ToUtf8(scratch.Path()), "--preset",
                               "express", ToUtf8(temp / L"one"), ToUtf8(temp / L"two")});
  ASSERT_EQ(run.exit_code, 0) << run.output;
  for (const wchar_t* folder : {L"one", L"two"})
    EXPECT_EQ(Names(temp / folder), (std::vector<std::wstring>{L"clip.avi", L"clip_express.mp4"}));
  // The root itself must still be there, since Names expects the listing to succeed, but with
  // nothing left in it.
  EXPECT_TRUE(Names(scratch.Path()).empty());

  // A root that does not exist is refused with an error instead of being created or replaced by
  // another folder.
  const auto missing = RunCommand({Cli(), "--workspace-root", ToUtf8(temp / L"nowhere"), ToUtf8(temp / L"one")});
  EXPECT_EQ(missing.exit_code, 1) << missing.output;
  EXPECT_NE(missing.output.find("the workspace root is no folder"), std::string::npos) << missing.output;
}

}  // namespace
