/*
 * Checks the tiles that list saved Sig pictures, and the layout and wording helpers around them.
 * The first test feeds plain numbers to pure functions. The second saves two pictures in temporary
 * folders, draws the tiles in a headless window and clicks at computed positions. State left by
 * one click carries over to the next, so the order of the clicks is part of the test.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "base/folders.h"
#include "documents/settings_sections.h"
#include "headless_gui.h"
#include "modes/fill/fill_strip.h"
#include "modes/fill/sig_store.h"
#include "modes/fill/sig_texture.h"
#include "modes/fill/sig_tiles.h"
#include "modes/fill/sig_window.h"
#include "test_support.h"

namespace norvane {
namespace {

namespace fs = std::filesystem;

TEST(SigTiles, PicturesFitAndWindowStaysOnScreen) {
  // The smaller scale wins: min(100/400, 50/100) is 0.25, so the picture becomes 100 by 25 and (50
  // − 25) / 2 leaves 12.5 above it.
  const FitBox wide = fit_picture(ImVec2(0, 0), ImVec2(100, 50), 400, 100);
  EXPECT_FLOAT_EQ(wide.max.x - wide.min.x, 100);
  EXPECT_FLOAT_EQ(wide.min.y, 12.5f);
  const FitBox tall = fit_picture(ImVec2(0, 0), ImVec2(100, 50), 10, 100);
  EXPECT_FLOAT_EQ(tall.max.y - tall.min.y, 50);
  EXPECT_FLOAT_EQ(tall.min.x, 47.5f);
  const FitBox flat = fit_picture(ImVec2(0, 0), ImVec2(100, 50), 10, 0);  // 0 high counts as 1
  EXPECT_FLOAT_EQ(flat.max.x - flat.min.x, 100);

  EXPECT_FLOAT_EQ(sig_window_left(500, 0, 1280, 520), 452);
  // The right bound applies here: 1280 − 520 − 8 = 752.
  EXPECT_FLOAT_EQ(sig_window_left(1270, 0, 1280, 520), 752);
  EXPECT_FLOAT_EQ(sig_window_left(10, 0, 400, 520), 8);  // narrower than the window: the left bound wins

  EXPECT_EQ(fill_field_caption(0), "No fields in this PDF: use Text to type anywhere.");
  EXPECT_EQ(fill_field_caption(1), "1 field");
  EXPECT_EQ(fill_field_caption(2), "2 fields");
  EXPECT_STREQ(sig_kind_label("type"), "Typed");
  EXPECT_STREQ(sig_kind_label("image"), "From a picture");
  EXPECT_STREQ(sig_kind_label("something"), "Drawn");
  EXPECT_EQ(backups_line(1), "1 backup was kept from a save that didn’t finish.");
  EXPECT_EQ(backups_line(3), "3 backups were kept from saves that didn’t finish.");
}

TEST(SigTiles, DeleteAsksInTheTileAndConfirmingForgetsThePick) {
  test::EnvGuard data{"NORVANE_DATA_DIR", test::temp_folder("tiles-data").string()};
  test::EnvGuard cache{"NORVANE_CACHE_DIR", test::temp_folder("tiles-cache").string()};
  sig_list_reload();
  // RGBA takes 4 bytes a pixel, so 4 by 2 pixels need 32.
  const RgbaPicture pic{4, 2, std::vector<std::uint8_t>(32, 100)};
  const auto a = sig_save(pic, "draw", true), b = sig_save(pic, "type", true);
  ASSERT_TRUE(a && b);
  test::HeadlessGui gui;
  FillState fill;
  fill.picked_sig = *a;
  std::optional<Sig> clicked;
  auto draw = [&](ImVec2 mouse, bool down) {
    gui.frame(
        [&] {
          // Zero spacing makes the click positions below depend on the tiles' own gaps alone.
          ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, 0));
          if (auto hit = sig_tiles(gui.gui.get(), sig_list(), fill)) clicked = hit;
          ImGui::PopStyleVar();
        },
        mouse, down);
  };
  // A click takes several frames, because ImGui sees a press or release as a change from the frame
  // before.
  auto click = [&](ImVec2 at) {
    draw(at, false);
    draw(at, true);
    draw(at, false);
  };
  // Tiles run down from the window's inner top, 64 high and 8 apart: b first, then a.
  const float top = ImGui::GetStyle().WindowPadding.y, right = 1280 - ImGui::GetStyle().WindowPadding.x;
  click(ImVec2(right - 20, top + 32));
  EXPECT_EQ(fill.pending_sig_delete, b->id);
  click(ImVec2(right - 20, top + 72 + 32));
  EXPECT_EQ(fill.pending_sig_delete, a->id);
  // Picking b leaves the question in a's tile open, so its Delete button is still there for the
  // next click.
  click(ImVec2(300, top + 32));
  ASSERT_TRUE(clicked);
  EXPECT_EQ(clicked->id, b->id);
  // "Delete" in the asking tile: the rightmost button, 14 in from the edge.
  click(ImVec2(right - 14 - 30, top + 72 + 32));
  EXPECT_FALSE(fill.pending_sig_delete);
  EXPECT_FALSE(fill.picked_sig);
  EXPECT_EQ(sig_list(), (std::vector<Sig>{*b}));
  sig_list_reload();
  sig_textures_release();  // before the GUI context goes
}

}  // namespace
}  // namespace norvane
