/*
 * Keeps the selection as an ordered set of zero-based page numbers beside an optional anchor, the
 * page a Shift range starts from. Navigation keys work out a target page and then go through the
 * same function as a click, so both follow one set of rules. The page count can fall below pages
 * still in the set, so pages_enter_frame trims it and the functions that hand pages on compare
 * with the count themselves.
 */
#include "modes/pages/selection.h"

#include <SDL.h>

#include <algorithm>

#include "ui/frame_keys.h"

namespace norvane {

// Shift leaves the anchor alone, so a second Shift click replaces the range: with the anchor at 3,
// clicking 6 selects 3 to 6, then clicking 1 selects 1 to 3.
void pages_select_click(PagesSelRef doc, std::uint64_t p, ClickMods mods) {
  PageSelection& sel = doc.pages.selection;
  if (mods.ctrl) {
    // Ctrl on the sole selected page empties the set; pages_selection_list then falls back to the
    // current page.
    if (!sel.pages.erase(p)) sel.pages.insert(p);
    sel.anchor = p;
  } else if (mods.shift) {
    std::uint64_t s = sel.anchor ? *sel.anchor : sel.pages.empty() ? p : *sel.pages.begin();
    sel.pages.clear();
    for (std::uint64_t i = std::min(s, p); i <= std::max(s, p); ++i) sel.pages.insert(i);
  } else {
    sel.pages = {p};
    sel.anchor = p;
  }
  doc.view.current_page = p;
}

void pages_select_only(PagesSelRef doc, std::uint64_t page) {
  doc.pages.selection.pages = {page};
  doc.pages.selection.anchor = page;
  doc.view.current_page = page;
}

std::vector<std::uint64_t> pages_selection_list(PagesSelRef doc) {
  std::vector<std::uint64_t> out;
  if (doc.mode == Mode::Pages) {
    for (std::uint64_t p : doc.pages.selection.pages)
      if (p < doc.page_count) out.push_back(p);
    if (!out.empty()) return out;
  }
  const std::uint64_t last = doc.page_count == 0 ? 0 : doc.page_count - 1;
  return {std::min(doc.view.current_page, last)};
}

void pages_enter_frame(PagesSelRef doc) {
  PagesState& s = doc.pages;
  if (!s.entered) {
    s.entered = true;
    const std::uint64_t cur = doc.view.current_page;
    if (!s.selection.pages.count(cur)) {
      const std::uint64_t last = doc.page_count == 0 ? 0 : doc.page_count - 1;
      s.selection.pages = {std::min(cur, last)};
      s.selection.anchor = cur;
    }
    s.scroll_to_page = cur;
  }
  auto& pages = s.selection.pages;
  // The set is ordered, so the pages to drop form its tail: with 5 pages, 5 and above go.
  pages.erase(pages.lower_bound(doc.page_count), pages.end());
}

void pages_leave(PagesSelRef doc) {
  PagesState& s = doc.pages;
  s.entered = false;
  s.dragging.reset();
  s.drop_gap.reset();
  if (!s.selection.pages.empty() && *s.selection.pages.begin() < doc.page_count)
    doc.view.pending_jump = PageJump{*s.selection.pages.begin(), 0.0f};
}

void pages_navigation_keys(FrameKeys& keys, PagesSelRef doc) {
  const std::uint64_t n = doc.page_count;
  if (n == 0) return;
  if (keys.take({SDL_SCANCODE_A, true, false, false})) {
    for (std::uint64_t i = 0; i < n; ++i) doc.pages.selection.pages.insert(i);
    return;
  }
  const std::uint64_t last = n - 1;
  for (bool shift : {true, false}) {
    const std::uint64_t cur = std::min(doc.view.current_page, last);
    // At least one column, so Up and Down still move a page when the layout reports none. With 4
    // columns and last page 10, Down from 9 stops at 10 and Up from 2 stops at 0.
    const std::uint64_t cols = std::max<std::uint64_t>(doc.pages.last_layout.columns, 1);
    std::optional<std::uint64_t> target;
    auto key = [&](int code) { return keys.take({code, false, shift, false}); };
    if (key(SDL_SCANCODE_LEFT)) target = cur == 0 ? 0 : cur - 1;
    if (key(SDL_SCANCODE_RIGHT)) target = std::min(cur + 1, last);
    if (key(SDL_SCANCODE_UP)) target = cur >= cols ? cur - cols : 0;
    if (key(SDL_SCANCODE_DOWN)) target = std::min(cur + cols, last);
    if (key(SDL_SCANCODE_HOME)) target = 0;
    if (key(SDL_SCANCODE_END)) target = last;
    if (target) {
      pages_select_click(doc, *target, ClickMods{false, shift});
      doc.pages.scroll_to_page = *target;
    }
  }
}

}  // namespace norvane
