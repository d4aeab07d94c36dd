#include <gtest/gtest.h>

#include "presets/selector.h"

namespace {

TEST(PresetSelector, RowStepDropsTheFraction) {
  EXPECT_EQ(PresetRowStep(13), 18);  // 18.2
  EXPECT_EQ(PresetRowStep(10), 14);
  EXPECT_EQ(PresetRowStep(16), 22);  // 22.4
}

TEST(PresetSelector, StretchIsOneStepPerPresetAfterTheFirst) {
  EXPECT_EQ(PresetStretch(1, 18), 0);
  EXPECT_EQ(PresetStretch(4, 18), 54);
  EXPECT_EQ(PresetStretch(0, 18), 0);
}

TEST(PresetSelector, OnlyClicksOnExistingBoxesCount) {
  struct t_Case {
    uint32_t id, code;
    bool counts;
    size_t index;
  } cases[] = {
      {1007, 0, true, 0}, {1010, 0, true, 3}, {1011, 0, false, 0},  // one past the last box
      {1006, 0, false, 0}, {1008, 1, false, 0},                       // not BN_CLICKED
      {0, 0, false, 0},
  };
  for (const t_Case& c : cases) {
    size_t index = 99;
    EXPECT_EQ(PresetBoxClicked(c.id, c.code, 4, index), c.counts) << c.id << "/" << c.code;
    if (c.counts) {
      EXPECT_EQ(index, c.index);
    }
  }
}

TEST(PresetSelector, AnyPresetOn) {
  std::vector<t_Preset> presets(3);
  EXPECT_FALSE(AnyPresetOn(presets));
  presets[2].on = true;
  EXPECT_TRUE(AnyPresetOn(presets));
  EXPECT_FALSE(AnyPresetOn({}));
}

}  // namespace
