// SPDX-License-Identifier: GPL-2.0-or-later
#include "sys/paths.h"

#include <gtest/gtest.h>

#include <cstring>

#ifdef __linux__
#include <dirent.h>
#include <sys/inotify.h>
#include <unistd.h>
#endif

#include "sys/clock.h"
#include "sys/error_text.h"
#include "sys/text.h"
#include "tests/support/temp_folder.h"

namespace {

using ke_test::t_TempFolder;
using mox::sys::kPathSeparator;
// A string, not a bare character, because expressions such as L"." + kSep begin with a literal:
// adding a character to a literal would move a pointer instead of joining text.
const std::wstring kSep(1, kPathSeparator);

TEST(PathExists, FilesAndFoldersExistMissingPathsDoNot) {
  t_TempFolder temp;
  ke_test::WriteFile(temp / L"file.txt", "x");
  ke_test::MakeFolder(temp / L"folder");
  EXPECT_TRUE(mox::sys::PathExists(temp / L"file.txt"));
  EXPECT_TRUE(mox::sys::PathExists(temp / L"folder"));
  // A trailing separator must not change the answer for a folder. The destructor of t_TempFolder
  // asks about such a path too, and would skip its cleanup if the answer were false.
  EXPECT_TRUE(mox::sys::PathExists(temp / L"folder" + kSep));
  EXPECT_FALSE(mox::sys::PathExists(temp / L"missing"));
  // Here the parent is missing as well, which Windows reports with a different error code than a
  // missing last name. Both must read as absent.
  EXPECT_FALSE(mox::sys::PathExists(temp / L"missing" + kSep + L"deeper"));
#ifdef _WIN32
  EXPECT_FALSE(mox::sys::PathExists(L"Q:\\no such drive\\file"));
#endif
}

// Both removal routes where the platform has two.
class RemoveFolderTree : public ::testing::TestWithParam<bool> {};

TEST_P(RemoveFolderTree, RemovesNestedReadOnlyAndHiddenFilesSilently) {
  t_TempFolder temp;
  const std::wstring tree = temp / L"TEMP Kivra Encoder" + kSep;
  ke_test::MakeFolder(tree + L"sub" + kSep + L"deeper");
  ke_test::WriteFile(tree + L"plain.bin", "plain");
  ke_test::WriteFile(tree + L"readonly.exe", "ro");
  ke_test::WriteFile(tree + L"hidden.dll", "hidden");
  ke_test::WriteFile(tree + L"sub" + kSep + L"deeper" + kSep + L"x.mp4", "x");
  // The attributes are set after the contents are written, since WriteFile opens for truncation
  // and a read-only file would refuse that. Asserting them keeps the test from passing on ordinary
  // files.
  ASSERT_TRUE(ke_test::SetReadOnly(tree + L"readonly.exe"));
  ASSERT_TRUE(ke_test::SetHidden(tree + L"hidden.dll"));

  EXPECT_EQ(mox::sys::RemoveFolderTree(tree, GetParam()).Code(), 0u);
  EXPECT_FALSE(mox::sys::PathExists(tree));
  // Only the tree itself goes; the folder that holds it stays.
  EXPECT_TRUE(mox::sys::PathExists(temp.Path()));
}

TEST_P(RemoveFolderTree, MissingFolderGivesNegativeCodeAndChangesNothing) {
  t_TempFolder temp;
  // A neighbour of the missing folder: it would be lost if the removal acted on the parent when
  // the name was not found.
  ke_test::WriteFile(temp / L"keep.txt", "keep");
  // A failure code has its top bit set, as a failing HRESULT does.
  EXPECT_NE(mox::sys::RemoveFolderTree(temp / L"missing" + kSep, GetParam()).Code() & 0x80000000u, 0u);
  EXPECT_EQ(ke_test::ReadFile(temp / L"keep.txt"), "keep");
}

TEST_P(RemoveFolderTree, HardLinkedSourceSurvivesRemovalOfItsLink) {
  t_TempFolder temp;
  const std::wstring tree = temp / L"ws" + kSep;
  ke_test::MakeFolder(tree);
  ke_test::WriteFile(temp / L"clip.avi", "source bytes");
  // The new name comes first, the existing file second.
  ASSERT_EQ(mox::sys::MakeHardLink(tree + L"src.avi", temp / L"clip.avi").Code(), 0u);
  // Proves that the two names share one file. With a plain copy in the tree, the source would
  // survive the removal whatever the removal did to the contents.
  EXPECT_EQ(ke_test::FileIdentity(tree + L"src.avi"), ke_test::FileIdentity(temp / L"clip.avi"));
  EXPECT_EQ(mox::sys::RemoveFolderTree(tree, GetParam()).Code(), 0u);
  EXPECT_EQ(ke_test::ReadFile(temp / L"clip.avi"), "source bytes");
}

// Bool() runs each test with false and then true, and the parameter goes straight to
// RemoveFolderTree as its second argument. The lambda makes a failure read as ".../ShellFunction"
// for false and ".../FileOperation" for true.
INSTANTIATE_TEST_SUITE_P(Routes, RemoveFolderTree, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "FileOperation" : "ShellFunction"; });

