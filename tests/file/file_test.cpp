// SPDX-License-Identifier: GPL-2.0-or-later
// t_File: open modes, views, in-place replacement with tail moves, failures.
#include "sys/file.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>

#include <cerrno>
#endif

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "sys/paths.h"
#include "sys/text.h"
#include "tests/support/small_disk.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using mox::sys::SafeIntException;
using mox::sys::t_File;
using Bad = t_File::t_BadOperation;

// Checks t_File on real files by comparing what it shows or leaves on disk with bytes produced
// apart from it. A test usually writes a seeded pattern, opens the file in some mode, asks for a
// range with View or Replace, fills it, and reads the disk once the t_File is closed. FailureCode
// turns a raised failure into a number, so tables can hold the expected code beside the input, 0
// meaning success. The fixture gives each test its own empty folder; the full-disk test works on a
// small disk instead.
class FileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    folder_ = fs::temp_directory_path() /
              (std::string("ke_file_") + info->test_suite_name() + "_" + info->name());
    // A file left by an aborted run would break the cases that need it missing.
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
  void TearDown() override {
    // The overload with an error code does not throw, so a file that cannot be deleted does not
    // fail a finished test.
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }
  fs::path folder_;
};

std::string Pattern(size_t size, unsigned seed = 1) {
  std::string bytes(size, '\0');
  uint32_t x = seed * 2654435761u + 1;
  for (auto& c : bytes) {
    x = x * 1103515245u + 12345u;
    // The top byte is taken because the low byte of this generator repeats every 256 steps, and
    // data shifted by a multiple of 256 would then still compare equal.
    c = static_cast<char>(x >> 24);
  }
  return bytes;
}

