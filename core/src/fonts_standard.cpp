/*
 * Chooses a width table from the wording of a font name, sums it over WinAnsi bytes, and turns
 * UTF-8 text into such bytes. encode_win_ansi yields the codes that text_width looks up, so text
 * is encoded first and measured after.
 */
#include <algorithm>
#include <string>

#include "fonts_metrics.h"
#include "fonts_standard.h"
#include "text_utf8.h"

namespace norvane::core {

namespace {

StandardWidths filled(std::uint16_t width) {
  StandardWidths widths;
  widths.fill(width);
  return widths;
}

// The Windows-1252 characters at 0x80..0x9F, by code; 0 where the code page has none.
constexpr char32_t kHigh1252[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

}  // namespace

const StandardWidths* find_standard_font_metrics(std::string_view font_name) {
  // Cuts at the last plus, then lowers ASCII letters and turns spaces and commas into hyphens:
  // "ABCDEF+Arial,Bold" becomes "arial-bold" and gets the bold Helvetica table.
  const auto plus = font_name.rfind('+');
  std::string name(plus == std::string_view::npos ? font_name : font_name.substr(plus + 1));
  for (char& c : name) {
    if (c == ' ' || c == ',')
      c = '-';
    else if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
  }
  const bool bold = name.find("bold") != std::string::npos;
  const bool italic = name.find("italic") != std::string::npos || name.find("oblique") != std::string::npos;
  if (name.starts_with("helvetica") || name.starts_with("arial")) {
    // Italic plays no part here, as Helvetica's oblique faces have the same widths as the upright
    // ones.
    return bold ? &fonts_metrics::kHelveticaBold : &fonts_metrics::kHelvetica;
  }
  if (name.starts_with("times")) {
    if (bold && italic) return &fonts_metrics::kTimesBoldItalic;
    if (bold) return &fonts_metrics::kTimesBold;
    if (italic) return &fonts_metrics::kTimesItalic;
    return &fonts_metrics::kTimesRoman;
  }
  return nullptr;
}

StandardWidths standard_font_widths(std::string_view font_name) {
  if (font_name.starts_with("Courier")) return filled(600);
  if (const StandardWidths* table = find_standard_font_metrics(font_name)) return *table;
  return filled(500);
}

double text_width(std::string_view font_name, std::string_view win_ansi_bytes) {
  // The table is copied once per call, not per byte.
  const StandardWidths widths = standard_font_widths(font_name);
  double sum = 0.0;
  for (const char ch : win_ansi_bytes) {
    // A plain char may be signed, and a byte above 127 would then be negative and fail the test
    // below. Byte 255 reads index 223, the last one.
    const auto byte = static_cast<unsigned char>(ch);
    if (byte >= 32) sum += widths[byte - 32] / 1000.0;
  }
  return sum;
}

std::optional<std::uint8_t> win_ansi_code(char32_t cp) {
  if ((cp >= 0x20 && cp <= 0x7E) || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<std::uint8_t>(cp);
  const auto* hit = std::find(std::begin(kHigh1252), std::end(kHigh1252), cp);
  // Zero marks the empty slots of the table, so the search finds U+0000 there and it has to be
  // refused by itself.
  if (cp == 0 || hit == std::end(kHigh1252)) return std::nullopt;
  // The slot gives the code: U+2122 is at index 25, so it becomes 0x99.
  return static_cast<std::uint8_t>(0x80 + (hit - std::begin(kHigh1252)));
}

WinAnsiResult encode_win_ansi(std::string_view utf8_text) {
  std::string bytes;
  // Enough for the whole result, as a character takes at least one byte in UTF-8 and gives one
  // here.
  bytes.reserve(utf8_text.size());
  for (const char32_t cp : decode_utf8_lossy(utf8_text)) {
    const std::optional<std::uint8_t> code = win_ansi_code(cp);
    // Stops at the first character without a code and drops the bytes gathered so far.
    if (!code) return cp;
    bytes.push_back(static_cast<char>(*code));
  }
  return bytes;
}

}  // namespace norvane::core