#ifndef _WIN32
TEST(RemoveFolderTreePosix, NeverFollowsALinkOutOfTheTree) {
  t_TempFolder temp;
  const std::wstring outside = temp / L"outside" + kSep;
  ke_test::MakeFolder(outside);
  ke_test::WriteFile(outside + L"precious.txt", "precious");
  const std::wstring tree = temp / L"tree" + kSep;
  ke_test::MakeFolder(tree + L"inner");
  // One link to a folder, deep in the tree, and one to a file at its top. A removal that descended
  // through the first would delete precious.txt; a symbolic link takes either kind of target, so
  // the same helper makes both.
  ASSERT_TRUE(ke_test::MakeFolderLink(tree + L"inner" + kSep + L"link", outside));
  ASSERT_TRUE(ke_test::MakeFolderLink(tree + L"file-link", outside + L"precious.txt"));

  EXPECT_EQ(mox::sys::RemoveFolderTree(tree, false).Code(), 0u);
  EXPECT_FALSE(mox::sys::PathExists(tree));
  EXPECT_EQ(ke_test::ReadFile(outside + L"precious.txt"), "precious");
}

TEST(RemoveFolderTreePosix, ALinkStandingAtTheFolderItselfIsRemovedAsALink) {
  t_TempFolder temp;
  const std::wstring outside = temp / L"outside" + kSep;
  ke_test::MakeFolder(outside);
  ke_test::WriteFile(outside + L"precious.txt", "precious");
  ASSERT_TRUE(ke_test::MakeFolderLink(temp / L"ws", outside));

  // With the trailing slash, POSIX path lookup goes through the link to its target. The removal
  // has to act on the name without the slash, or it would empty the outside folder.
  EXPECT_EQ(mox::sys::RemoveFolderTree(temp / L"ws" + kSep, false).Code(), 0u);
  // The target still exists, so a link left behind would not be dangling: false here means that
  // the link itself has gone.
  EXPECT_FALSE(mox::sys::PathExists(temp / L"ws"));
  EXPECT_EQ(ke_test::ReadFile(outside + L"precious.txt"), "precious");
}

TEST(RemoveFolderTreePosix, EmptiesFoldersWithoutWriteOrReadRights) {
  t_TempFolder temp;
  const std::wstring tree = temp / L"tree" + kSep;
  ke_test::MakeFolder(tree + L"locked");
  // Written before the folder is locked, since creating a file needs write permission on its
  // folder.
  ke_test::WriteFile(tree + L"locked" + kSep + L"f", "f");
  // Deleting an entry needs write permission on the folder that holds it, not on the entry, so the
  // removal must give "locked" its rights back before it can delete "f". Root is not held to these
  // rights, so only an ordinary user's run exercises this.
  ASSERT_TRUE(ke_test::SetReadOnly(tree + L"locked"));
  EXPECT_EQ(mox::sys::RemoveFolderTree(tree, false).Code(), 0u);
  EXPECT_FALSE(mox::sys::PathExists(tree));
}
#endif

