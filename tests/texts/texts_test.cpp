// SPDX-License-Identifier: GPL-2.0-or-later
#include "texts/texts.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Looks up texts by number and compares them, in English and Russian, with what the tables here
// expect. One parameterised suite compares chosen rows letter by letter, a sweep checks which
// numbers have a text, and the other tests cover the stability of returned pointers and the choice
// of language. The locale test rewrites the environment of the whole process, so the test of the
// starting language must run before it or in a process of its own.
struct t_TextCase {
  // Becomes the last part of the test's name, so it must be unique in the table and hold only
  // letters, digits and underscores.
  const char* name;
  uint32_t id;      // the name the code knows it by
  uint32_t number;  // its number in the Windows string table, which never changes
  const wchar_t* english;
  const wchar_t* russian;
};

class ResourceTexts : public ::testing::TestWithParam<t_TextCase> {};

TEST_P(ResourceTexts, BothLanguagesHoldTheExactText) {
  const t_TextCase& c = GetParam();
  // The lookups below go by the constant, so without this check a constant and its text could move
  // to another number together and still pass.
  EXPECT_EQ(c.id, c.number);
  // The language is passed in, so both columns are checked whatever environment the test runs in.
  const wchar_t* english = ResourceTextIn(c.id, t_Language::English);
  const wchar_t* russian = ResourceTextIn(c.id, t_Language::Russian);
  // Stops here on a missing text, because building a std::wstring from null is undefined.
  ASSERT_NE(english, nullptr);
  ASSERT_NE(russian, nullptr);
  // With a std::wstring on one side the comparison is by content, not by address, so trailing
  // blanks and tabs count.
  EXPECT_EQ(std::wstring(english), c.english);
  EXPECT_EQ(std::wstring(russian), c.russian);
}

