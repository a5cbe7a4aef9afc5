/*
 * Holds the tool and shape tables and turns remembered settings into usable indexes and back.
 * Readers accept whatever the settings contain: words go through the parsers, numbers are capped,
 * and anything unusable gives a default. Writers store the table's own words or a plain index, so
 * a value written from a valid choice reads back as the same choice.
 */
#include "modes/annotate/tools.h"

#include <algorithm>

#include "base/prefs_extra.h"
#include "base/text.h"

namespace norvane {

namespace {

// Indexed by MarkupTool, so the rows must keep the enum's order. The last number is the palette
// index used until a colour is chosen: Pen starts with 2, blue.
constexpr MarkupToolInfo kTools[kMarkupToolCount] = {
    {"select", "Select", 'V', 0xE8B0, "Click markup to select it. Drag to move it.", 5},
    {"highlight", "Highlight", 'H', 0xE7E6, "Drag over text to highlight it.", 0},
    {"underline", "Underline", 'U', 0xE8DC, "Drag over text to underline it.", 1},
    {"strike", "Strike", 'K', 0, "Drag over text to strike it out.", 4},
    {"pen", "Pen", 'P', 0xEDFB, "Draw with the mouse, a pen or a finger.", 2},
    {"shape", "Shape", 'R', 0, "Drag to draw the shape. Hold Shift for squares and circles.", 4},
    {"text", "Text", 'T', 0xE8D2, "Click where the text goes, then type.", 5},
    {"note", "Note", 'N', 0xE90A, "Click to add a note.", 0},
};

constexpr ShapeInfo kShapes[4] = {{"rect", "Rectangle"}, {"oval", "Oval"}, {"line", "Line"}, {"arrow", "Arrow"}};

// Lower-cases the text; the one non-ASCII letter whose lower case is ASCII is the
// Kelvin sign. Other characters never match a table word, so they stay as they are.
std::string lower(std::string_view word) {
  std::string out;
  // Decoded first, so that the Kelvin sign is compared as one unit instead of as three bytes;
  // "pin" followed by that sign comes out as "pink".
  const std::u16string units = to_utf16(word);
  for (char16_t u : units) {
    if (u >= 'A' && u <= 'Z')
      out.push_back(static_cast<char>(u - 'A' + 'a'));
    else if (u == 0x212A)
      out.push_back('k');
    else
      append_utf8(out, u);
  }
  return out;
}

const std::string kWidthKey = "annotate.width";
const std::string kTextSizeKey = "annotate.text_size";
const std::string kShapeKey = "annotate.shape";

// The pen's colour is kept under "annotate.color.pen". Changing a tool's word in the table would
// leave its saved colour unread.
std::string colour_key(MarkupTool tool) { return std::string("annotate.color.") + markup_tool_info(tool).word; }

}  // namespace

const MarkupToolInfo& markup_tool_info(MarkupTool tool) {
  // A value past the end gives the last row, Note, instead of reading outside the table.
  return kTools[std::min<std::size_t>(static_cast<std::size_t>(tool), kMarkupToolCount - 1)];
}

std::string markup_tool_hover_text(MarkupTool tool) {
  const MarkupToolInfo& t = markup_tool_info(tool);
  return std::string(t.label) + " (" + t.key + "): " + t.tip;
}

const ShapeInfo& shape_info(ShapeKind shape) {
  return kShapes[std::min<std::size_t>(static_cast<std::size_t>(shape), 3)];
}

// The whole word must match: "RED" gives 4, while " red" and an empty word give nothing.
std::optional<std::size_t> parse_colour_name(std::string_view word) {
  const std::string w = lower(word);
  for (std::size_t i = 0; i < MarkupPalette::kCount; ++i) {
    if (w == MarkupPalette::words[i]) return i;
  }
  return std::nullopt;
}

// Several words lead to one shape, but set_annotate_shape writes the table's word, so "square" is
// stored as "rect" once that shape is set again.
std::optional<ShapeKind> parse_shape_name(std::string_view word) {
  const std::string w = lower(word);
  if (w == "rect" || w == "rectangle" || w == "square") return ShapeKind::Rect;
  if (w == "oval" || w == "circle" || w == "ellipse") return ShapeKind::Oval;
  if (w == "line") return ShapeKind::Line;
  if (w == "arrow") return ShapeKind::Arrow;
  return std::nullopt;
}

std::size_t annotate_tool_colour(const Prefs& prefs, MarkupTool tool) {
  if (const std::optional<std::string> word = extra_text(prefs, colour_key(tool))) {
    // A stored word that is not in the palette falls through to the tool's default, just like a
    // missing one.
    if (const std::optional<std::size_t> i = parse_colour_name(*word)) return *i;
  }
  return markup_tool_info(tool).default_colour;
}

ShapeKind annotate_shape(const Prefs& prefs) {
  if (const std::optional<std::string> word = extra_text(prefs, kShapeKey)) {
    if (const std::optional<ShapeKind> s = parse_shape_name(*word)) return *s;
  }
  return ShapeKind::Rect;
}

std::size_t annotate_width_index(const Prefs& prefs) {
  const std::optional<std::uint64_t> v = extra_number(prefs, kWidthKey);
  // Capped while still 64 bits wide, so a huge number cannot wrap to a small index when narrowed.
  // A stored 7 gives 2, and a missing value gives 1.
  return v ? static_cast<std::size_t>(std::min<std::uint64_t>(*v, 2)) : 1;
}

std::size_t annotate_text_size_index(const Prefs& prefs) {
  const std::optional<std::uint64_t> v = extra_number(prefs, kTextSizeKey);
  return v ? static_cast<std::size_t>(std::min<std::uint64_t>(*v, 2)) : 1;
}

void set_annotate_tool_colour(Prefs& prefs, MarkupTool tool, std::size_t palette_index) {
  // Stored as a word, so saved colours do not depend on the palette's order. An index past the end
  // is stored as "black".
  set_extra_text(prefs, colour_key(tool), MarkupPalette::words[std::min(palette_index, MarkupPalette::kCount - 1)]);
}

void set_annotate_shape(Prefs& prefs, ShapeKind shape) { set_extra_text(prefs, kShapeKey, shape_info(shape).word); }

// The index is stored as given; the cap to 2 is applied when it is read. The text size below works
// the same way.
void set_annotate_width_index(Prefs& prefs, std::size_t index) { set_extra_number(prefs, kWidthKey, index); }

void set_annotate_text_size_index(Prefs& prefs, std::size_t index) { set_extra_number(prefs, kTextSizeKey, index); }

}  // namespace norvane