TEST(AbsolutePath, RelativePathsJoinTheCurrentFolder) {
  const std::wstring absolute = mox::sys::AbsolutePath(L"clip.avi");
  // Nine is the separator plus the eight characters of "clip.avi". The strict comparison asks for
  // a folder in front, so on POSIX the test must not be run from the root, where the result would
  // be just "/clip.avi".
  ASSERT_GT(absolute.size(), 9u);
  EXPECT_EQ(absolute.substr(absolute.size() - 9), kSep + L"clip.avi");
  EXPECT_EQ(mox::sys::AbsolutePath(absolute), absolute);
  // Empty stays empty and does not become the current folder, so a path that was never given can
  // still be told from a real one.
  EXPECT_EQ(mox::sys::AbsolutePath(L""), L"");
}

TEST(AbsolutePath, DotAndDotDotAreResolvedByTheText) {
  const std::wstring here = mox::sys::AbsolutePath(L"x");
  ASSERT_GT(here.size(), 2u);
  // Cuts the separator and the "x": "/home/t/x" becomes "/home/t".
  const std::wstring folder = here.substr(0, here.size() - 2);  // the current folder, no separator
  const std::wstring parent = folder.substr(0, folder.rfind(mox::sys::kPathSeparator));
  EXPECT_EQ(mox::sys::AbsolutePath(L"."), folder);
  // A trailing separator in the input is kept in the result, while "." alone gives none.
  EXPECT_EQ(mox::sys::AbsolutePath(L"." + kSep), folder + kSep);
  // "." drops out and ".." takes "b" with it, leaving "a" and "c.avi". The folders need not exist
  // for this.
  EXPECT_EQ(mox::sys::AbsolutePath(L"a" + kSep + L"." + kSep + L"b" + kSep + L".." + kSep + L"c.avi"),
            folder + kSep + L"a" + kSep + L"c.avi");
  EXPECT_EQ(mox::sys::AbsolutePath(folder + kSep + L"sub" + kSep + L".."), folder);
  // Skipped when the current folder sits directly below a root. From "/work" the cut leaves an
  // empty parent, and from "C:\work" it leaves "C:", neither of which is how the root itself is
  // written.
  if (!parent.empty() && parent.find(mox::sys::kPathSeparator) != std::wstring::npos) {
    EXPECT_EQ(mox::sys::AbsolutePath(L".."), parent);
  }
}

#ifndef _WIN32
// POSIX: ".." after a link is the folder above the link's target, as the
// system takes it; a path that does not exist falls back to the text.
TEST(AbsolutePath, DotDotAfterALinkIsTheFolderAboveItsTarget) {
  t_TempFolder temp;
  ke_test::MakeFolder(temp / L"real");
  ke_test::MakeFolder(temp / L"real/sub");
  ke_test::WriteFile(temp / L"real/clip.avi", "the clip");
  // A decoy: resolving "link/.." by the text alone would lead to this file, so the contents read
  // below tell the two readings apart.
  ke_test::WriteFile(temp / L"clip.avi", "another clip");
  // The target is relative, and the system takes it from the folder holding the link, not from the
  // current folder.
  ASSERT_EQ(symlink("real/sub", mox::sys::ToSystemName(temp / L"link").c_str()), 0);
  // The temporary folder itself may lie below a link: compare with what the
  // system calls it.
  char* real = realpath(mox::sys::ToSystemName(temp.Path()).c_str(), nullptr);
  ASSERT_NE(real, nullptr);
  const std::wstring base = mox::sys::FromSystemName(real) + L"/";
  // Given a null buffer, realpath allocates its result and the caller frees it; base already holds
  // a converted copy.
  free(real);
  EXPECT_EQ(mox::sys::AbsolutePath(temp / L"link/../clip.avi"), base + L"real/clip.avi");
  EXPECT_EQ(ke_test::ReadFile(mox::sys::AbsolutePath(temp / L"link/../clip.avi")), "the clip");
  EXPECT_EQ(mox::sys::AbsolutePath(temp / L"link/.."), base + L"real");
  EXPECT_EQ(mox::sys::AbsolutePath(temp / L"link/../"), base + L"real/");
  EXPECT_EQ(mox::sys::AbsolutePath(temp / L"real/./sub/../clip.avi"), base + L"real/clip.avi");
  // The expected path starts from temp, not from base: in the fallback to the text, links above
  // the missing folder stay unresolved too.
  EXPECT_EQ(mox::sys::AbsolutePath(temp / L"missing/../clip.avi"), temp / L"clip.avi");
}
#endif

