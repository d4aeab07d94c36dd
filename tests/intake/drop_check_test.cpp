// SPDX-License-Identifier: GPL-2.0-or-later
#include "intake/drop_check.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/avi_builder.h"
#include "tests/support/temp_folder.h"

namespace {

// Runs JudgeDrop over one table of dragged path lists, backed by files laid out in a temporary
// folder. Each list is judged twice, first with the flag true for the verdict in the table, then
// with it false. The files must be written before the first call, because a single .avi is judged
// by its contents.
constexpr t_DropMessage kNotSupported = t_DropMessage::kNotSupported;
constexpr t_DropMessage kNoPreset = t_DropMessage::kNoPresetSelected;
constexpr t_DropMessage kAddToQueue = t_DropMessage::kAddToQueue;

TEST(JudgeDrop, OneFileIsLookedAtSeveralOrAFolderAreTakenUnopened) {
  ke_test::t_TempFolder folder;
  const std::wstring good = folder / L"good.AVI";
  ke_test::WriteFile(good, ke_test::MakeAvi({}));
  ke_test::t_AviShape foreign;
  foreign.compression = "XVID";
  const std::wstring other = folder / L"other.avi";
  ke_test::WriteFile(other, ke_test::MakeAvi(foreign));
  const std::wstring text = folder / L"notes.txt";
  ke_test::WriteFile(text, "not a clip");
  const std::wstring fake = folder / L"fake.avi";
  // Carries the RIFF letters but no AVI structure, so neither the extension nor the first four
  // bytes may be enough.
  ke_test::WriteFile(fake, "RIFF but not really");
  ke_test::MakeFolder(folder / L"clips");

  struct t_Case {
    const char* what;
    std::vector<std::wstring> paths;
    bool accept;
    t_DropMessage message;
  };
  // The text file and the XVID clip are refused alone, yet pass as a pair. x.avs is never written,
  // so its acceptance can rest only on the name.
  const t_Case cases[] = {
      {"supported AVI", {good}, true, kAddToQueue},
      {"other compression", {other}, false, kNotSupported},
      {"not an AVI inside", {fake}, false, kNotSupported},
      {"missing AVI", {folder / L"gone.avi"}, false, kNotSupported},
      {"script by name only", {folder / L"x.avs"}, true, kAddToQueue},
      {"text file", {text}, false, kNotSupported},
      {"four-letter extension", {folder / L"x.avis"}, false, kNotSupported},
      {"no extension", {folder / L"x"}, false, kNotSupported},
      {"folder", {folder / L"clips"}, true, kAddToQueue},
      {"several of any kind", {text, other}, true, kAddToQueue},
      {"nothing (not file data)", {}, false, kNotSupported},
  };
  for (const t_Case& c : cases) {
    const t_DropVerdict verdict = JudgeDrop(c.paths, true);
    EXPECT_EQ(verdict.accept, c.accept) << c.what;
    EXPECT_EQ(verdict.message, c.message) << c.what;
    // Without a ticked preset every drag is refused with the preset text.
    const t_DropVerdict no_preset = JudgeDrop(c.paths, false);
    EXPECT_FALSE(no_preset.accept) << c.what;
    // For notes.txt the first call gives kNotSupported and this one kNoPreset: the preset outranks
    // the paths.
    EXPECT_EQ(no_preset.message, kNoPreset) << c.what;
  }
}

}  // namespace
