// The recognition's work on the PDF thread: which pages need text, a page drawn for
// the recognition, and the scanned-page sample that recognition is tried on.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include "base/expected.h"
#include "export/ocr_records.h"
#include "pdf/engine.h"

namespace norvane {

// A page counts as scanned when fewer than this many of its characters are not white space.
inline constexpr std::size_t kScannedPageCharacters = 8;

// Whether the page has almost no text of its own (an unreadable page has none).
bool ocr_page_needs_text(const OpenDoc& doc, std::uint64_t page);

// The pages of the list that need text, in order.
std::vector<std::uint64_t> ocr_pages_needing_text(const OpenDoc& doc, const std::vector<std::uint64_t>& pages);

// The page on opaque white at 300 pixels per inch (its longer side at most 4200
// pixels), upright in the page's own coordinates, 4 bytes a pixel (blue, green, red,
// alpha 255). None for a page past the last, one that doesn't load, or a bitmap that
// can't be made.
std::optional<OcrPageImage> ocr_render_page(const OpenDoc& doc, std::uint64_t page);

// A one-page PDF whose page is only a picture of a few printed lines of meeting
// minutes; the picture is written to `picture` (PNG or JPEG by its extension) and
// stays there. Fails with the failing step's text.
Expected<std::vector<std::uint8_t>> ocr_scan_sample(Engine& engine, const std::filesystem::path& picture);

// The number of pixels of the first page, drawn at half a pixel per point, whose red
// value is below 100; 0 when the document is not open or the page can't be drawn.
std::uint64_t selftest_dark_pixels_job(Engine& engine, std::uint64_t doc_id);

}  // namespace norvane
