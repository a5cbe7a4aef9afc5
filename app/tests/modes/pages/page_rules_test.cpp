/*
 * Checks the rules behind the page grid without a window or a PDF: reordering, page labels and
 * typed lists, split plans, file names, grid geometry, thumbnail size and selection. Page indexes
 * in the code are zero-based, while texts shown to or typed by a person count from 1, and many
 * expected values depend on that step between the two. The selection tests work on a small
 * stand-alone SelDoc and look at the state it holds after each call.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "modes/pages/grid_layout.h"
#include "modes/pages/page_rules.h"
#include "modes/pages/pages_ui.h"
#include "modes/pages/selection.h"
#include "ui/frame_keys.h"

#include <SDL.h>

namespace norvane {
namespace {

using Pages = std::vector<std::uint64_t>;

// The result lists old page indexes in their new order. A gap is counted in the old order, so gap
// 0 is before the first page and a gap equal to count is after the last. Moved pages keep their
// document order: {2, 1, 2, 9} at gap 0 becomes 1, 2 and then the rest.
TEST(PageOrder, ReorderTable) {
  struct Case {
    Pages moved;
    std::uint64_t gap, count;
    Pages want;
  };
  const Case cases[] = {
      {{3}, 0, 5, {3, 0, 1, 2, 4}},
      {{0, 1}, 5, 5, {2, 3, 4, 0, 1}},
      {{1, 2}, 2, 5, {0, 1, 2, 3, 4}},        // onto themselves
      {{2, 1, 2, 9}, 0, 5, {1, 2, 0, 3, 4}},  // unsorted, repeated, past the end
      {{0}, 99, 3, {1, 2, 0}},                // a gap beyond every page means the end
      {{0, 1, 2}, 1, 3, {0, 1, 2}},           // every page moved
      {{}, 0, 0, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(reorder_pages(c.moved, c.gap, c.count), c.want) << c.gap;
}

// Input is sorted and repeats are dropped before neighbouring pages are joined, so {3, 1, 2, 2}
// reads the same as {1, 2, 3}.
TEST(PageOrder, RangeLabels) {
  EXPECT_EQ(format_page_ranges({2}), "page 3");
  EXPECT_EQ(format_page_ranges({1, 2, 3}), "pages 2–4");
  EXPECT_EQ(format_page_ranges({0, 2, 4}), "pages 1, 3, 5");
  EXPECT_EQ(format_page_ranges({3, 1, 2, 2}), "pages 2–4");
  EXPECT_EQ(format_page_ranges({}), "");
}

TEST(PageOrder, TypedPageLists) {
  EXPECT_EQ(parse_page_list("1,3-4", 5).value(), (Pages{0, 2, 3}));
  // Blank parts between commas are skipped, and a leading plus is accepted, so "+3" gives index 2.
  EXPECT_EQ(parse_page_list(" 2 , , +3", 5).value(), (Pages{1, 2}));
  EXPECT_EQ(parse_page_list("2–3", 5).value(), (Pages{1, 2}));
  EXPECT_EQ(parse_page_list("", 5).value(), Pages{});
  struct Refusal {
    const char* text;
    const char* error;
  };
  // Numbers that can be read but are out of range or run backwards get "isn’t in 1–5". Text that
  // can't be read as a number gets the other sentence, as does a value too large for 64 bits. Only
  // the failing part is quoted: "1,-2" names "-2".
  const Refusal refused[] = {
      {"4–2", "“4–2” isn’t in 1–5."},
      {"6", "“6” isn’t in 1–5."},
      {"0", "“0” isn’t in 1–5."},
      {"x", "“x” isn’t a page number."},
      {"3-", "“3-” isn’t a page number."},
      {"+", "“+” isn’t a page number."},
      {"1,-2", "“-2” isn’t a page number."},
      {"99999999999999999999", "“99999999999999999999” isn’t a page number."},
  };
  for (const Refusal& r : refused) {
    auto got = parse_page_list(r.text, 5);
    ASSERT_FALSE(got) << r.text;
    EXPECT_EQ(got.error(), r.error);
  }
}

TEST(PageOrder, SplitPlans) {
  using Plan = std::vector<PageRange>;
  // Ranges include their start and exclude their end, so 5 pages by 2 end with {4, 5}, a single
  // page.
  EXPECT_EQ(plan_split(5, false, 2, {}), (Plan{{0, 2}, {2, 4}, {4, 5}}));
  // With true, the list gives the pages where a new part starts and the count of 2 is ignored.
  // Page 0 starts a part whether listed or not, so listing it makes no empty part.
  EXPECT_EQ(plan_split(5, true, 2, {0, 3}), (Plan{{0, 3}, {3, 5}}));
  EXPECT_EQ(plan_split(5, true, 2, {2}), (Plan{{0, 2}, {2, 5}}));
  EXPECT_EQ(plan_split(5, true, 2, {}), (Plan{{0, 5}}));
  // A count of 0 gives one part with all pages instead of a loop that makes no progress.
  EXPECT_EQ(plan_split(5, false, 0, {}), (Plan{{0, 5}}));
  EXPECT_EQ(plan_split(1, false, 1, {}), (Plan{{0, 1}}));
  EXPECT_EQ(plan_split(0, true, 1, {}), Plan{});
  EXPECT_EQ(plan_split(3, false, UINT64_MAX, {}), (Plan{{0, 3}}));
}

TEST(PageOrder, NewFileNames) {
  // The path decides when there is one; the document's name serves only without it, and a blank
  // name falls back to "Document".
  EXPECT_EQ(doc_file_stem(std::filesystem::path("/x/Report.pdf"), "ignored"), "Report");
  EXPECT_EQ(doc_file_stem(std::nullopt, "Markers.pdf"), "Markers");
  EXPECT_EQ(doc_file_stem(std::nullopt, "  "), "Document");
  EXPECT_EQ(doc_file_stem(std::nullopt, ""), "Document");
  EXPECT_EQ(doc_file_stem(std::filesystem::path("/x/.hidden"), ""), ".hidden");
  EXPECT_EQ(extract_file_name("Report", {1, 2, 3}), "Report – pages 2–4.pdf");
  EXPECT_EQ(split_file_name("Markers", 1, {0, 1}), "Markers – part 1 (pages 1–2).pdf");
  EXPECT_EQ(split_file_name("Markers", 3, {4}), "Markers – part 3 (page 5).pdf");
  EXPECT_EQ(extract_chosen_path("/x/Pages"), std::filesystem::path("/x/Pages.pdf"));
  EXPECT_EQ(extract_chosen_path("/x/Pages.txt"), std::filesystem::path("/x/Pages.txt"));
  // A leading dot doesn't begin an extension for std::filesystem, so .pages counts as having none
  // and gets .pdf. A different extension that was typed is kept.
  EXPECT_EQ(extract_chosen_path("/x/.pages"), std::filesystem::path("/x/.pages.pdf"));
}

std::vector<std::pair<float, float>> letter_sizes(std::size_t n) {
  return std::vector<std::pair<float, float>>(n, {612, 792});
}

TEST(GridLayout, SevenPageExample) {
  const auto sizes = letter_sizes(7);
  // The width works out as 900 − 2 × 28 for the margins − 2 × 20 between columns = 804, or 268 for
  // each of 3 columns. A thumbnail is 180 × 792 / 612 = 232.94 high, and rows are 64 more than
  // that apart.
  const GridLayout g = grid_layout(sizes, 900, 180);
  EXPECT_EQ(g.columns, 3u);
  EXPECT_FLOAT_EQ(g.column_width, 268);
  ASSERT_EQ(g.rows.size(), 3u);
  EXPECT_FLOAT_EQ(g.thumb_sizes[0].first, 180);
  EXPECT_NEAR(g.thumb_sizes[0].second, 232.94f, 0.01f);
  EXPECT_FLOAT_EQ(g.rows[0].first, 28);
  EXPECT_NEAR(g.rows[1].first, 324.94f, 0.01f);
  EXPECT_NEAR(g.rows[2].first, 621.88f, 0.01f);
  const float y = g.rows[0].first + g.rows[0].second / 2;
  // The middle column runs from 316 to 584. Left of its centre at 450 the gap is before page 1,
  // right of it after page 1.
  EXPECT_EQ(grid_drop_index(g, 440, y), 1u);
  EXPECT_EQ(grid_drop_index(g, 460, y), 2u);
  // The last row holds page 6 alone, so a pointer over its empty third column means the end, 7.
  EXPECT_EQ(grid_drop_index(g, 862, g.total_height - 5), 7u);
  EXPECT_EQ(grid_drop_index(g, -50, -50), 0u);   // left of and above everything
  EXPECT_EQ(grid_drop_index(g, 5000, y), 3u);    // right of the last column
  EXPECT_EQ(grid_drop_index(g, 100, 1e6f), 6u);  // below the last row
  const auto [tmin, tmax] = grid_thumbnail(g, 0);
  EXPECT_NEAR(tmin.y, 33, 0.01f);  // the tallest thumbnail's top, 5 below its row's top
  const auto [mmin, mmax] = grid_drop_marker(g, 7);
  EXPECT_FLOAT_EQ((mmin.x + mmax.x) / 2, grid_cell(g, 6).second.x + 10);
}

TEST(GridLayout, EdgeCases) {
  const GridLayout empty = grid_layout({}, 900, 180);
  EXPECT_TRUE(empty.rows.empty());
  EXPECT_FLOAT_EQ(empty.total_height, 56);
  EXPECT_EQ(grid_drop_index(empty, 100, 100), 0u);

  const auto one = letter_sizes(1);
  // Margins leave 100 − 56 = 44, less than the smallest column of 60, so the column stays at 60
  // and the thumbnail shrinks to 50.
  const GridLayout narrow = grid_layout(one, 100, 100);
  EXPECT_EQ(narrow.columns, 1u);
  EXPECT_FLOAT_EQ(narrow.column_width, 60);
  EXPECT_FLOAT_EQ(narrow.thumb_sizes[0].first, 50);

  const std::vector<std::pair<float, float>> odd = {{0, 100}, {100, 200}};
  const GridLayout g = grid_layout(odd, 900, 180);
  EXPECT_FLOAT_EQ(g.thumb_sizes[0].second, 288);  // zero width counts as 1 point
  // At 180 wide this page would be 360 high. Height is capped at 288, 1.6 times the size asked
  // for, and the width shrinks with it to 144.
  EXPECT_FLOAT_EQ(g.thumb_sizes[1].first, 144);
  EXPECT_FLOAT_EQ(g.thumb_sizes[1].second, 288);
}

// The slot holds the size one document uses, and 0 means it hasn't been read from the preferences
// yet. A stored value that isn't a number gives 180, and numbers are held within 100 to 320.
TEST(GridLayout, ThumbnailSize) {
  Prefs prefs;
  float slot = 0;
  EXPECT_FLOAT_EQ(thumbnail_size(prefs, slot), 180);
  for (auto [stored, want] :
       std::vector<std::pair<nlohmann::json, float>>{{"big", 180}, {50, 100}, {1000, 320}, {250.5, 250.5f}}) {
    prefs.extra["pages.thumbnail"] = stored;
    // Without this reset the size from the previous round would win over the stored one.
    slot = 0;
    EXPECT_FLOAT_EQ(thumbnail_size(prefs, slot), want) << stored;
  }
  slot = 0;
  set_thumbnail_size(prefs, slot, 90);
  EXPECT_FLOAT_EQ(slot, 100);
  EXPECT_EQ(prefs.extra["pages.thumbnail"], 100);
  set_thumbnail_size(prefs, slot, 400);
  EXPECT_FLOAT_EQ(slot, 320);
  // A document already showing its grid keeps its size.
  prefs.extra["pages.thumbnail"] = 150;
  EXPECT_FLOAT_EQ(thumbnail_size(prefs, slot), 320);
}

struct SelDoc {
  PagesState pages;
  ViewState view;
  Mode mode = Mode::Pages;
  std::uint64_t count = 10;
  // Changes made through the returned PagesSelRef show up in this SelDoc, so it has to outlive the
  // call. Building it anew each time picks up the current mode and count.
  PagesSelRef ref() { return PagesSelRef{pages, view, mode, count}; }
  std::set<std::uint64_t>& sel() { return pages.selection.pages; }
};

TEST(PageSelection, Clicks) {
  SelDoc d;
  d.sel() = {2, 5};
  d.pages.selection.anchor = 5;
  // Ctrl takes 5 out of the selection, yet 5 still becomes the anchor and the current page.
  pages_select_click(d.ref(), 5, {true, false});
  EXPECT_EQ(d.sel(), (std::set<std::uint64_t>{2}));
  EXPECT_EQ(d.pages.selection.anchor, 5u);
  EXPECT_EQ(d.view.current_page, 5u);
  pages_select_click(d.ref(), 7, {true, false});
  EXPECT_EQ(d.sel(), (std::set<std::uint64_t>{2, 7}));
  EXPECT_EQ(d.pages.selection.anchor, 7u);
  // Shift replaces the selection with the range between anchor 7 and the clicked page, and the
  // anchor stays, so a further Shift click would measure from 7 again.
  pages_select_click(d.ref(), 4, {false, true});
  EXPECT_EQ(d.sel(), (std::set<std::uint64_t>{4, 5, 6, 7}));
  EXPECT_EQ(d.pages.selection.anchor, 7u);
  EXPECT_EQ(d.view.current_page, 4u);
  pages_select_click(d.ref(), 5, {});
  EXPECT_EQ(d.sel(), (std::set<std::uint64_t>{5}));

  SelDoc e;
  e.sel() = {6, 9};
  // With no anchor set, the range reaches to the selected page 6, and 9 drops out. With nothing
  // selected either, as in f below, only the clicked page is chosen.
  pages_select_click(e.ref(), 3, {false, true});
  EXPECT_EQ(e.sel(), (std::set<std::uint64_t>{3, 4, 5, 6}));
  SelDoc f;
  pages_select_click(f.ref(), 3, {false, true});
  EXPECT_EQ(f.sel(), (std::set<std::uint64_t>{3}));
}

TEST(PageSelection, TargetsEntryAndLeaving) {
  SelDoc d;
  d.view.current_page = 12;
  EXPECT_EQ(pages_selection_list(d.ref()), (Pages{9}));  // clamped to the last page
  pages_enter_frame(d.ref());
  EXPECT_EQ(d.sel(), (std::set<std::uint64_t>{9}));
  EXPECT_EQ(d.pages.selection.anchor, 12u);
  EXPECT_EQ(d.pages.scroll_to_page, 12u);

  d.sel() = {3, 8};
  d.mode = Mode::View;
  EXPECT_EQ(pages_selection_list(d.ref()), (Pages{9}));  // outside Pages mode: the current page
  d.mode = Mode::Pages;
  EXPECT_EQ(pages_selection_list(d.ref()), (Pages{3, 8}));
  d.pages.dragging = Pages{3};
  // Leaving ends a drag and sends the view to 3, the first selected page, but keeps the selection
  // for the next visit.
  pages_leave(d.ref());
  EXPECT_FALSE(d.pages.entered);
  EXPECT_FALSE(d.pages.dragging);
  ASSERT_TRUE(d.view.pending_jump);
  EXPECT_EQ(d.view.pending_jump->page, 3u);
  EXPECT_EQ(d.sel(), (std::set<std::uint64_t>{3, 8}));

  // Fewer pages after an undo: the pages past the end leave the selection.
  d.pages.entered = true;
  d.count = 5;
  // With entered already set, the call trims the selection to the 5 pages left instead of starting
  // a new one.
  pages_enter_frame(d.ref());
  EXPECT_EQ(d.sel(), (std::set<std::uint64_t>{3}));
}

TEST(PageSelection, NavigationKeys) {
  auto press = [](int key, bool ctrl = false, bool shift = false) {
    return FrameKeys({KeyPress{key, ctrl, shift, false}});
  };
  SelDoc d;
  // Up and Down move by the column count of the last layout: 4 − 3 = 1, while 8 + 3 = 11 stops at
  // the last page, 9.
  d.pages.last_layout.columns = 3;
  struct Case {
    std::uint64_t from;
    int key;
    std::uint64_t to;
  };
  const Case cases[] = {{4, SDL_SCANCODE_UP, 1},   {4, SDL_SCANCODE_DOWN, 7}, {8, SDL_SCANCODE_DOWN, 9},
                        {0, SDL_SCANCODE_LEFT, 0}, {4, SDL_SCANCODE_HOME, 0}, {4, SDL_SCANCODE_END, 9},
                        {9, SDL_SCANCODE_RIGHT, 9}};
  for (const Case& c : cases) {
    d.view.current_page = c.from;
    FrameKeys keys = press(c.key);
    pages_navigation_keys(keys, d.ref());
    EXPECT_EQ(d.sel(), (std::set<std::uint64_t>{c.to})) << c.from << " " << c.key;
    EXPECT_EQ(d.pages.scroll_to_page, c.to);
  }
  d.view.current_page = 4;
  d.pages.selection.anchor = 4;
  // Shift extends from the anchor at 4 to the new current page, 5.
  FrameKeys shift_right = press(SDL_SCANCODE_RIGHT, false, true);
  pages_navigation_keys(shift_right, d.ref());
  EXPECT_EQ(d.sel(), (std::set<std::uint64_t>{4, 5}));
  FrameKeys all = press(SDL_SCANCODE_A, true);
  pages_navigation_keys(all, d.ref());
  EXPECT_EQ(d.sel().size(), 10u);
  EXPECT_EQ(d.pages.selection.anchor, 4u);
}

}  // namespace
}  // namespace norvane
