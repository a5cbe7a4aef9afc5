#include "view/sidebar.h"

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include "headless_gui.h"
#include "shell/app.h"
#include "test_support.h"

namespace norvane {
namespace {

OutlineItem entry(std::optional<std::int64_t> page, std::uint64_t depth = 0) {
  return OutlineItem{page.has_value(), page.value_or(0), "t", depth};
}

TEST(SidebarOutline, CurrentEntryIsTheLastNotAfterTheCurrentPage) {
  const std::vector<OutlineItem> outline{entry(0), entry(2, 1), entry(std::nullopt), entry(2), entry(5)};
  EXPECT_EQ(outline_current_entry(outline, 0), 0u);
  EXPECT_EQ(outline_current_entry(outline, 3), 3u);  // two entries at page 2: the later one
  EXPECT_EQ(outline_current_entry(outline, 5), 4u);
  EXPECT_EQ(outline_current_entry(std::vector<OutlineItem>{entry(4), entry(std::nullopt)}, 1), std::nullopt);
}

TEST(SidebarOutline, StoredTabAndWhetherTheOutlineShows) {
  Prefs prefs;
  const std::vector<OutlineItem> outline{entry(0)};
  EXPECT_FALSE(sidebar_shows_outline(prefs, outline));
  prefs.extra["sidebar.tab"] = 1;
  EXPECT_TRUE(sidebar_shows_outline(prefs, outline));
  EXPECT_FALSE(sidebar_shows_outline(prefs, {}));  // no outline: thumbnails, the choice kept
  EXPECT_EQ(sidebar_stored_tab(prefs), 1u);
  for (const nlohmann::json& bad : {nlohmann::json(-1), nlohmann::json("1"), nlohmann::json(1.0), nlohmann::json(2)}) {
    prefs.extra["sidebar.tab"] = bad;
    EXPECT_FALSE(sidebar_shows_outline(prefs, outline)) << bad.dump();
  }
}

TEST(SidebarThumbnails, LayoutWidthsHeightsAndRows) {
  std::vector<PageInfo> pages(3);
  pages[0].x1 = 612, pages[0].y1 = 792;
  pages[1].x1 = 612, pages[1].y1 = 792, pages[1].rotation = 90;  // turned: wider than tall
  pages[2].x1 = 0, pages[2].y1 = 100;                            // no width: counts as 1 point
  const ThumbLayout l = thumbnail_layout(pages, 216);
  EXPECT_FLOAT_EQ(l.width, 160);
  EXPECT_FLOAT_EQ(l.heights[0], 160 * 792.0f / 612);
  EXPECT_FLOAT_EQ(l.heights[1], 160 * 612.0f / 792);
  EXPECT_FLOAT_EQ(l.heights[2], 16000);
  EXPECT_FLOAT_EQ(l.row_tops[0], 4);
  EXPECT_FLOAT_EQ(l.row_tops[1], 4 + l.heights[0] + 32);
  EXPECT_FLOAT_EQ(l.content_height, 8 + l.heights[0] + l.heights[1] + l.heights[2] + 96);
  EXPECT_FLOAT_EQ(thumbnail_layout(pages, 100).width, 80);
  EXPECT_FLOAT_EQ(thumbnail_layout(pages, 400).width, 240);
}

TEST(SidebarThumbnails, FollowsTheCurrentPageOnlyWhenItsRowIsOutOfView) {
  std::vector<PageInfo> pages(20);
  for (auto& p : pages) p.x1 = 100, p.y1 = 100;
  const ThumbLayout l = thumbnail_layout(pages, 156);                    // 100 px thumbnails, rows of 132
  EXPECT_EQ(thumbnail_follow_offset(l, 1, std::nullopt), std::nullopt);  // inside [0, 600]
  EXPECT_EQ(thumbnail_follow_offset(l, 4, std::nullopt), 528.0f - 40);   // 528..660 sticks out below
  EXPECT_EQ(thumbnail_follow_offset(l, 10, std::pair{1300.0f, 400.0f}), std::nullopt);  // 1320..1452
  EXPECT_EQ(thumbnail_follow_offset(l, 9, std::pair{1300.0f, 400.0f}), 1188.0f - 40);   // above the top
  EXPECT_EQ(thumbnail_follow_offset(l, 0, std::pair{1300.0f, 400.0f}), 0.0f);
  EXPECT_EQ(thumbnail_follow_offset(l, 20, std::nullopt), std::nullopt);  // past the list
}

// The window's UI pass over several frames with the sidebar shown: the panel keeps the
// width it opened at (the setting clamped to 160..320), and the setting holds the
// panel's width, not the narrower room inside the panel's padding.
TEST(SidebarPanel, TheWidthHoldsFromFrameToFrameAndIsWhatIsStored) {
  const std::filesystem::path data = test::temp_folder("norvane-sidebar-data");
  test::EnvGuard data_env{"NORVANE_DATA_DIR", data.string()};
  test::HeadlessGui h;
  const struct {
    float setting, shown;
  } cases[] = {{220, 220}, {180.5f, 180}, {100, 160}, {400, 320}};  // panels are whole points wide
  for (const auto& c : cases) {
    AppState app;
    app.shared.gui = h.gui.get();
    app.shared.prefs.sidebar_visible = true;
    app.shared.prefs.sidebar_width = c.setting;
    auto doc = std::make_unique<Doc>();
    doc->file.name = "A";
    doc->file.info.pages.resize(3);
    app.tabs.emplace_back(std::move(doc));
    for (int frame = 0; frame < 6; ++frame) {
      ImGui::NewFrame();
      app_ui(app);
      ImGuiWindow* panel = ImGui::FindWindowByName("##sidebar");
      ImGui::Render();
      ASSERT_NE(panel, nullptr);
      EXPECT_EQ(panel->Size.x, c.shown) << c.setting << ", frame " << frame;
      EXPECT_EQ(app.shared.prefs.sidebar_width, c.shown) << c.setting << ", frame " << frame;
    }
  }
  std::filesystem::remove_all(data);
}

}  // namespace
}  // namespace norvane
