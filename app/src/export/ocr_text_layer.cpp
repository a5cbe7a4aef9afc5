/*
 * Turns recognised lines, measured in image pixels from the top left, into invisible text entries
 * in page points measured from the bottom left.
 */
#include "export/ocr_text_layer.h"

#include <cmath>

#include "base/text.h"
#include "fonts_standard.h"
#include "text_utf8.h"

namespace norvane {

namespace {

// JSON has no number for infinity or NaN, so such values become an explicit null.
nlohmann::json number_or_null(float v) {
  if (!std::isfinite(v)) return nullptr;
  return static_cast<double>(v);
}

}  // namespace

std::vector<nlohmann::json> ocr_text_layer_op(std::span<const OcrLine> lines, float scale, float left, float top,
                                              std::uint64_t page) {
  std::vector<nlohmann::json> entries;
  for (const OcrLine& line : lines) {
    std::string text;
    bool blank = true;
    for (char32_t c : core::decode_utf8_lossy(line.text)) {
      if (!core::win_ansi_code(c)) continue;  // the same test as encoding the one character
      text += core::encode_utf8(c);
      if (!is_white_space(c)) blank = false;
    }
    if (blank) continue;
    const float x = line.x / scale + left;
    float size = line.height / scale / 0.93f;
    // NaN is tested first because std::max would return it unchanged.
    size = std::isnan(size) ? 2.0f : std::max(size, 2.0f);
    // With scale 2, top 800, y 100 and height 37.2, the size is 37.2 / 2 / 0.93 = 20 and the
    // baseline 800 - 68.6 + 4.14 = 735.54.
    const float y = top - (line.y + line.height) / scale + 0.207f * size;
    const float width = line.width / scale;
    entries.push_back(
        nlohmann::json{{"page", page},
                       {"x", number_or_null(x)},
                       {"y", number_or_null(y)},
                       {"size", std::isinf(size) ? nlohmann::json(nullptr) : nlohmann::json(double(size))},
                       {"font", "Helvetica"},
                       {"text", text},
                       {"invisible", true},
                       {"width", number_or_null(width)}});
  }
  return entries;
}

}  // namespace norvane
