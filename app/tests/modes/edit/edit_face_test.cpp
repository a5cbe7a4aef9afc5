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

}  // namespace
}  // namespace norvane
