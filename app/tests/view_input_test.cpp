/*
 * Checks two helpers for automated input: one turns a name into a mode, the other lists the
 * pointer positions of a click or a drag.
 */
#include "view_doc.h"

#include <gtest/gtest.h>

namespace norvane {
namespace {

TEST(AutomationInput, ModeNames) {
  EXPECT_EQ(automation_mode_name("VIEW"), Mode::View);
  EXPECT_EQ(automation_mode_name("Annotate"), Mode::Annotate);
  // Letter case is ignored and four spellings mean Fill, but the one with a space is refused
  // below.
  for (const char* fill : {"fill", "sign", "fill-sign", "Fill&Sign"}) EXPECT_EQ(automation_mode_name(fill), Mode::Fill);
  EXPECT_EQ(automation_mode_name("edit"), Mode::Edit);
  EXPECT_EQ(automation_mode_name("pages"), Mode::Pages);
  EXPECT_EQ(automation_mode_name("fill sign"), std::nullopt);
  EXPECT_EQ(automation_mode_name(""), std::nullopt);
}

TEST(AutomationInput, PointerPaths) {
  const auto click = automation_pointer_path(ImVec2(3, 4), std::nullopt);
  ASSERT_EQ(click.size(), 1u);
  EXPECT_EQ(click[0].x, 3);
  const auto drag = automation_pointer_path(ImVec2(0, 10), ImVec2(0.1f, 130));
  // The 120-pixel drag takes 12 steps of 10, and both ends are included, which makes 13 points;
  // index 6 is halfway.
  ASSERT_EQ(drag.size(), 13u);
  EXPECT_EQ(drag.front().y, 10);
  EXPECT_FLOAT_EQ(drag[6].y, 70);
  EXPECT_EQ(drag.back().x, 0.1f);  // the end exactly, not a sum of steps
  EXPECT_EQ(drag.back().y, 130);
}

}  // namespace
}  // namespace norvane
