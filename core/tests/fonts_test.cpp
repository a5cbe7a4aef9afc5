/*
 * Checks the width tables of the standard fonts, the lookup of a table by font name, text
 * measuring and the Windows-1252 encoder. A table is read at character code minus 32, so the space
 * sits at index 0. The lookup answers a pointer that is null for a name it has no table for, while
 * standard_font_widths still gives such a name a table, filled with one uniform width. The encoder
 * answers either the bytes or the character it could not encode.
 */
#include <gtest/gtest.h>

#include "fonts_standard.h"

namespace norvane::core {
namespace {

// Both ends are inclusive: 32 to 39 copies offsets 0 to 7, eight widths. A first below 32 would
// start before the table.
std::vector<std::uint16_t> codes(std::string_view font, int first, int last) {
  const StandardWidths widths = standard_font_widths(font);
  return std::vector<std::uint16_t>(widths.begin() + (first - 32), widths.begin() + (last - 32 + 1));
}

TEST(StandardFonts, TellingRowsOfTheWidthTables) {
  EXPECT_EQ(codes("Helvetica", 32, 39), (std::vector<std::uint16_t>{278, 278, 355, 556, 556, 889, 667, 191}));
  EXPECT_EQ(codes("Times-Roman", 32, 39), (std::vector<std::uint16_t>{250, 333, 408, 500, 500, 833, 778, 180}));
  const std::pair<const char*, std::uint16_t> letter_a[] = {
      {"Helvetica", 667},    {"Helvetica-Bold", 722}, {"Times-Roman", 722},
      {"Times-Italic", 611}, {"Times-Bold", 722},     {"Times-BoldItalic", 667},
  };
  for (const auto& [font, width] : letter_a) EXPECT_EQ(standard_font_widths(font)[65 - 32], width) << font;

  for (const char* font :
       {"Helvetica", "Helvetica-Bold", "Times-Roman", "Times-Italic", "Times-Bold", "Times-BoldItalic"}) {
    const StandardWidths w = standard_font_widths(font);
    // These codes have no printable character in Windows-1252, so they must take no room.
    for (const int code : {127, 129, 141, 143, 144, 157}) EXPECT_EQ(w[code - 32], 0) << font << " " << code;
    // The euro, plus-minus, micro and division signs have the same width in all six tables.
    EXPECT_EQ(w[128 - 32], 744) << font;
    EXPECT_EQ(w[177 - 32], 549) << font;
    EXPECT_EQ(w[181 - 32], 576) << font;
    EXPECT_EQ(w[247 - 32], 549) << font;
    EXPECT_EQ(w[160 - 32], w[32 - 32]) << font;  // no-break space is a space
    EXPECT_EQ(w[173 - 32], w[45 - 32]) << font;  // soft hyphen is a hyphen
  }
  EXPECT_EQ(standard_font_widths("Times-BoldItalic")[235 - 32], 485);
  EXPECT_EQ(standard_font_widths("Times-BoldItalic")[239 - 32], 395);
  EXPECT_EQ(standard_font_widths("Times-Bold")[235 - 32], 444);
}

TEST(StandardFonts, NamesFindTheirTables) {
  const auto* helvetica_bold = find_standard_font_metrics("Helvetica-Bold");
  const auto* times_italic = find_standard_font_metrics("Times-Italic");
  const auto* times_bold_italic = find_standard_font_metrics("Times-BoldItalic");
  // Were this null, the rows below that expect it would pass on a lookup that finds nothing.
  ASSERT_NE(helvetica_bold, nullptr);
  // Pointers are compared, so an alias must lead to the very same table and not to an equal copy.
  // A subset prefix such as ABCDEF+ is passed over, and an oblique Helvetica shares the table of
  // its upright face.
  const std::pair<const char*, const StandardWidths*> cases[] = {
      {"Arial,BoldItalic", helvetica_bold},
      {"ABCDEF+Arial-BoldMT", helvetica_bold},
      {"Helvetica-BoldOblique", helvetica_bold},
      {"Helvetica-Oblique", find_standard_font_metrics("Helvetica")},
      {"Times New Roman,Italic", times_italic},
      {"TimesNewRomanPS-BoldItalicMT", times_bold_italic},
      {"Courier", nullptr},
      {"Symbol", nullptr},
      {"Calibri", nullptr},
      {"Helv", nullptr},
  };
  for (const auto& [name, table] : cases) EXPECT_EQ(find_standard_font_metrics(name), table) << name;

  const auto all = [](std::string_view font, std::uint16_t w) {
    const StandardWidths widths = standard_font_widths(font);
    return std::all_of(widths.begin(), widths.end(), [w](std::uint16_t x) { return x == w; });
  };
  // The whole Courier family is 600 wide, but the name is matched by case: "courier" gets the same
  // 500 as an unknown font.
  EXPECT_TRUE(all("Courier-BoldOblique", 600));
  EXPECT_TRUE(all("courier", 500));
  EXPECT_TRUE(all("Calibri", 500));
}

TEST(StandardFonts, TextWidth) {
  // H 722, e 556, l 222 twice and o 556 add up to 2278 thousandths of the font size.
  EXPECT_DOUBLE_EQ(text_width("Helvetica", "Hello"), 2.278);
  EXPECT_DOUBLE_EQ(text_width("Courier", "abcde"), 3.0);
  // The tab lies below code 32, outside the table, and adds nothing.
  EXPECT_DOUBLE_EQ(text_width("Helvetica", "a\tb"), text_width("Helvetica", "ab"));
  EXPECT_DOUBLE_EQ(text_width("Helvetica", ""), 0.0);
}

TEST(WinAnsi, EncodesWindows1252AndRefusesTheRest) {
  // The variant holds the encoded bytes on success, or the character that stopped the encoding. A
  // byte that is not valid UTF-8 is reported as U+FFFD.
  struct Case {
    const char* text;
    std::variant<std::string, char32_t> expected;
  };
  const Case cases[] = {
      {"Café – 5 €", std::string("\x43\x61\x66\xE9\x20\x96\x20\x35\x20\x80")},
      {"naïve", std::string("\x6E\x61\xEF\x76\x65")},
      {"", std::string()},
      {"‚ƒ„…†‡ˆ‰Š‹ŒŽ‘’“”•–—˜™š›œžŸ",
       std::string("\x82\x83\x84\x85\x86\x87\x88\x89\x8A\x8B\x8C\x8E\x91\x92\x93\x94\x95\x96\x97\x98\x99\x9A\x9B"
                   "\x9C\x9E\x9F")},
      {"a\tb", U'\t'},
      {"line\nbreak", U'\n'},
      {"Ł", U'\u0141'},
      {"ok\x7F", U'\x7F'},
      {"\xC2\x81", U'\u0081'},
      {"bad \xFF byte", U'\uFFFD'},
  };
  for (const auto& c : cases) EXPECT_EQ(encode_win_ansi(c.text), c.expected) << c.text;
  // The explicit length is needed: built from a plain C string, the view would end at the NUL and
  // the text would count as empty.
  EXPECT_EQ(encode_win_ansi(std::string_view("\0", 1)), (WinAnsiResult{U'\0'}));
}

}  // namespace
}  // namespace norvane::core