TEST(RenameReplacing, ReplacesAnExistingFile) {
  t_TempFolder temp;
  ke_test::WriteFile(temp / L"new", "new");
  ke_test::WriteFile(temp / L"old", "old");
  // Replacing has to be part of the call, because a plain rename on Windows refuses a name that is
  // already taken.
  EXPECT_EQ(mox::sys::RenameReplacing(temp / L"new", temp / L"old").Code(), 0u);
  EXPECT_EQ(ke_test::ReadFile(temp / L"old"), "new");
  EXPECT_FALSE(mox::sys::PathExists(temp / L"new"));
}

TEST(SystemCalls, FailuresReportTheSystemError) {
  t_TempFolder temp;
  const mox::sys::t_SystemError missing = mox::sys::MakeHardLink(temp / L"link", temp / L"missing");
  EXPECT_NE(missing.Code(), 0u);
  // Fails because "a" does not exist: CreateFolder makes the last folder only, unlike the
  // MakeFolder helper, which makes the parents too.
  EXPECT_NE(mox::sys::CreateFolder(temp / L"a" + kSep + L"b").Code(), 0u);
  ke_test::MakeFolder(temp / L"exists");
  // An existing folder counts as a failure, so success tells the caller that the folder is new.
  EXPECT_NE(mox::sys::CreateFolder(temp / L"exists").Code(), 0u);
  EXPECT_NE(mox::sys::DeleteFilePath(temp / L"missing").Code(), 0u);
}

// A result's name: free, held by a file (left alone) or by a folder (refused
// with the system's "is a folder" error), and a name the system refuses.
TEST(ProbeFileName, TellsAFolderInTheWayFromAFileThatWillBeReplaced) {
  t_TempFolder temp;
  EXPECT_EQ(mox::sys::ProbeFileName(temp / L"free.mp4").Code(), 0u);
  EXPECT_FALSE(mox::sys::PathExists(temp / L"free.mp4"));
  ke_test::WriteFile(temp / L"earlier.mp4", "an earlier result");
  EXPECT_EQ(mox::sys::ProbeFileName(temp / L"earlier.mp4").Code(), 0u);
  EXPECT_EQ(ke_test::ReadFile(temp / L"earlier.mp4"), "an earlier result");
  ke_test::MakeFolder(temp / L"folder.mp4");
  EXPECT_EQ(mox::sys::ProbeFileName(temp / L"folder.mp4").Code(), mox::sys::kFolderInTheWay.Code());
  EXPECT_TRUE(mox::sys::PathIsFolder(temp / L"folder.mp4"));
  // 304 characters, beyond the 255 that common file systems allow for one name.
  EXPECT_NE(mox::sys::ProbeFileName(temp / (std::wstring(300, L'n') + L".mp4")).Code(), 0u);
}

#ifdef __linux__
// The check never makes the result's own name: a watcher sees no result
// appear and vanish, and another run's result renamed onto the name in the
// meantime could not be removed by it. Nothing of the check is left behind.
TEST(ProbeFileName, NeverCreatesTheNameItChecks) {
  t_TempFolder temp;
  // Non-blocking, so that a check that created nothing makes the read below fail at once instead
  // of hanging the test.
  const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  // The watch must be in place before the first check, since inotify does not report earlier
  // events. IN_CREATE leaves out renames and deletions.
  ASSERT_GE(inotify_add_watch(watch, mox::sys::ToSystemName(temp.Path()).c_str(), IN_CREATE), 0);
  // The second name has 204 characters: long, but within the usual 255-byte limit, so the check
  // must accept it as it does the short one.
  for (const std::wstring& name : {std::wstring(L"clip_plain.mp4"), std::wstring(200, L'n') + L".mp4"}) {
    EXPECT_EQ(mox::sys::ProbeFileName(temp / name).Code(), 0u);
    // The records are read in place through a cast pointer, so the buffer needs the alignment of
    // inotify_event.
    alignas(inotify_event) char events[16384];
    const ssize_t got = read(watch, events, sizeof events);
    ASSERT_GT(got, 0) << "the folder's ability to take a file is checked by a creation";
    for (const char* at = events; at < events + got;) {
      const auto* event = reinterpret_cast<const inotify_event*>(at);
      EXPECT_NE(mox::sys::FromSystemName(event->name), name);
      // Records vary in size: len counts the name together with its padding of zero bytes, so a
      // header of 16 bytes with a len of 16 puts the next record 32 bytes on.
      at += sizeof(inotify_event) + event->len;
    }
  }
  close(watch);
  DIR* folder = opendir(mox::sys::ToSystemName(temp.Path()).c_str());
  ASSERT_NE(folder, nullptr);
  // Counts what is left in the folder. "." and ".." are passed over by their first character and
  // length, while a longer hidden name such as ".probe" still counts.
  int names = 0;
  while (const dirent* entry = readdir(folder)) names += entry->d_name[0] != '.' || std::strlen(entry->d_name) > 2;
  closedir(folder);
  EXPECT_EQ(names, 0);
}
#endif

