// A typed name drawn in a handwriting font on the PDF thread: a one-page document
// made for the purpose, the name set in the font at 64 points, drawn at two pixels per
// point and turned into ink on a transparent ground.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/rgba_picture.h"
#include "pdf/engine.h"

namespace norvane {

// The longest name drawn, in characters: it keeps the bitmap small.
inline constexpr std::size_t kMaxTypedNameChars = 200;

// The page width a name of `chars` characters is set on: chars × 64 × 0.85 + 96
// points, at least 200.
double typed_page_width(std::size_t chars);

// Answers the whole drawn page (⌊2W⌋ × 256 pixels) in the ink colour with the
// darkness as alpha, not yet cut to the ink; nothing when PDFium fails at any step,
// the name is empty or longer than kMaxTypedNameChars.
struct SigTypedJob {
  std::string name;  // already trimmed
  std::vector<std::uint8_t> font;
  std::optional<RgbaPicture> operator()(Engine& engine) const;
};

}  // namespace norvane
