// A whole page drawn into an RGB picture on the PDF thread, for page images, the
// flattened copy and the self-test's pixel counts.
#pragma once

#include <cstdint>

#include "base/expected.h"
#include "pdf/engine.h"
#include "pdf/images.h"

namespace norvane {

// The most pixels a page picture may have.
inline constexpr std::uint64_t kMaxPagePicturePixels = 150'000'000;

// The page at `scale` pixels per point on white, with its annotations and form fields,
// as 3 bytes a pixel (red, green, blue), rows from the top. Each side is the page's
// size times the scale rounded half away from zero, at least 1. Fails with
// "The page is too big at this resolution." beyond kMaxPagePicturePixels,
// "The page couldn’t be loaded." or "The page couldn’t be drawn.".
Expected<RgbImage> render_page_image(const OpenDoc& doc, std::uint64_t page, float scale);

}  // namespace norvane