TEST(SystemErrorText, TheSystemsWordsForItsCodes) {
  EXPECT_EQ(mox::sys::SystemErrorText(mox::sys::kSuccess), L"");
  const std::wstring full = mox::sys::SystemErrorText(mox::sys::kFolderInTheWay);
  EXPECT_FALSE(full.empty());
  // Windows ends its messages with a full stop and a line break; both must be trimmed so that the
  // text can stand inside a longer message.
  EXPECT_NE(full.back(), L'.');
  EXPECT_NE(full.back(), L'\n');
  // A failure code of the folder removal names the error inside it.
  EXPECT_EQ(mox::sys::SystemErrorText(mox::sys::FailureCodeFromError(mox::sys::kFolderInTheWay.Code())),
            full);
  // A code the system has no words for falls back to its decimal number: 0xFFFF is 65535.
  EXPECT_EQ(mox::sys::SystemErrorText(mox::sys::t_SystemError(0xFFFFu)), L"error 65535");
#ifndef _WIN32
  // 28 is ENOSPC on Linux. The words are the C library's English ones.
  EXPECT_EQ(mox::sys::SystemErrorText(mox::sys::t_SystemError(28)), L"No space left on device");
#endif
}

struct t_Utf8Case {
  // Becomes part of the test's name, so it must be unique and hold only letters, digits and
  // underscores.
  const char* name;
  std::wstring wide;
  std::string utf8;
};

// Each case is checked in both directions, so its two texts must be exact counterparts. Input that
// loses information in conversion belongs in the separate tests below.
class Utf8RoundTrip : public ::testing::TestWithParam<t_Utf8Case> {};

TEST_P(Utf8RoundTrip, ConvertsBothWays) {
  EXPECT_EQ(mox::sys::ToUtf8(GetParam().wide), GetParam().utf8);
  EXPECT_EQ(mox::sys::FromUtf8(GetParam().utf8), GetParam().wide);
}

