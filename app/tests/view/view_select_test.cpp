#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

#include "view/view_select.h"

namespace norvane {
namespace {

// A line of characters 6 points wide and 10 high from x at baseline y; a space between
// words has no box, a line feed ends the line.
void add_line(std::vector<PageChar>& out, std::string_view text, float x, float y) {
  for (char c : text) {
    if (c == ' ' || c == '\n' || c == '\r') {
      out.push_back({static_cast<std::uint32_t>(c), 0, 0, 0, 0});
    } else {
      out.push_back({static_cast<std::uint32_t>(c), x, y, x + 6, y + 10});
    }
    x += 6;
  }
}

using Pages = std::map<std::uint64_t, std::shared_ptr<const std::vector<PageChar>>>;

CharsFetch fetch_from(const Pages& pages) {
  return [&pages](std::uint64_t p) {
    auto it = pages.find(p);
    return it == pages.end() ? std::make_shared<const std::vector<PageChar>>() : it->second;
  };
}

Pages two_pages() {
  std::vector<PageChar> a, b;
  add_line(a, "Hello world\n", 100, 700);
  add_line(a, "second line", 100, 680);
  add_line(b, "Page two\r\n", 100, 700);
  add_line(b, "end", 100, 680);
  return {{0, std::make_shared<const std::vector<PageChar>>(a)}, {1, std::make_shared<const std::vector<PageChar>>(b)}};
}

TEST(ViewSelect, LineRectangles) {
  std::vector<PageChar> chars;
  add_line(chars, "ab cd\n", 100, 700);
  add_line(chars, "ef", 100, 680);
  auto rects = selection_rects(chars, 0, 100);
  ASSERT_EQ(rects.size(), 2u);
  EXPECT_EQ(rects[0], (LineRect{100, 700, 130, 710}));
  EXPECT_EQ(rects[1], (LineRect{100, 680, 112, 690}));
  EXPECT_TRUE(selection_rects(chars, 4, 2).empty());
  EXPECT_EQ(selection_rects(chars, 3, 4).size(), 1u);

  // A gap of three line heights splits a line; a start more than 2 left of the line opens a new one.
  std::vector<PageChar> gap{{'a', 0, 0, 6, 10}, {'b', 36, 0, 42, 10}, {'c', 42, 0, 48, 10}};
  EXPECT_EQ(selection_rects(gap, 0, 3).size(), 2u);
  gap[1].x0 = 35.9f;
  EXPECT_EQ(selection_rects(gap, 0, 3).size(), 1u);
  std::vector<PageChar> back{{'a', 10, 0, 16, 10}, {'b', 7.9f, 0, 12, 10}};
  EXPECT_EQ(selection_rects(back, 0, 2).size(), 2u);
}

TEST(ViewSelect, NearestCharacter) {
  std::vector<PageChar> chars;
  add_line(chars, "ab c", 100, 700);
  EXPECT_EQ(nearest_char_index(chars, 103, 705), 0u);
  EXPECT_EQ(nearest_char_index(chars, 125, 705), 3u);
  EXPECT_EQ(nearest_char_index(chars, 106, 705), 0u);  // on the edge of both: the lower index
  // Vertical distance weighs four times.
  std::vector<PageChar> two{{'x', 0, 0, 6, 10}, {'y', 21, 15, 27, 25}};
  EXPECT_EQ(nearest_char_index(two, 6, 5), 0u);
  EXPECT_EQ(nearest_char_index(two, 21, 5), 0u);
  EXPECT_EQ(nearest_char_index(two, 21, 12), 1u);
  EXPECT_EQ(nearest_char_index(two, 500, 500, 24), std::nullopt);
  EXPECT_EQ(nearest_char_index(std::vector<PageChar>{{' ', 0, 0, 0, 0}}, 0, 0), std::nullopt);
}

TEST(ViewSelect, CopyAcrossPagesInEitherDirection) {
  Pages pages = two_pages();
  CharsFetch fetch = fetch_from(pages);
  struct Case {
    TextSelection sel;
    std::string text;
  };
  for (Case c :
       {Case{{0, 6, 0, 10}, "world"}, Case{{0, 10, 0, 6}, "world"}, Case{{0, 6, 1, 0}, "world\nsecond line\nP"},
        Case{{1, 0, 0, 6}, "world\nsecond line\nP"}, Case{{1, 5, 1, 200}, "two\nend"}, Case{{0, 500, 0, 900}, ""}}) {
    EXPECT_EQ(selection_text(c.sel, fetch), c.text);
  }
  EXPECT_EQ(selection_text(std::nullopt, fetch), "");
}

TEST(ViewSelect, PointsOnTurnedPages) {
  std::vector<PageChar> chars;
  add_line(chars, "abc", 100, 700);
  Pages pages{{0, std::make_shared<const std::vector<PageChar>>(chars)}};
  CharsFetch fetch = fetch_from(pages);
  for (std::uint16_t rotation : {0, 90, 180, 270}) {
    SCOPED_TRACE(rotation);
    PageSlot s{0, 0, 0, 0, 0, 2, 0, 0, 612, 792, rotation};
    bool q = rotation == 90 || rotation == 270;
    s.max_x = (q ? 792 : 612) * 2.0f;
    s.max_y = (q ? 612 : 792) * 2.0f;
    std::vector<PageSlot> slots{s};
    ImVec2 on_b = page_to_screen(s, 109, 705);  // inside 'b'
    auto at = char_at_screen_point(slots, on_b.x, on_b.y, fetch);
    ASSERT_TRUE(at);
    EXPECT_EQ(at->second, 1u);
    auto start = selection_start_at(slots, on_b.x, on_b.y, fetch);
    ASSERT_TRUE(start);
    EXPECT_EQ(start->second, 1u);
    // A start in the margin, far from text, selects nothing; a move still finds the nearest.
    ImVec2 margin = page_to_screen(s, 400, 100);
    EXPECT_FALSE(selection_start_at(slots, margin.x, margin.y, fetch));
    EXPECT_TRUE(char_at_screen_point(slots, margin.x, margin.y, fetch));
  }
}

}  // namespace
}  // namespace norvane
