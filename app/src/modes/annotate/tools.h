// The fixed tables of Annotate mode (tools, shapes, the markup palette, widths and
// text sizes) and the person's remembered choices under "annotate.*" in the settings.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/settings.h"
#include "modes/annotate/markup.h"

namespace norvane {

enum class MarkupTool : std::uint8_t { Select, Highlight, Underline, Strike, Pen, Shape, Text, Note };
inline constexpr std::size_t kMarkupToolCount = 8;

struct MarkupToolInfo {
  const char* word;   // in settings keys and the automation harness
  const char* label;  // under the tile
  char key;           // keyboard letter
  char32_t icon;      // icon-font code point; 0 for a painted icon
  const char* tip;
  std::uint8_t default_colour;  // MarkupPalette index
};
const MarkupToolInfo& markup_tool_info(MarkupTool tool);
// "Highlight (H): Drag over text to highlight it."
std::string markup_tool_hover_text(MarkupTool tool);

enum class ShapeKind : std::uint8_t { Rect, Oval, Line, Arrow };
struct ShapeInfo {
  const char* word;   // stored in the settings
  const char* label;  // "Rectangle", "Oval", "Line", "Arrow"
};
const ShapeInfo& shape_info(ShapeKind shape);

// The six markup colours: yellow, green, blue, pink, red, black.
struct MarkupPalette {
  static constexpr std::size_t kCount = 6;
  static constexpr std::array<const char*, kCount> words{"yellow", "green", "blue", "pink", "red", "black"};
  static constexpr std::array<const char*, kCount> labels{"Yellow", "Green", "Blue", "Pink", "Red", "Black"};
  static constexpr std::array<float, kCount> red{1.0f, 0.3f, 0.16f, 0.98f, 0.9f, 0.1f};
  static constexpr std::array<float, kCount> green{0.83f, 0.8f, 0.47f, 0.36f, 0.2f, 0.1f};
  static constexpr std::array<float, kCount> blue{0.0f, 0.35f, 0.96f, 0.62f, 0.18f, 0.12f};
  static constexpr std::array<std::array<std::uint8_t, 3>, kCount> swatch{
      {{255, 212, 0}, {77, 204, 89}, {41, 120, 245}, {250, 92, 158}, {230, 51, 46}, {26, 26, 31}}};

  // Entry i as a markup colour; an index past the end gives black's entry.
  static Rgb colour(std::size_t i) {
    if (i >= kCount) i = kCount - 1;
    return {red[i], green[i], blue[i]};
  }
};

inline constexpr std::array<float, 3> MARKUP_WIDTHS{1.0f, 3.0f, 6.0f};  // Thin, Medium, Thick
inline constexpr std::array<const char*, 3> MARKUP_WIDTH_LABELS{"Thin", "Medium", "Thick"};
inline constexpr std::array<float, 3> TEXT_SIZES{10.0f, 14.0f, 20.0f};  // S, M, L
inline constexpr std::array<const char*, 3> TEXT_SIZE_LABELS{"S", "M", "L"};

// The word lower-cased (no trimming) against the tables' words; nothing else matches.
std::optional<std::size_t> parse_colour_name(std::string_view word);
std::optional<ShapeKind> parse_shape_name(std::string_view word);

// The remembered choices, each falling back to its default when missing or unusable.
std::size_t annotate_tool_colour(const Prefs& prefs, MarkupTool tool);
ShapeKind annotate_shape(const Prefs& prefs);
std::size_t annotate_width_index(const Prefs& prefs);      // 0 to 2, Medium by default
std::size_t annotate_text_size_index(const Prefs& prefs);  // 0 to 2, 14 points by default

// Writers of the remembered choices.
void set_annotate_tool_colour(Prefs& prefs, MarkupTool tool, std::size_t palette_index);
void set_annotate_shape(Prefs& prefs, ShapeKind shape);
void set_annotate_width_index(Prefs& prefs, std::size_t index);
void set_annotate_text_size_index(Prefs& prefs, std::size_t index);

}  // namespace norvane