void WriteAll(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  // The length comes from the disk, not from the expectation, so a file too long or too short also
  // fails the comparison.
  std::string bytes(static_cast<size_t>(fs::file_size(path)), '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return bytes;
}

// Runs `call` and gives the code of the t_BadOperation it raised (0 if none).
template <typename F>
int32_t FailureCode(F call) {
  // Other exceptions, such as SafeIntException, pass through and fail the test instead of counting
  // as 0.
  try {
    call();
  } catch (const Bad& failure) {
    return failure.Code();
  }
  return 0;
}

TEST_F(FileTest, OpenModes) {
  const fs::path existing = folder_ / "existing.bin";
  WriteAll(existing, Pattern(100));
  struct Case {
    const char* name;
    int32_t mode;
    bool exists;
    int32_t failure;
    uint64_t size;
  };
  const Case cases[] = {
      {"missing read-only", t_File::ReadOnly, false, Bad::OpenFailed, 0},
      {"missing read-write creates", t_File::ReadWrite, false, 0, 0},
      {"missing temporary creates", t_File::ReadWrite | t_File::Temporary, false, 0, 0},
      {"existing read-only", t_File::ReadOnly, true, 0, 100},
      {"existing read-write keeps content", t_File::ReadWrite, true, 0, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A missing case gets a file named after itself, so that what one case creates is not there
    // for the next.
    const fs::path path = c.exists ? existing : folder_ / (std::string(c.name) + ".bin");
    t_File file(path.wstring());
    EXPECT_EQ(FailureCode([&] { file.Open(c.mode); }), c.failure);
    // After a failed Open the object must look closed: size 0 and mode 0, with only the path kept.
    EXPECT_EQ(file.Size(), c.size);
    EXPECT_EQ(file.Mode(), c.failure == 0 ? c.mode : 0);
    EXPECT_EQ(file.Path(), path.wstring());
    if (c.failure == 0) {
      EXPECT_TRUE(fs::exists(path));
      if (c.size == 0) {
        // An empty file has no mapping; an empty range needs none.
        EXPECT_EQ(FailureCode([&] { file.View(0, 0); }), 0);
        // Offset 0 equals the size 0 and is still allowed, so the range is at fault here, not the
        // offset.
        EXPECT_EQ(FailureCode([&] { file.View(1, 0); }), Bad::RangeBeyondEnd);
      }
    } else {
      EXPECT_FALSE(fs::exists(path));
    }
  }
  EXPECT_EQ(ReadAll(existing), Pattern(100));
}

TEST_F(FileTest, FolderIsNotAFile) {
  t_File file(folder_.wstring());
  // POSIX lets a folder be opened for reading, so success of the system call alone does not prove
  // that the path is a file.
  EXPECT_EQ(FailureCode([&] { file.Open(t_File::ReadOnly); }), Bad::OpenFailed);
  EXPECT_EQ(file.Mode(), 0);
}

TEST_F(FileTest, FailureCarriesPathErrorAndFixedText) {
  const std::wstring path = (folder_ / "missing.bin").wstring();
  t_File file(path);
  try {
    file.Open(t_File::ReadOnly);
    FAIL() << "opened a missing file";
  } catch (const Bad& failure) {
    // The checks run on a copy, so the path and the system error must survive copying the
    // exception.
    const Bad copy = failure;
    EXPECT_EQ(copy.Code(), Bad::OpenFailed);
    EXPECT_NE(copy.SystemError().Code(), 0u);
    EXPECT_EQ(copy.Path(), path);
    EXPECT_STREQ(copy.what(), "MOX::sys::file::bad_operation_exception");
  }
  try {
    file.View(1, 0);
  } catch (const std::exception& failure) {
    EXPECT_STREQ(failure.what(), "MOX::sys::file::bad_operation_exception");
  }
}

TEST_F(FileTest, ViewsAtUnalignedOffsets) {
  const fs::path path = folder_ / "data.bin";
  const std::string bytes = Pattern(3 * 65536 + 777);
  WriteAll(path, bytes);
  t_File file(path.wstring());
  file.Open(t_File::ReadOnly);
  // Systems map only from multiples of a page or granule (commonly 4096 or 65536), so the offsets
  // lie on, just before and just after such borders. The view must still begin at the exact byte
  // asked for.
  const uint64_t offsets[] = {0, 1, 4095, 4096, 4097, 65535, 65536, 65537, 131071, 3 * 65536 + 700};
  for (uint64_t offset : offsets) {
    SCOPED_TRACE(offset);
    // The file has 197385 bytes, so the last offset, 197308, leaves 77 and the size is cut from
    // 5000 to 77.
    const uint32_t size = static_cast<uint32_t>(std::min<uint64_t>(5000, bytes.size() - offset));
    auto [begin, end] = file.View(size, offset);
    ASSERT_EQ(end - begin, static_cast<ptrdiff_t>(size));
    EXPECT_EQ(std::memcmp(begin, bytes.data() + offset, size), 0);
  }
}

TEST_F(FileTest, RangeChecksAtTheEnd) {
  const fs::path path = folder_ / "data.bin";
  WriteAll(path, Pattern(20));
  t_File file(path.wstring());
  // The mode is judged before the range: an unopened file has size 0, yet the answer is not
  // RangeBeyondEnd.
  EXPECT_EQ(FailureCode([&] { file.View(1, 0); }), Bad::WrongMode);
  file.Open(t_File::ReadOnly);
  struct Case {
    uint32_t size;
    uint64_t offset;
    int32_t failure;
  };
  // The offset is judged before the size, so even an empty range fails at 21. The last two rows
  // guard against wrapping sums: UINT32_MAX + 1 is 0 in 32 bits, and 1 + UINT64_MAX is 0 in 64
  // bits, which would both seem to lie inside the file.
  const Case cases[] = {
      {0, 20, 0},                       // empty range at the end
      {20, 0, 0},                       // the whole file
      {1, 19, 0},                       // the last byte
      {0, 21, Bad::OffsetBeyondEnd},    // one past the end
      {2, 19, Bad::RangeBeyondEnd},     // ends one byte past the end
      {21, 0, Bad::RangeBeyondEnd},
      {UINT32_MAX, 1, Bad::RangeBeyondEnd},
      {1, UINT64_MAX, Bad::OffsetBeyondEnd},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.size << " at " << c.offset);
    EXPECT_EQ(FailureCode([&] { file.View(c.size, c.offset); }), c.failure);
  }
  // A 0-byte range maps nothing.
  EXPECT_EQ(file.View(0, 20).first, nullptr);
  // The object stays usable after a failed range.
  EXPECT_EQ(file.View(20, 0).second - file.View(20, 0).first, 20);
}

TEST_F(FileTest, ReplaceNeedsWriteMode) {
  const fs::path path = folder_ / "data.bin";
  WriteAll(path, Pattern(20));
  t_File file(path.wstring());
  EXPECT_EQ(FailureCode([&] { file.Replace(1u, 0, 0); }), Bad::WrongMode);
  file.Open(t_File::ReadOnly);
  EXPECT_EQ(FailureCode([&] { file.Replace(1u, 0, 0); }), Bad::WrongMode);
  // Ten bytes for ten would leave the length alone, but the range handed out is for writing, so
  // read-only mode is still refused.
  EXPECT_EQ(FailureCode([&] { file.Replace(10u, 10, 0); }), Bad::WrongMode);
  file.Close();
  EXPECT_EQ(FailureCode([&] { file.View(1, 0); }), Bad::WrongMode);
  EXPECT_EQ(ReadAll(path), Pattern(20));
}

// Each case replaces `old_size` bytes at `offset` of a file of `initial` bytes
// with `new_size` bytes filled with 0xEE, and compares with the same edit of a
// string.
TEST_F(FileTest, ReplaceGrowsAndShrinksInPlace) {
  struct Case {
    const char* name;
    size_t initial;
    uint64_t offset;
    uint64_t old_size;
    uint32_t new_size;
    int32_t mode;
  };
  // Inserting 10 at 5 of 20 moves the 15 tail bytes from 5 to 15, over part of themselves, so a
  // growing move must not overwrite bytes it has yet to read. Replacing 10 at 5 by 2 moves the
  // last 5 bytes from 15 down to 7 and leaves 12.
  const Case cases[] = {
      {"insert 10 at 5 of 20", 20, 5, 0, 10, t_File::ReadWrite},
      {"replace 10 at 5 by 2", 20, 5, 10, 2, t_File::ReadWrite},
      {"fill a new empty file", 0, 0, 0, 1000, t_File::ReadWrite | t_File::Temporary},
      {"whole content, longer", 300, 0, 300, 70000, t_File::ReadWrite | t_File::Temporary},
      {"whole content, shorter", 70000, 0, 70000, 5, t_File::ReadWrite},
      {"same size only maps", 100, 40, 30, 30, t_File::ReadWrite},
      {"append at the end", 100, 100, 0, 9, t_File::ReadWrite},
      {"cut the last bytes", 100, 90, 10, 0, t_File::ReadWrite},
      {"grow across granules", 200000, 65537, 3, 70001, t_File::ReadWrite},
      {"shrink across granules", 200000, 1, 131072, 7, t_File::ReadWrite},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path path = folder_ / "data.bin";
    std::string expected = Pattern(c.initial, 3);
    // All cases share one file name, so an empty start has to delete the previous case's file for
    // Open to create a new one.
    if (c.initial > 0) WriteAll(path, expected); else fs::remove(path);
    expected.replace(c.offset, c.old_size, std::string(c.new_size, '\xEE'));
    {
      t_File file(path.wstring());
      file.Open(c.mode);
      auto [begin, end] = file.Replace(c.new_size, c.old_size, c.offset);
      ASSERT_EQ(end - begin, static_cast<ptrdiff_t>(c.new_size));
      // An empty range may begin at null, which memset must not be given even for 0 bytes.
      if (c.new_size > 0) std::memset(begin, 0xEE, c.new_size);
      EXPECT_EQ(file.Size(), expected.size());
    }
    // The t_File is gone by now. Temporary cases are read back too, so that flag must not delete
    // the file on closing.
    EXPECT_EQ(ReadAll(path), expected);
  }
}

TEST_F(FileTest, CountAndElementSizeForm) {
  const fs::path path = folder_ / "data.bin";
  WriteAll(path, Pattern(10));
  t_File file(path.wstring());
  file.Open(t_File::ReadWrite);
  // The last two arguments are the old size and the offset: 3 elements of 4 bytes go in at 10, the
  // end of the file, which makes 22.
  auto [begin, end] = file.Replace(uint64_t{3}, uint64_t{4}, 0, 10);
  EXPECT_EQ(end - begin, 12);
  EXPECT_EQ(file.Size(), 22u);
  // The product is 2^32, one more than a 32-bit size can hold; cut to 32 bits it would be 0 and
  // pass as an empty replacement.
  EXPECT_THROW(file.Replace(uint64_t{0x10000}, uint64_t{0x10000}, 0, 0), SafeIntException);
  try {
    // This product, 2^80, does not fit 64 bits either.
    file.Replace(uint64_t{1} << 40, uint64_t{1} << 40, 0, 0);
  } catch (const SafeIntException& overflow) {
    EXPECT_EQ(overflow.m_code, mox::sys::SafeIntArithmeticOverflow);
  }
  EXPECT_EQ(file.Size(), 22u);  // nothing changed
}

TEST_F(FileTest, ShrinkToZeroLeavesAnOpenEmptyFile) {
  const fs::path path = folder_ / "data.bin";
  WriteAll(path, Pattern(5000));
  t_File file(path.wstring());
  file.Open(t_File::ReadWrite);
  auto range = file.Replace(0u, 5000, 0);
  EXPECT_EQ(range.first, range.second);
  EXPECT_EQ(file.Size(), 0u);
  EXPECT_EQ(file.Mode(), t_File::ReadWrite);
  // The file is still open, so the cut must reach the disk in Replace, not in Close.
  EXPECT_EQ(fs::file_size(path), 0u);
  // Without a mapping a non-empty view cannot be mapped; growing maps again.
  EXPECT_EQ(FailureCode([&] { file.View(1, 0); }), Bad::RangeBeyondEnd);
  std::memcpy(file.Replace(4u, 0, 0).first, "abcd", 4);
  file.Close();
  EXPECT_EQ(ReadAll(path), "abcd");
}

// A tail longer than the 32 MiB move buffer goes in several chunks; the result
// must equal the one-step edit of the same bytes.
TEST_F(FileTest, TailOver32MiBMovesInChunks) {
  const fs::path path = folder_ / "big.bin";
  // Behind offset 3 lie 67121206 bytes: two full chunks of 33554432 and a rest of 12342.
  const size_t size = 2 * 0x2000000 + 12345;
  std::string expected = Pattern(size, 7);
  WriteAll(path, expected);
  t_File file(path.wstring());
  file.Open(t_File::ReadWrite);
  // The tail moves up by only 5 bytes, so chunks must go last to first; otherwise each would
  // overwrite the start of the next before it is read.
  std::memcpy(file.Replace(5u, 0, 3).first, "12345", 5);
  expected.insert(3, "12345");
  // Here the tail moves down by 69999 bytes, which needs the opposite order, first to last.
  file.Replace(1u, 70000, 100).first[0] = 'x';
  expected.replace(100, 70000, "x");
  file.Close();
  // EXPECT_EQ would print both strings, over 64 MiB each, on a mismatch.
  EXPECT_TRUE(ReadAll(path) == expected);
}

TEST_F(FileTest, MoveTransfersOwnership) {
  const fs::path path = folder_ / "data.bin";
  WriteAll(path, Pattern(64));
  t_File first(path.wstring());
  first.Open(t_File::ReadOnly);
  const uint8_t* begin = first.View(64, 0).first;
  t_File second(std::move(first));
  EXPECT_EQ(second.Size(), 64u);
  // The moved-from object must act like one never opened: size 0, and WrongMode for a view.
  EXPECT_EQ(first.Size(), 0u);
  EXPECT_EQ(FailureCode([&] { first.View(1, 0); }), Bad::WrongMode);
  EXPECT_EQ(std::memcmp(begin, Pattern(64).data(), 64), 0);  // the view moved along
  t_File third(L"other");
  third = std::move(second);
  EXPECT_EQ(third.Path(), path.wstring());
  EXPECT_EQ(third.View(4, 60).second - third.View(4, 60).first, 4);
}

// On a disk too small for what is asked, growing a file, or writing through a
// view where the file has no storage yet, fails with the system's "disk full"
// error. Nothing faults (a write through a mapping into space the disk cannot
// give kills the process), and the file keeps its bytes.
TEST(FileOnAFullDisk, ShortageFailsAndKeepsTheBytes) {
#ifdef _WIN32
  if (GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr)
    GTEST_SKIP() << "under Wine, setting a file's end makes a sparse Linux file that no disk limit stops";
#endif
  ke_test::t_SmallDisk disk(256);
  if (disk.Path().empty()) GTEST_SKIP() << disk.Why();
#ifdef _WIN32
  const uint32_t disk_full = ERROR_DISK_FULL;
#else
  const uint32_t disk_full = ENOSPC;
#endif
  struct Case {
    const char* name;
    size_t initial;
    uint64_t offset;
    uint64_t old_size;
    uint32_t new_size;
    bool sparse;  // the initial bytes are a hole: a length without storage
    int32_t code;
  };
  // Growth fails when the end is set. Writing over a hole keeps the length, so the shortage
  // appears only on mapping. The shrinking case fails too, because its tail of 978944 bytes would
  // have to be stored at 8192.
  const Case cases[] = {
      {"fill a new empty file", 0, 0, 0, 1 << 20, false, Bad::SetEndFailed},
      {"insert before a tail", 100000, 10, 0, 1 << 20, false, Bad::SetEndFailed},
      {"append at the end", 100000, 100000, 0, 1 << 20, false, Bad::SetEndFailed},
      {"replace a range by a larger one", 100000, 4096, 50000, 1 << 20, false, Bad::SetEndFailed},
#ifndef _WIN32
      // Windows files have no holes unless asked for.
      {"write over a hole", 1 << 20, 0, 1 << 20, 1 << 20, true, Bad::MapViewFailed},
      {"grow a range in a hole", 1 << 20, 4096, 65536, 65536 * 2, true, Bad::SetEndFailed},
      {"shrink a range in a hole", 1 << 20, 4096, 65536, 4096, true, Bad::SetEndFailed},
#endif
  };
  const std::wstring path = disk.Path() + L"data.bin";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string expected = c.sparse ? std::string(c.initial, '\0') : Pattern(c.initial, 5);
#ifndef _WIN32
    if (c.sparse) {
      ke_test::WriteFile(path, "");
      // Lengthening an empty file this way adds no storage; the hole reads as zeros, which is what
      // `expected` holds.
      ASSERT_EQ(truncate(mox::sys::ToSystemName(path).c_str(), static_cast<off_t>(c.initial)), 0);
    }
#endif
    if (!c.sparse) ke_test::WriteFile(path, expected);
    {
      t_File file(path);
      file.Open(t_File::ReadWrite);
      try {
        // The shortage has to surface in this call, since a later write through the range has no
        // way to report it.
        file.Replace(c.new_size, c.old_size, c.offset);
        ADD_FAILURE() << "the range was handed out";
      } catch (const Bad& failure) {
        EXPECT_EQ(failure.Code(), c.code);
        EXPECT_EQ(failure.SystemError().Code(), disk_full);
        EXPECT_EQ(failure.Path(), path);
      }
    }
    // The length is compared as well, so a failed growth may not leave the file longer.
    EXPECT_EQ(ke_test::ReadFile(path), expected);
    // The next case needs this file's space back, hence the hard stop if deleting fails.
    ASSERT_TRUE(mox::sys::DeleteFilePath(path).Ok());
  }
}

#ifdef _WIN32
// While a t_File holds a file, others may read it but not write it.
TEST_F(FileTest, OthersMayReadButNotWrite) {
  const fs::path path = folder_ / "data.bin";
  WriteAll(path, Pattern(64));
  t_File holder(path.wstring());
  holder.Open(t_File::ReadOnly);
  t_File reader(path.wstring());
  EXPECT_EQ(FailureCode([&] { reader.Open(t_File::ReadOnly); }), 0);
  // Both open objects only read, so it is their sharing mode that keeps the writer out.
  t_File writer(path.wstring());
  EXPECT_EQ(FailureCode([&] { writer.Open(t_File::ReadWrite); }), Bad::OpenFailed);
}
#endif

}  // namespace