// The cases cover UTF-8 sequences of one to four bytes. The last is one wide character where
// wchar_t has 32 bits and a surrogate pair on Windows, where it has 16.
INSTANTIATE_TEST_SUITE_P(
    Texts, Utf8RoundTrip,
    ::testing::Values(t_Utf8Case{"Empty", L"", ""}, t_Utf8Case{"Ascii", L"clip 1.avi", "clip 1.avi"},
                      t_Utf8Case{"Cyrillic", L"\u041a\u043b\u0438\u043f", "\xD0\x9A\xD0\xBB\xD0\xB8\xD0\xBF"},
                      t_Utf8Case{"NumeroSign", L"\u2116", "\xE2\x84\x96"},
                      t_Utf8Case{"BeyondBmp", L"\U0001F3AC", "\xF0\x9F\x8E\xAC"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Utf8, IllFormedBytesBecomeReplacementCharacters) {
  // The literal is split because a hexadecimal escape takes every hex digit that follows: "\xFFb"
  // would be read as one oversized escape.
  EXPECT_EQ(mox::sys::FromUtf8("a\xFF" "b"), L"a\uFFFDb");
  EXPECT_EQ(mox::sys::FromUtf8("\xC0\x80"), L"\uFFFD\uFFFD");  // overlong form
  // One replacement character for each byte, not one for the whole broken sequence.
  EXPECT_EQ(mox::sys::FromUtf8("\xE2\x84"), L"\uFFFD\uFFFD");  // cut short
}

// System names are bytes: every byte string survives the trip through the
// program's wide strings, and well-formed UTF-8 reads as the text it spells.
TEST(SystemName, EveryByteStringSurvivesTheRoundTrip) {
  struct Case {
    const char* name;
    std::string bytes;
    std::wstring wide;
  };
  // A byte that is not part of well-formed UTF-8 becomes U+DC00 plus its value: E9 gives U+DCE9.
  // That is why ED B3 A9, which would spell U+DCE9 itself, must be escaped byte by byte; decoded
  // as one character, it would come back as the single byte E9.
  const Case cases[] = {
      {"utf-8", "caf\xC3\xA9.avi", L"caf\u00e9.avi"},
      {"latin-1", "caf\xE9.avi", L"caf\xDCE9.avi"},
      {"lone continuation and 0xFF", "\x80x\xFF", L"\xDC80x\xDCFF"},
      {"overlong", "\xC0\x80", L"\xDCC0\xDC80"},
      {"cut short", "a\xE2\x84", L"a\xDCE2\xDC84"},
      {"an encoded surrogate", "\xED\xB3\xA9", L"\xDCED\xDCB3\xDCA9"},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", L"\xDCF4\xDC90\xDC80\xDC80"},
      {"beyond the BMP", "\xF0\x9F\x8E\xAC", L"\U0001F3AC"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(mox::sys::FromSystemName(c.bytes), c.wide);
    EXPECT_EQ(mox::sys::ToSystemName(c.wide), c.bytes);
  }
  // Every single byte and every pair of bytes.
  for (int a = 1; a < 256; ++a) {
    // b = 0 stands for the single byte a, since a system name cannot hold a zero byte; the other
    // values give the pairs.
    for (int b = 0; b < 256; ++b) {
      std::string bytes{static_cast<char>(a)};
      if (b != 0) bytes += static_cast<char>(b);
      // ASSERT stops at the first mismatch, where EXPECT could report thousands of them.
      ASSERT_EQ(mox::sys::ToSystemName(mox::sys::FromSystemName(bytes)), bytes) << a << " " << b;
    }
  }
  // Shown to a user, an escaped byte reads as the replacement character.
  EXPECT_EQ(mox::sys::ToUtf8(mox::sys::FromSystemName("caf\xE9")), "caf\xEF\xBF\xBD");
}

// Only A to Z meet their small letters; every other byte, a letter's UTF-8
// bytes included, must be the same.
TEST(NoCase, OnlyAsciiLettersIgnoreTheirCase) {
  struct t_Case {
    const char* text;
    const char* tail;
    // What EndsWithNoCase must answer; the answer expected of EqualsNoCase is worked out from it.
    bool ends;
  };
  // The last two cases catch careless folding. The UTF-8 bytes of a capital and a small umlaut
  // differ in 84 and A4, and "@" and "`" are 40 and 60: each pair is 0x20 apart, just like "A" and
  // "a", yet must not match.
  const t_Case cases[] = {
      {"clip.MP4", ".mp4", true},   {"clip.mp4", ".Mp4", true},  {"NUL", "nul", true},
      {"clip.mp4x", ".mp4", false}, {"mp4", ".mp4", false},      {"", "", true},
      {"\xC3\x84.mp4", "\xC3\xA4.mp4", false},                   {"a@", "a`", false},
  };
  for (const t_Case& c : cases) {
    EXPECT_EQ(mox::sys::EndsWithNoCase(c.text, c.tail), c.ends) << c.text << " " << c.tail;
    // Two texts are equal when one ends with the other and the lengths agree: "NUL" and "nul" are,
    // while "clip.MP4" and ".mp4", with 8 and 4 characters, are not.
    EXPECT_EQ(mox::sys::EqualsNoCase(c.text, c.tail), c.ends && std::strlen(c.text) == std::strlen(c.tail))
        << c.text << " " << c.tail;
  }
}

TEST(Clock, FormatsLocalTimeWithDateFirst) {
  const std::wstring text = mox::sys::FormatLocalTime(mox::sys::NowSeconds());
  // Asserted first so that the indexing below stays in range. Only the separators are checked,
  // because the digits depend on the moment and the time zone.
  ASSERT_GE(text.size(), 19u);
  EXPECT_EQ(text[4], L'.');
  EXPECT_EQ(text[7], L'.');
  EXPECT_EQ(text[10], L' ');
  EXPECT_GE(mox::sys::NowSeconds(), 1'700'000'000);  // 64-bit seconds since 1970
}

}  // namespace
