// SPDX-License-Identifier: GPL-2.0-or-later
// What the window's resources stand for: the engine's verdicts and sizes
// mapped to the window's text, bitmap and control numbers.
#include "app/resource_map.h"

#include <gtest/gtest.h>

#include "notify/taskbar_state.h"

namespace {

TEST(ResourceMap, EachDropMessageHasItsText) {
  EXPECT_EQ(DropMessageText(t_DropMessage::kAddToQueue), 121u);
  EXPECT_EQ(DropMessageText(t_DropMessage::kNotSupported), 119u);
  EXPECT_EQ(DropMessageText(t_DropMessage::kNoPresetSelected), 120u);
}

TEST(ResourceMap, TheThumbnailStripFollowsTheScreensResolution) {
  struct t_Case {
    int dpi;
    uint32_t bitmap;
  };
  const t_Case cases[] = {
      {0, 118},   {96, 118},  {116, 118}, {117, 119}, {120, 119},
      {140, 119}, {141, 120}, {144, 120}, {192, 120}, {480, 120},
  };
  for (const t_Case& c : cases) EXPECT_EQ(ThumbStripBitmap(ThumbImageSize(c.dpi)), c.bitmap) << c.dpi << " dpi";
}

TEST(ResourceMap, OnlyClicksOnExistingPresetBoxesCount) {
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

}  // namespace
