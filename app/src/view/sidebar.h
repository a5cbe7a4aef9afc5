// The sidebar beside the pages: the document's page thumbnails or its outline, chosen
// in a two-segment row shown only when the document has an outline.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "base/settings.h"
#include "pdf/doc.h"

namespace norvane {

struct AppState;

// The remembered choice under "sidebar.tab": 0 the thumbnails, 1 the outline; anything
// but a non-negative integer reads as 0.
std::uint64_t sidebar_stored_tab(const Prefs& prefs);
// Whether the outline is shown: the stored choice is 1 and the document has an outline.
bool sidebar_shows_outline(const Prefs& prefs, std::span<const OutlineItem> outline);

// The last entry, in outline order, whose target page is not after the current page.
std::optional<std::size_t> outline_current_entry(std::span<const OutlineItem> outline, std::uint64_t current_page);

// The thumbnail list's geometry for an available width: thumbnail width, each page's
// thumbnail height, each row's top below the content's top, and the content height.
struct ThumbLayout {
  float width = 0;
  std::vector<float> heights;
  std::vector<float> row_tops;
  float content_height = 8;
};
ThumbLayout thumbnail_layout(std::span<const PageInfo> pages, float available_width);

// Where the list scrolls to follow a new current page, given the visible range of the
// last frame ([0, 600] when none was kept): none when its row is already wholly inside.
std::optional<float> thumbnail_follow_offset(const ThumbLayout& layout, std::uint64_t current_page,
                                             std::optional<std::pair<float, float>> offset_and_height);

// The panel's contents for one frame.
void sidebar_panel(AppState& app);

}  // namespace norvane
