/*
 * Converts UTF-8 text to WinAnsi bytes one character at a time, and recomputes markup rectangles
 * from their content. The step function hands back the next position along with the byte, so a
 * caller can loop over a text and still know which source characters a byte came from. Text boxes
 * are measured with those bytes and the Helvetica width table; lines and pen drawings use their
 * points plus a margin.
 */
#include "modes/annotate/markup_text.h"

#include <algorithm>
#include <cmath>

#include "fonts_standard.h"
#include "modes/annotate/markup_lines.h"

namespace norvane {

namespace {

// The code point at `pos` and the length of its sequence; an invalid sequence is one
// byte standing for U+FFFD.
std::pair<char32_t, std::size_t> next_code_point(std::string_view s, std::size_t pos) {
  // The position must lie inside the text. Every result has a length of at least 1, so a loop over
  // the text always moves on.
  const auto b0 = static_cast<unsigned char>(s[pos]);
  if (b0 < 0x80) return {b0, 1};
  std::size_t len = 0;
  char32_t cp = 0;
  if ((b0 & 0xE0) == 0xC0) {
    len = 2;
    cp = b0 & 0x1F;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3;
    cp = b0 & 0x0F;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4;
    cp = b0 & 0x07;
  } else {
    return {0xFFFD, 1};
  }
  if (pos + len > s.size()) return {0xFFFD, 1};
  for (std::size_t i = 1; i < len; ++i) {
    const auto b = static_cast<unsigned char>(s[pos + i]);
    if ((b & 0xC0) != 0x80) return {0xFFFD, 1};
    cp = (cp << 6) | (b & 0x3F);
  }
  static constexpr char32_t kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
  // kMin holds the smallest code point that needs each length, which refuses overlong forms: C0 80
  // decodes to 0, below 0x80. Surrogates and values above 10FFFF are refused too.
  if (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return {0xFFFD, 1};
  return {cp, len};
}

}  // namespace

std::optional<std::pair<std::uint8_t, std::size_t>> winansi_char_map(std::string_view text, std::size_t pos) {
  while (pos < text.size()) {
    const auto [cp, len] = next_code_point(text, pos);
    pos += len;
    // Its length is already added to pos, so the next character's step covers it as well.
    if (cp == U'\r') continue;
    if (cp == U'\t') return std::pair<std::uint8_t, std::size_t>{0x20, pos};
    const std::optional<std::uint8_t> code = core::win_ansi_code(cp);
    return std::pair<std::uint8_t, std::size_t>{code.value_or('?'), pos};
  }
  return std::nullopt;
}

std::string winansi_bytes(std::string_view text) {
  std::string out;
  std::size_t pos = 0;
  while (auto step = winansi_char_map(text, pos)) {
    out.push_back(static_cast<char>(step->first));
    pos = step->second;
  }
  return out;
}

void markup_fit_rect(Markup& m) {
  if (m.subtype == "FreeText") {
    const core::StandardWidths* widths = core::find_standard_font_metrics("Helvetica");
    const std::vector<std::string_view> lines = markup_text_lines(m.contents);
    float widest = 0;
    for (std::string_view line : lines) {
      std::uint32_t thousandths = 0;
      for (const char c : winansi_bytes(line)) {
        const auto b = static_cast<unsigned char>(c);
        // The table starts at code 32, so control bytes add no width.
        if (b >= 32) thousandths += (*widths)[b - 32];
      }
      widest = std::max(widest, static_cast<float>(thousandths) * m.text_size / 1000.0f);
    }
    const float x0 = m.rect[0];
    const float y1 = m.rect[3];
    // The top left corner stays in place while the right and bottom edges move. Two lines at size
    // 10 give a height of 2 * 12 + 4 = 28.
    m.rect[2] = (std::ceil(widest) + x0) + 10.0f;
    m.rect[1] = y1 - (static_cast<float>(lines.size()) * (m.text_size * 1.2f) + 4.0f);
    return;
  }
  if (m.subtype == "Line" && m.line) {
    // Room for the stroke, and for the head when there is an arrow: width 2 gives 8, or 20 with an
    // arrow.
    float margin = m.width + 6.0f;
    if (m.arrow) margin += 3.0f * m.width + 6.0f;
    const auto& l = *m.line;
    m.rect = {std::min(l[0], l[2]) - margin, std::min(l[1], l[3]) - margin, std::max(l[0], l[2]) + margin,
              std::max(l[1], l[3]) + margin};
    return;
  }
  if (m.subtype == "Ink") {
    bool any = false;
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    for (const auto& stroke : m.ink_list) {
      for (const MarkupPoint& p : stroke) {
        // The first point starts the box; starting from zeros would stretch it to the page origin.
        if (!any) {
          x0 = x1 = p.x;
          y0 = y1 = p.y;
          any = true;
        } else {
          x0 = std::min(x0, p.x);
          y0 = std::min(y0, p.y);
          x1 = std::max(x1, p.x);
          y1 = std::max(y1, p.y);
        }
      }
    }
    if (!any) return;
    const float e = m.width + 2.0f;
    m.rect = {x0 - e, y0 - e, x1 + e, y1 + e};
  }
}

}  // namespace norvane
