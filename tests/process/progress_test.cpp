// SPDX-License-Identifier: GPL-2.0-or-later
// The encoder's status line and percentage out of one tick's bytes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "process/child_process.h"

namespace {

struct t_ProgressCase {
  const char* bytes;
  bool found;
  int32_t percentage;   // when found
  const wchar_t* line;  // when found
};

TEST(ParseProgress, ReadsTheNewestStatusLine) {
  const t_ProgressCase cases[] = {
      {"[ 44.9%] 449/1000\r[ 45.2%] 452/1000\r", true, 45, L"[ 45.2%] 452/1000"},
      {"\r\n[  7.0%] 70/1000\r", true, 7, L"[  7.0%] 70/1000"},
      // Ending inside a status line: its last byte goes as if it ended the line.
      {"[ 45.2%] 452/10", true, 45, L"[ 45.2%] 452/1"},
      {"[100.0%] 1000/1000 frames\r", true, 100, L"[100.0%] 1000/1000 frames"},
      {"[ 99.99%] x\r", true, 99, L"[ 99.99%] x"},  // truncated, not rounded
      {"[1e1%]\r", true, 10, L"[1e1%]"},
      {"[-2.5%]\r", true, -2, L"[-2.5%]"},  // toward zero
      {"[+7.5%]\r", true, 7, L"[+7.5%]"},
      {"[1e-50%]\r", true, 0, L"[1e-50%]"},  // too small for a float: zero
      {"garbage\n[ 3.0%] a\rold\r[ 4.0%] b\r", true, 4, L"[ 4.0%] b"},
      {"[ 5.0%] a [ 6.0%]\r", true, 5, L"[ 5.0%] a [ 6.0%]"},  // the first pair counts
      // Only the first bracket pair is looked at.
      {"[info]: indexing input file [12.5%]\r", false, 0, nullptr},
      {"[%]\r", false, 0, nullptr},
      {"[ %]\r", false, 0, nullptr},
      {"[abc%]\r", false, 0, nullptr},
      {"[ 45.2 %]\r", false, 0, nullptr},  // the whole text must convert
      {"[45.2%\r", false, 0, nullptr},
      {"45.2%]\r", false, 0, nullptr},
      {"[ 45.2%] a\r\r", false, 0, nullptr},  // the newest line is empty
      {"\r", false, 0, nullptr},
      {"[ inf%]\r", false, 0, nullptr},
      {"[ nan%]\r", false, 0, nullptr},
      {"[ 1e30%]\r", false, 0, nullptr},  // beyond a 32-bit integer
      {"[ 1e39%]\r", false, 0, nullptr},  // beyond a float
      {"[+-5%]\r", false, 0, nullptr},
  };
  for (const t_ProgressCase& c : cases) {
    int32_t percentage = -77;
    std::wstring line;
    const bool found = mox::process::ParseProgress(c.bytes, std::strlen(c.bytes), percentage, line);
    EXPECT_EQ(found, c.found) << "bytes: " << c.bytes;
    if (c.found) {
      EXPECT_EQ(percentage, c.percentage) << "bytes: " << c.bytes;
      EXPECT_EQ(line, c.line) << "bytes: " << c.bytes;
    } else {
      EXPECT_EQ(percentage, -77) << "a false result leaves the percentage; bytes: " << c.bytes;
    }
  }
}

TEST(ParseProgress, WorksOnExactlyTheGivenBytes) {
  int32_t percentage = -1;
  std::wstring line;
  EXPECT_FALSE(mox::process::ParseProgress("", 0, percentage, line));
  // Only the first count bytes: what follows is not part of the read.
  const char bytes[] = "[ 12.0%] a\r[ 34.0%] b\r";
  ASSERT_TRUE(mox::process::ParseProgress(bytes, 11, percentage, line));
  EXPECT_EQ(percentage, 12);
  EXPECT_EQ(line, L"[ 12.0%] a");
  // Bytes beyond ASCII widen one by one; a zero byte is just a byte.
  const char odd[] = "[ 8.0%] \xe9\0z\r";
  ASSERT_TRUE(mox::process::ParseProgress(odd, sizeof odd - 1, percentage, line));
  EXPECT_EQ(percentage, 8);
  EXPECT_EQ(line, std::wstring(L"[ 8.0%] \u00e9") + L'\0' + L'z');
}

}  // namespace
