// Page text selection: the character under a point, line rectangles of a run of
// characters, and the text a copy produces.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "pdf/doc.h"
#include "view/view_geometry.h"

namespace norvane {

struct DocFile;
class PdfWorker;

// A selection between two character positions, both inclusive, in either order.
struct TextSelection {
  std::uint64_t start_page = 0, start_char = 0;  // where the drag began
  std::uint64_t end_page = 0, end_char = 0;      // the moving end
  bool operator==(const TextSelection&) const = default;
};

// The two ends in reading order: (first page, first char), (last page, last char).
std::pair<std::pair<std::uint64_t, std::uint64_t>, std::pair<std::uint64_t, std::uint64_t>> ordered_ends(
    const TextSelection& sel);

// A line rectangle in page points (y up).
struct LineRect {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool operator==(const LineRect&) const = default;
};

inline bool has_box(const PageChar& c) { return c.x0 < c.x1 && c.y0 < c.y1; }

// The boxed character nearest to the page point by the weighted distance
// (horizontal + 4 × vertical), of distances up to `limit`; the lowest index of equals.
std::optional<std::size_t> nearest_char_index(std::span<const PageChar> chars, float x, float y,
                                              float limit = 10000.0f);

// The characters first ≤ i < min(end, count) merged into line rectangles.
std::vector<LineRect> selection_rects(std::span<const PageChar> chars, std::uint64_t first, std::uint64_t end);

// The page characters of a page, however they are had.
using CharsFetch = std::function<std::shared_ptr<const std::vector<PageChar>>(std::uint64_t page)>;

// The selected text, pages joined by one line feed, CR LF made LF; empty without a selection.
std::string selection_text(const std::optional<TextSelection>& sel, const CharsFetch& fetch);

// The position under (or nearest to) a screen point.
std::optional<std::pair<std::uint64_t, std::uint64_t>> char_at_screen_point(std::span<const PageSlot> slots, float sx,
                                                                            float sy, const CharsFetch& fetch);

// The start of a selection drag: the boxed character within 24 of the point, on the
// slot that contains it.
std::optional<std::pair<std::uint64_t, std::uint64_t>> selection_start_at(std::span<const PageSlot> slots, float sx,
                                                                          float sy, const CharsFetch& fetch);

// Fetches through the document's per-version character cache.
CharsFetch doc_chars_fetch(PdfWorker& worker, DocFile& file);
// The cached characters of a page at the current version, without fetching.
std::shared_ptr<const std::vector<PageChar>> cached_chars(const DocFile& file, std::uint64_t page);

std::string copy_selection_text(PdfWorker& worker, DocFile& file, const std::optional<TextSelection>& sel);
struct ViewState;

// Carries out the Select All and the Copy the view was asked for (`select_all_asked`,
// `copy_asked`, in that order) once the characters they need are read, fetching them
// without waiting meanwhile: Select All selects every character of its page (one without
// characters changes nothing). Answers the text copied when the copy was carried out
// (empty when nothing was selected), none while it waits or none was asked for.
std::optional<std::string> take_text_keys(PdfWorker& worker, DocFile& file, ViewState& view);

}  // namespace norvane
