#include <gtest/gtest.h>

#include "headless_gui.h"
#include "modes/edit/edit_page.h"
#include "ui/extra_fonts.h"

namespace norvane {
namespace {

// The editor's faces come from the system's Liberation fonts, loaded on first use.
TEST(EditorFaces, AFaceIsLoadedOnceAndUsedFromTheNextFrame) {
  test::HeadlessGui h;
  Gui& gui = *h.gui;
  const int textures = h.platform.textures;
  ImFont* first = nullptr;
  h.frame([&] { first = editor_face(gui, "Times-BoldItalic"); });
  EXPECT_EQ(first, nullptr) << "the frame that loads it uses the default font";
  ASSERT_EQ(h.platform.textures, textures + 1) << "fonts-liberation2 missing? scripts/install-deps installs it";
  ImFont* next = nullptr;
  h.frame([&] { next = editor_face(gui, "Times-BoldItalic"); });
  ASSERT_NE(next, nullptr);
  EXPECT_EQ(next, extra_font(gui, "norva-Times-BoldItalic"));
  EXPECT_NE(next->FindGlyphNoFallback(0x20AC), nullptr) << "the euro sign";
  h.frame([&] { editor_face(gui, "Times-BoldItalic"); });
  EXPECT_EQ(h.platform.textures, textures + 1) << "read once";
  // Bytes that aren't a face make no family.
  EXPECT_FALSE(add_extra_font(gui, "norva-broken", {1, 2, 3}));
  EXPECT_EQ(extra_font(gui, "norva-broken"), nullptr);
}

TEST(InlineEditor, SizeAndBoxFollowTheZoomAndTheReplacedLine) {
  struct Case {
    double size;
    float scale, px;
  };
  const Case sizes[] = {{12, 0.5f, 6}, {1, 3, 4}, {1000, 1, 400}, {14, 1.5f, 21}};
  for (const Case& c : sizes) EXPECT_FLOAT_EQ(editor_font_px(c.size, c.scale), c.px) << c.size << " at " << c.scale;

  // An empty text (laid out as one space) still gets one line and 80 × min(scale, 2).
  ViewRect empty = editor_box(ImVec2(100, 200), 1, 12, ImVec2(3, 12), std::nullopt);
  EXPECT_FLOAT_EQ(empty.min_x, 97);
  EXPECT_FLOAT_EQ(empty.min_y, 200 - 0.78f * 12 - 2);
  EXPECT_FLOAT_EQ(empty.width(), 80);
  EXPECT_FLOAT_EQ(empty.height(), 16);
  EXPECT_FLOAT_EQ(editor_box(ImVec2(0, 0), 3, 12, ImVec2(3, 12), std::nullopt).width(), 160);
  // A changed line 300 points wide at scale 1 keeps at least 306 pixels under the text.
  EXPECT_FLOAT_EQ(editor_box(ImVec2(0, 0), 1, 12, ImVec2(50, 12), 300.0).width(), 306);
  EXPECT_FLOAT_EQ(editor_box(ImVec2(0, 0), 1, 12, ImVec2(400, 14), 300.0).width(), 424);
  EXPECT_FLOAT_EQ(editor_box(ImVec2(0, 0), 1, 12, ImVec2(400, 14), 300.0).height(), 18);
}

}  // namespace
}  // namespace norvane
