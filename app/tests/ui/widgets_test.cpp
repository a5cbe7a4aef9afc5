/*
 * Drives the widgets, themes and fonts through a headless GUI and checks sizes, clicks and colours
 * without a real window. A widget is drawn anew in each frame and answers with a Response, so a
 * click is spread over several frames with the mouse moved and pressed between them. Most click
 * tests first draw once to learn where the widget lies, then aim at that place. HeadlessGui has to
 * exist before anything is measured or drawn, because the helpers use the current Gui and the
 * ImGui context.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include <fmt/format.h>
#include <imgui_internal.h>

#include "headless_gui.h"
#include "ui/widgets.h"

namespace norvane {
namespace {

using test::HeadlessGui;

ImVec2 centre(const Response& r) { return ImVec2((r.min.x + r.max.x) / 2, (r.min.y + r.max.y) / 2); }

// The width of one unwrapped line: FLT_MAX sets no limit and 0 turns wrapping off.
float label_width(FontFamily family, float size, const char* text) {
  return Gui::current()->font(family, size)->CalcTextSizeA(size, FLT_MAX, 0, text).x;
}

// Hovers the widget, presses and releases the primary button over it; the responses
// of the three frames.
std::vector<Response> click(HeadlessGui& h, const std::function<Response()>& widget) {
  // This frame only finds the widget's place. The three that follow have the mouse up, down and up
  // over its centre, so index 0 of the result is the hover, 1 the press and 2 the release.
  Response first;
  h.frame([&] { first = widget(); });
  std::vector<Response> out;
  for (bool down : {false, true, false}) {
    h.frame([&] { out.push_back(widget()); }, centre(first), down);
  }
  return out;
}

TEST(Widgets, SizesFollowTheirLabels) {
  HeadlessGui h;
  const char* icon = "\xee\xa2\xa5";  // U+E8A5
  const std::string long_label = "A rather long label for a button";
  struct Case {
    const char* what;
    std::function<Response()> widget;
    float width, height;
  };
  // Accent and danger buttons are measured in the semibold face, plain ones in the proportional
  // face, so the same label gives two widths.
  const float long_w = label_width(FontFamily::Proportional, 14, long_label.c_str());
  const float long_semi = label_width(FontFamily::Semibold, 14, long_label.c_str());
  // Short labels get a minimum width, 64 for plain buttons and 80 for accent and danger ones. Long
  // labels get their text width plus a fixed amount: a plain button adds 24, or 46 with an icon,
  // so the icon takes 22.
  const Case cases[] = {
      {"big", [] { return big_button("Open", true); }, 220, 40},
      {"plain icon only", [&] { return plain_button(icon, "", true); }, 32, 32},
      {"plain short", [] { return plain_button(nullptr, "A", true); }, 64, 32},
      {"plain icon short", [&] { return plain_button(icon, "A##i", true); }, 64, 32},
      {"plain long", [&] { return plain_button(nullptr, long_label.c_str(), true); }, long_w + 24, 32},
      {"plain icon long", [&] { return plain_button(icon, long_label.c_str(), true); }, long_w + 46, 32},
      {"accent short", [] { return accent_button(nullptr, "OK", true); }, 80, 32},
      {"accent icon long", [&] { return accent_button(icon, long_label.c_str(), true); }, long_semi + 50, 32},
      {"danger short", [] { return danger_button("No", true); }, 80, 32},
      {"danger long", [&] { return danger_button(long_label.c_str(), true); }, long_semi + 28, 32},
      {"icon 24", [&] { return icon_button(icon, "Doc", 24, false); }, 44, 24},
      {"icon 40", [&] { return icon_button(icon, "Doc", 40, false); }, 44, 40},
      {"tile short", [&] { return tool_tile(icon, "Pen", "", false); }, 56, 48},
      {"swatch",
       [] {
         return color_swatch(Rgba{255, 0, 0, 255}, false, "Red");
       },
       36, 44},
      {"menu item", [&] { return menu_item(icon, "Open…", true); }, 1280 - 32, 32},
  };
  for (const Case& c : cases) {
    Response r;
    h.frame([&] { r = c.widget(); });
    // Widths contain measured text and get a small tolerance; heights are fixed numbers.
    EXPECT_NEAR(r.size().x, c.width, 0.01) << c.what;
    EXPECT_FLOAT_EQ(r.size().y, c.height) << c.what;
  }
  bool on = false;
  Response sw;
  h.frame([&] { sw = toggle_switch(on); });
  EXPECT_EQ(sw.size().x, 44);
  EXPECT_EQ(sw.size().y, 28);
}

TEST(Widgets, DisabledWidgetsNeverClick) {
  HeadlessGui h;
  struct Case {
    const char* what;
    std::function<Response(bool)> widget;
  };
  const Case cases[] = {
      {"plain", [](bool on) { return plain_button(nullptr, "Plain", on); }},
      {"accent", [](bool on) { return accent_button(nullptr, "Accent", on); }},
      {"menu item", [](bool on) { return menu_item(nullptr, "Item", on); }},
      {"danger", [](bool on) { return danger_button("Danger", on); }},
  };
  for (const Case& c : cases) {
    // The enabled run shows that these same three frames do produce a click, so the silence of the
    // disabled run below means something.
    auto enabled = click(h, [&] { return c.widget(true); });
    EXPECT_TRUE(enabled[2].clicked) << c.what << " enabled";
    EXPECT_TRUE(enabled[1].held) << c.what << " enabled";
    auto disabled = click(h, [&] { return c.widget(false); });
    for (const Response& r : disabled) {
      EXPECT_FALSE(r.clicked) << c.what;
      EXPECT_FALSE(r.held) << c.what;
    }
    EXPECT_TRUE(disabled[0].hovered) << c.what << ": a disabled widget still senses hover";
  }
}

TEST(Widgets, SwitchFlipsOncePerClick) {
  HeadlessGui h;
  bool on = false;
  auto frames = click(h, [&] { return toggle_switch(on); });
  EXPECT_TRUE(on);
  // The flip is reported in the release frame alone, not on hover or press.
  EXPECT_TRUE(frames[2].changed);
  EXPECT_FALSE(frames[0].changed || frames[1].changed);
  click(h, [&] { return toggle_switch(on); });
  EXPECT_FALSE(on);
}

TEST(Widgets, SegmentsReportTheClickedIndex) {
  HeadlessGui h;
  const std::vector<std::string> labels = {"One", "Two", "Three"};
  // 2 points at either end of the control, then 28 around each label: for three segments 4 + 3 ×
  // 28 = 88 plus the text widths.
  float expected = 4;
  for (const auto& l : labels) expected += label_width(FontFamily::Proportional, 14, l.c_str()) + 28;
  std::optional<std::size_t> got;
  ImVec2 origin;
  h.frame([&] {
    origin = ImGui::GetCursorScreenPos();
    got = segmented_control(labels, 1, 32);
    // Puts the cursor at the control's right edge without a gap, so its distance from `origin` is
    // the control's width.
    ImGui::SameLine(0, 0);
    EXPECT_NEAR(ImGui::GetCursorScreenPos().x - origin.x, expected, 0.01);
  });
  EXPECT_FALSE(got);
  // The first segment starts 2 points in; click the selected one (index 1) as well.
  float first_w = label_width(FontFamily::Proportional, 14, "One") + 28;
  // The second x lies 5 points inside segment 1, which is already selected: clicking it must still
  // report 1 and not nothing.
  for (auto [x, want] : {std::pair{origin.x + 2 + first_w / 2, 0u}, std::pair{origin.x + 2 + first_w + 5, 1u}}) {
    std::optional<std::size_t> clicked;
    for (bool down : {false, true, false}) {
      h.frame(
          [&] {
            // Kept across the three frames, since a frame without a click returns no index.
            if (auto c = segmented_control(labels, 1, 32)) clicked = c;
          },
          ImVec2(x, origin.y + 16), down);
    }
    EXPECT_EQ(clicked, want);
  }
}

TEST(Widgets, MenuItemClosesItsPopup) {
  HeadlessGui h;
  ImVec2 item_centre;
  bool clicked = false;
  auto menu = [&](ImVec2 mouse, bool down) {
    h.frame(
        [&] {
          if (ImGui::GetFrameCount() == 1) ImGui::OpenPopup("menu");
          if (ImGui::BeginPopup("menu")) {
            Response r = menu_item(nullptr, "Close me", true);
            // Stored for the next call: the item's place is known only after it has been drawn.
            item_centre = centre(r);
            clicked |= r.clicked;
            ImGui::EndPopup();
          }
        },
        mouse, down);
  };
  // Opened outside any other window or ID scope, as BeginPopup is called in `menu`, so both derive
  // the same popup ID from the name.
  h.frame([] { ImGui::OpenPopup("menu"); });
  // A mouse at -FLT_MAX is ImGui's way of saying there is none; this frame only lays the item out.
  // The next three hover, press and release.
  menu(ImVec2(-FLT_MAX, -FLT_MAX), false);
  menu(item_centre, false);
  menu(item_centre, true);
  menu(item_centre, false);
  EXPECT_TRUE(clicked);
  // Starts true so that the check fails if the frame below never sets it.
  bool open = true;
  h.frame([&] { open = ImGui::IsPopupOpen("menu"); });
  EXPECT_FALSE(open);
}

// A menu taller than a short window narrows its rows to fit. It shows first where it
// then stays, placed from the size it keeps, when it opens for the first time and again.
TEST(Widgets, AMenuThatNarrowsItsRowsShowsWhereItStays) {
  HeadlessGui h;
  // Sixteen rows of the usual 32 points need 512, more than the 420 available, so the rows have to
  // shrink.
  ImGui::GetIO().DisplaySize = ImVec2(640, 420);
  for (int opening = 0; opening < 2; ++opening) {
    SCOPED_TRACE(opening == 0 ? "first opening" : "opened again");
    std::vector<ImVec2> shown_at;
    for (int frame = 0; frame < 6; ++frame) {
      h.frame([&] {
        if (frame == 0) ImGui::OpenPopup("menu");
        next_popup_inside("menu", ImVec2(8, 88));
        if (ImGui::BeginPopup("menu")) {
          for (int row = 0; row < 16; ++row) menu_item(nullptr, fmt::format("Row {}", row).c_str(), true);
          const ImGuiWindow* popup = ImGui::GetCurrentWindow();
          // ImGui keeps a popup hidden while it measures its size; positions from those frames are
          // never seen and do not count.
          if (!popup->Hidden) {
            shown_at.push_back(popup->Pos);
            EXPECT_LE(popup->Pos.y + popup->Size.y, 420.5f);
          }
          // Closes the popup in the last frame so that the second round really opens it again, now
          // with a window ImGui already knows.
          if (frame == 5) ImGui::CloseCurrentPopup();
          ImGui::EndPopup();
        }
      });
    }
    ASSERT_GE(shown_at.size(), 3u);
    // Compared with the last position, so a jump in any visible frame fails.
    for (const ImVec2& at : shown_at) {
      EXPECT_EQ(at.x, shown_at.back().x);
      EXPECT_EQ(at.y, shown_at.back().y);
    }
  }
}

TEST(Theme, ColoursOfBothThemes) {
  HeadlessGui h;
  struct Case {
    bool dark;
    ImGuiCol col;
    int r, g, b;
  };
  const Case cases[] = {
      {true, ImGuiCol_Text, 243, 243, 243},     {false, ImGuiCol_Text, 27, 27, 27},
      {true, ImGuiCol_WindowBg, 39, 39, 39},    {false, ImGuiCol_WindowBg, 255, 255, 255},
      {true, ImGuiCol_FrameBg, 47, 47, 47},     {false, ImGuiCol_ButtonActive, 230, 230, 230},
      {true, ImGuiCol_CheckMark, 59, 179, 160}, {false, ImGuiCol_CheckMark, 31, 138, 122},
  };
  for (const Case& c : cases) {
    h.gui->set_dark(c.dark);
    // ImGui holds channels as floats from 0 to 1, hence the scaling by 255 and the rounding.
    ImVec4 v = ImGui::GetStyle().Colors[c.col];
    EXPECT_EQ(std::lround(v.x * 255), c.r) << c.dark << " " << c.col;
    EXPECT_EQ(std::lround(v.y * 255), c.g) << c.dark << " " << c.col;
    EXPECT_EQ(std::lround(v.z * 255), c.b) << c.dark << " " << c.col;
    EXPECT_FLOAT_EQ(v.w, 1.0f);
  }
  // The last case left the light theme on.
  h.gui->set_dark(true);
  EXPECT_TRUE(widgets_dark());
  EXPECT_EQ(widget_palette(true).text, (Rgba{243, 243, 243, 255}));
  EXPECT_EQ(ImGui::GetStyle().ItemSpacing.x, 8);
  EXPECT_EQ(ImGui::GetStyle().FrameRounding, 6);
  EXPECT_EQ(ImGui::GetStyle().WindowRounding, 8);
  EXPECT_EQ(ImGui::GetStyle().ScrollbarSize, 8);
}

TEST(Theme, PremultipliedColoursBecomeStraight) {
  // The selection fill: the accent's premultiplied channels times 0.45, rounded.
  Rgba sel = scaled(Rgba{59, 179, 160, 255}, 0.45f);
  // 59, 179, 160 and 255 times 0.45 are 26.55, 80.55, 72 and 114.75.
  EXPECT_EQ(sel, (Rgba{27, 81, 72, 115}));
  ImVec4 v = to_imgui(sel);
  // Straight colour is the channel divided by alpha, 27 / 115, not by 255.
  EXPECT_NEAR(v.x, 27 / 115.0, 1e-6);
  EXPECT_NEAR(v.w, 115 / 255.0, 1e-6);
  // With alpha 0 there is nothing to divide by; the result must still be fully transparent.
  EXPECT_EQ(to_imgui(Rgba{0, 0, 0, 0}).w, 0.0f);
  // The light theme's check mark colour (31, 138, 122) at 0.3 gives 9.3, 41.4, 36.6 and alpha
  // 76.5, which round to these.
  EXPECT_EQ(theme_palette(false).selection, (Rgba{9, 41, 37, 77}));
}

TEST(Fonts, FamiliesAndIconsAreInstalled) {
  HeadlessGui h;
  for (FontFamily f : {FontFamily::Proportional, FontFamily::Semibold, FontFamily::Mono, FontFamily::Icons}) {
    for (float size : baked_sizes(f)) {
      ImFont* font = h.gui->font(f, size);
      ASSERT_NE(font, nullptr);
      EXPECT_EQ(font->FontSize, size);
    }
  }
  // Every icon code point draws the Font Awesome glyph it maps to.
  ImFont* icons = h.gui->font(FontFamily::Icons, 16);
  for (auto [code, fa] : icon_code_point_map()) {
    const ImFontGlyph* g = icons->FindGlyphNoFallback(code);
    // The NoFallback lookup returns null for a missing glyph, where the ordinary one would hand
    // back a substitute and hide the gap.
    ASSERT_NE(g, nullptr) << std::hex << code;
    EXPECT_TRUE(g->Visible) << std::hex << code;
  }
  // U+F0E2 is both a target (undo) and a code point of its own (large tiles).
  const ImFontGlyph* undo = icons->FindGlyphNoFallback(0xE7A7);
  const ImFontGlyph* tiles = icons->FindGlyphNoFallback(0xF0E2);
  // Different texture coordinates mean different pictures: mapping one code point must not
  // overwrite the other.
  EXPECT_NE(undo->U0, tiles->U0);
}

}  // namespace
}  // namespace norvane
