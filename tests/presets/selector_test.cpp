// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include "presets/selector.h"

namespace {

TEST(PresetSelector, RowStepDropsTheFraction) {
  // The expected values are 1.4 times the argument, cut to an integer: 16 * 1.4 = 22.4 gives 22.
  EXPECT_EQ(PresetRowStep(13), 18);  // 18.2
  EXPECT_EQ(PresetRowStep(10), 14);
  EXPECT_EQ(PresetRowStep(16), 22);  // 22.4
}

TEST(PresetSelector, StretchIsOneStepPerPresetAfterTheFirst) {
  EXPECT_EQ(PresetStretch(1, 18), 0);
  EXPECT_EQ(PresetStretch(4, 18), 54);
  // No presets must give 0 too, not the -18 of (0 - 1) * 18.
  EXPECT_EQ(PresetStretch(0, 18), 0);
}

TEST(PresetSelector, AnyPresetOn) {
  std::vector<t_Preset> presets(3);
  EXPECT_FALSE(AnyPresetOn(presets));
  presets[2].on = true;
  EXPECT_TRUE(AnyPresetOn(presets));
  EXPECT_FALSE(AnyPresetOn({}));
}

}  // namespace
