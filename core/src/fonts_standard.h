// Standard-font metrics and WinAnsi encoding: measuring text in the standard
// Latin fonts and turning Unicode text into the bytes those fonts show.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace norvane::core {

// 224 advance widths in thousandths of the font size, for the codes 32 to 255.
using StandardWidths = std::array<std::uint16_t, 224>;

// The width table of the standard font a name stands for, or nullptr. Matches
// names as documents write them ("Arial,Bold", "ABCDEF+TimesNewRomanPS-BoldMT");
// never matches a Courier name (Courier has no table: every code is 600).
const StandardWidths* find_standard_font_metrics(std::string_view font_name);

// The widths a font name gets: 600 everywhere for a name beginning "Courier"
// (case-sensitive), else the matching table, else 500 everywhere.
StandardWidths standard_font_widths(std::string_view font_name);

// Advance of WinAnsi bytes at font size 1; bytes below 32 add nothing.
double text_width(std::string_view font_name, std::string_view win_ansi_bytes);

// WinAnsi bytes of a UTF-8 text, or the first character without a WinAnsi code
// (an invalid UTF-8 sequence counts as U+FFFD, which has none).
using WinAnsiResult = std::variant<std::string, char32_t>;

// The WinAnsi code of one character, or nothing: U+0020 to U+007E and U+00A0 to
// U+00FF keep their value, Windows-1252's characters at 0x80 to 0x9F get those codes.
std::optional<std::uint8_t> win_ansi_code(char32_t cp);

WinAnsiResult encode_win_ansi(std::string_view utf8_text);

}  // namespace norvane::core
