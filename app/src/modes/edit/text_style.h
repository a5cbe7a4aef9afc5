// The remembered style of new text in Edit mode: a family, boldness, a size and a
// colour from a small palette, kept under "edit.text" in the settings and copied into
// each document the first time it is needed there.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "base/expected.h"
#include "base/settings.h"

namespace norvane {

enum class TextFamily { Sans, Serif, Mono };

struct EditTextStyle {
  TextFamily family = TextFamily::Sans;
  bool bold = false;
  float size = 12;
  std::uint64_t color = 0;  // index into the palette; above 2 counts as 2
  bool operator==(const EditTextStyle&) const = default;
};

struct PaletteColour {
  const char* name;
  std::array<double, 3> rgb;
};

// Black, Blue, Red, in this order.
const std::array<PaletteColour, 3>& text_palette();
// The palette entry of a colour index (above 2 counts as 2).
const PaletteColour& palette_colour(std::uint64_t index);

// The standard font new text in this style is written with: Helvetica, Times-Roman or
// Courier, or their bold names.
const char* text_style_font(const EditTextStyle& style);

// "Sans", "Serif" or "Mono".
const char* text_family_name(TextFamily family);

// A family given as its name, or as an object whose only key is its name.
Expected<TextFamily> text_style_string_or_map(const nlohmann::json& value);

// The style an "edit.text" value describes: an object holding each of "family",
// "bold", "size" and "color", or an array of those four in that order; none when the
// value is anything else.
std::optional<EditTextStyle> text_style_from_json(const nlohmann::json& value);
// The object stored under "edit.text"; a size that isn't finite is written as null.
nlohmann::json text_style_to_json(const EditTextStyle& style);

// The document's copy of the style, read from the settings (defaults when missing or
// unreadable) the first time.
EditTextStyle edit_text_style_load(const Prefs& prefs, std::optional<EditTextStyle>& copy);
// Makes the style the document's copy and the settings' "edit.text".
void edit_text_style_store(Prefs& prefs, std::optional<EditTextStyle>& copy, const EditTextStyle& style);

}  // namespace norvane