// The table's ends, the labels whose blanks and final tab matter, the prompt
// with its line feeds, and the close question naming this program.
INSTANTIATE_TEST_SUITE_P(
    Table, ResourceTexts,
    ::testing::Values(
        t_TextCase{"ColumnNumber", text_id::kNumberHeader, 103, L"#", L"\u2116"},
        t_TextCase{"StatePending", text_id::kStatePending, 111, L"pending",
                   L"\u043e\u0436\u0438\u0434\u0430\u043d\u0438\u0435"},
        t_TextCase{"SourceLabel", text_id::kSourceLabel, 122, L"Source:  \t",
                   L"\u0418\u0441\u0445\u043e\u0434\u043d\u0438\u043a: \t"},
        t_TextCase{"StageLabel", text_id::kStageLabel, 126, L"Stage:   \t",
                   L"\u0412\u044b\u043f\u043e\u043b\u043d\u044f\u0435\u0442\u0441\u044f:\t"},
        t_TextCase{"ErrorLabel", text_id::kErrorLabel, 127, L"Error:   \t",
                   L"\u041e\u0448\u0438\u0431\u043a\u0430:   \t"},
        t_TextCase{"Prompt", text_id::kEmptyListHint, 134,
                   L"Select encoding preset(s),\ndrop video files here\n or click to browse for them.",
                   L"\u0412\u044b\u0431\u0435\u0440\u0438\u0442\u0435 \u0440\u0435\u0436\u0438\u043c(\u044b) "
                   L"\u043a\u043e\u0434\u0438\u0440\u043e\u0432\u0430\u043d\u0438\u044f,\n"
                   L"\u043f\u0435\u0440\u0435\u0442\u0430\u0449\u0438\u0442\u0435 \u0432\u0438\u0434\u0435\u043e "
                   L"\u043a\u043b\u0438\u043f\u044b \u0432 \u044d\u0442\u043e \u043e\u043a\u043d\u043e\n "
                   L"\u0438\u043b\u0438 \u043a\u043b\u0438\u043a\u043d\u0438\u0442\u0435, \u0447\u0442\u043e"
                   L"\u0431\u044b \u043e\u0442\u043a\u0440\u044b\u0442\u044c \u0434\u0438\u0430\u043b\u043e\u0433 "
                   L"\u0432\u044b\u0431\u043e\u0440\u0430 \u0444\u0430\u0439\u043b\u043e\u0432."},
        t_TextCase{"CloseQuestion", text_id::kCloseQuestion, 141,
                   L"Do you want to cancel all unfinished tasks and close Kivra Encoder?",
                   L"\u0412\u044b \u0434\u0435\u0439\u0441\u0442\u0432\u0438\u0442\u0435\u043b\u044c\u043d\u043e "
                   L"\u0445\u043e\u0442\u0438\u0442\u0435 \u043e\u0442\u043c\u0435\u043d\u0438\u0442\u044c "
                   L"\u0432\u0441\u0435 \u043d\u0435\u0437\u0430\u0432\u0435\u0440\u0448\u0435\u043d\u043d\u044b"
                   L"\u0435 \u0437\u0430\u0434\u0430\u043d\u0438\u044f \u0438 \u0437\u0430\u043a\u0440\u044b"
                   L"\u0442\u044c Kivra Encoder?"},
        t_TextCase{"EncodingInProgress", text_id::kEncodingInProgress, 142, L"Encoding in progress.",
                   L"\u041e\u0441\u0443\u0449\u0435\u0441\u0442\u0432\u043b\u044f\u0435\u0442\u0441\u044f "
                   L"\u043a\u043e\u0434\u0438\u0440\u043e\u0432\u0430\u043d\u0438\u0435."},
        t_TextCase{"WaitingForOtherEncoder", text_id::kWaitingForOtherEncoder, 143,
                   L"waiting for another encoder in this folder",
                   L"\u043e\u0436\u0438\u0434\u0430\u043d\u0438\u0435 \u0434\u0440\u0443\u0433\u043e\u0433\u043e "
                   L"\u043a\u043e\u0434\u0438\u0440\u043e\u0432\u0449\u0438\u043a\u0430 \u0432 "
                   L"\u044d\u0442\u043e\u0439 \u043f\u0430\u043f\u043a\u0435"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ResourceText, EveryIdOfTheTableExistsInBothLanguagesAndNoOther) {
  std::vector<uint32_t> ids;
  // The numbers form two blocks, 62 from 103 to 164 and 9 from 190 to 198, so 71 in all. A text
  // added outside them needs a change here.
  for (uint32_t id = 103; id <= 164; ++id) ids.push_back(id);
  for (uint32_t id = 190; id <= 198; ++id) ids.push_back(id);
  for (uint32_t id : ids) {
    EXPECT_NE(ResourceTextIn(id, t_Language::English), nullptr) << id;
    EXPECT_NE(ResourceTextIn(id, t_Language::Russian), nullptr) << id;
  }
  // 102, 165, 189 and 199 lie directly beside the two blocks and catch a bound that is off by one;
  // 0 and 1000 lie far outside.
  for (uint32_t id : {0u, 102u, 165u, 189u, 199u, 1000u}) {
    EXPECT_EQ(ResourceText(id), nullptr) << id;
    EXPECT_EQ(ResourceTextIn(id, t_Language::English), nullptr) << id;
  }
}

TEST(ResourceText, TextsLiveForTheProcessAndAreStable) {
  const wchar_t* first = ResourceText(text_id::kStateProcessing);
  ASSERT_NE(first, nullptr);
  // Compares the addresses, not the letters: a second lookup must give the same pointer.
  EXPECT_EQ(first, ResourceText(text_id::kStateProcessing));
}

// The language the process was started in: CTest runs this program once with
// an English and once with a Russian environment and names the expectation.
TEST(ResourceText, FollowsTheUserInterfaceLanguage) {
  const char* expected = std::getenv("KE_EXPECT_LANGUAGE");
  // Leaves before the std::string below would be built from null.
  if (expected == nullptr) GTEST_SKIP() << "run without a language expectation";
  // Only the exact value "ru" expects Russian; anything else, even an empty value, expects
  // English.
  const t_Language language = std::string(expected) == "ru" ? t_Language::Russian : t_Language::English;
  EXPECT_EQ(UserLanguage(), language);
  EXPECT_STREQ(ResourceText(text_id::kStatusHeader), ResourceTextIn(text_id::kStatusHeader, language));
}

#ifndef _WIN32
// Null leaves a variable unset, while "" sets it to nothing; the table needs both.
struct t_LocaleCase {
  const char* lc_all;
  const char* lc_messages;
  const char* lang;
  t_Language expected;
};

TEST(UserLanguage, FirstSetVariableDecides) {
  // LC_ALL goes before LC_MESSAGES, and that before LANG: in the fourth row "C" gives English
  // although the other two say ru_RU. "rus" shows that beginning with "ru" is not enough.
  const t_LocaleCase cases[] = {
      {nullptr, nullptr, "ru_RU.UTF-8", t_Language::Russian},
      {nullptr, nullptr, "de_DE.UTF-8", t_Language::English},
      {nullptr, "ru_RU", "en_US.UTF-8", t_Language::Russian},
      {"C", "ru_RU", "ru_RU", t_Language::English},
      {"", "", "ru", t_Language::Russian},  // empty variables do not count
      {nullptr, nullptr, "rus", t_Language::English},
      {nullptr, nullptr, nullptr, t_Language::English},
  };
  for (const t_LocaleCase& c : cases) {
    const char* names[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
    const char* values[] = {c.lc_all, c.lc_messages, c.lang};
    for (int i = 0; i < 3; ++i) {
      // Each row sets or clears all three variables, otherwise a value from the row before, such
      // as "C" in LC_ALL, would decide this one.
      if (values[i]) setenv(names[i], values[i], 1); else unsetenv(names[i]);
    }
    // The expected language changes from row to row within one process, so UserLanguage must read
    // the environment on each call and not keep its first answer.
    EXPECT_EQ(UserLanguage(), c.expected)
        << (c.lc_all ? c.lc_all : "-") << " " << (c.lc_messages ? c.lc_messages : "-") << " "
        << (c.lang ? c.lang : "-");
  }
}
#endif

}  // namespace
