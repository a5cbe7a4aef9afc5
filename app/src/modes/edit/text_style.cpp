/*
 * Converts a text style between its struct, its JSON form and the font name and colour it stands
 * for. Loading prefers the document's own copy; without one it parses the settings value, takes
 * the defaults as a whole if that is refused, and fills the copy. Storing writes the copy and the
 * settings value together, so the two agree afterwards.
 */
#include "modes/edit/text_style.h"

#include <cmath>
#include <string>

namespace norvane {

namespace {
const char* const kStyleKey = "edit.text";
}

const std::array<PaletteColour, 3>& text_palette() {
  static const std::array<PaletteColour, 3> palette = {{
      {"Black", {0, 0, 0}},
      {"Blue", {0, 0.34, 0.8}},
      {"Red", {0.82, 0.12, 0.1}},
  }};
  return palette;
}

// The bound is applied here, not when a style is read: a stored colour of 7 stays 7 in the style
// and is looked up as entry 2, Red.
const PaletteColour& palette_colour(std::uint64_t index) { return text_palette()[index > 2 ? 2 : index]; }

const char* text_style_font(const EditTextStyle& style) {
  switch (style.family) {
    case TextFamily::Serif: return style.bold ? "Times-Bold" : "Times-Roman";
    case TextFamily::Mono: return style.bold ? "Courier-Bold" : "Courier";
    case TextFamily::Sans: break;
  }
  return style.bold ? "Helvetica-Bold" : "Helvetica";
}

const char* text_family_name(TextFamily family) {
  switch (family) {
    case TextFamily::Serif: return "Serif";
    case TextFamily::Mono: return "Mono";
    case TextFamily::Sans: break;
  }
  return "Sans";
}

// Case counts, so "serif" is refused. In the object form the key alone decides and its value is
// ignored: {"Mono": null} gives Mono.
Expected<TextFamily> text_style_string_or_map(const nlohmann::json& value) {
  auto by_name = [](const std::string& name) -> Expected<TextFamily> {
    if (name == "Sans") return TextFamily::Sans;
    if (name == "Serif") return TextFamily::Serif;
    if (name == "Mono") return TextFamily::Mono;
    return unexpected("unknown variant `" + name + "`, expected one of `Sans`, `Serif`, `Mono`");
  };
  if (value.is_string()) return by_name(value.get<std::string>());
  if (value.is_object()) {
    if (value.size() != 1) return unexpected(std::string("expected an object with exactly one key"));
    return by_name(value.begin().key());
  }
  return unexpected(std::string("expected a string or a map"));
}

// One missing or ill-typed part refuses the whole value, so no half-read style gets out. Extra
// keys in an object are ignored, while an array needs exactly four entries: ["Serif", true, 14, 1]
// is bold Serif at size 14 in Blue.
std::optional<EditTextStyle> text_style_from_json(const nlohmann::json& value) {
  const nlohmann::json *family = nullptr, *bold = nullptr, *size = nullptr, *color = nullptr;
  if (value.is_array()) {
    if (value.size() != 4) return std::nullopt;
    family = &value[0];
    bold = &value[1];
    size = &value[2];
    color = &value[3];
  } else if (value.is_object()) {
    // A JSON object read here keeps one value per key, so a key can't be doubled.
    auto field = [&](const char* key) { return value.contains(key) ? &value.at(key) : nullptr; };
    family = field("family");
    bold = field("bold");
    size = field("size");
    color = field("color");
    if (!family || !bold || !size || !color) return std::nullopt;
  } else {
    return std::nullopt;
  }
  EditTextStyle style;
  auto f = text_style_string_or_map(*family);
  if (!f) return std::nullopt;
  style.family = *f;
  if (!bold->is_boolean()) return std::nullopt;
  style.bold = bold->get<bool>();
  if (!size->is_number()) return std::nullopt;
  style.size = static_cast<float>(size->get<double>());
  // Parsed non-negative integers count as unsigned, but a value built from a signed int doesn't;
  // the inner test admits that one from 0 up. A float such as 1.0 is refused.
  if (!color->is_number_unsigned()) {
    if (!color->is_number_integer() || color->get<std::int64_t>() < 0) return std::nullopt;
  }
  style.color = color->get<std::uint64_t>();
  return style;
}

nlohmann::json text_style_to_json(const EditTextStyle& style) {
  // The null isn't a number, so text_style_from_json refuses the object and a later load takes the
  // defaults.
  nlohmann::json size = std::isfinite(style.size) ? nlohmann::json(static_cast<double>(style.size)) : nlohmann::json();
  return nlohmann::json{
      {"family", text_family_name(style.family)}, {"bold", style.bold}, {"size", size}, {"color", style.color}};
}

EditTextStyle edit_text_style_load(const Prefs& prefs, std::optional<EditTextStyle>& copy) {
  if (copy) return *copy;
  EditTextStyle style;
  auto it = prefs.extra.find(kStyleKey);
  if (it != prefs.extra.end()) {
    if (auto read = text_style_from_json(it->second)) style = *read;
  }
  // Filled even with the defaults, so later changes to the settings don't reach a document that
  // already has its copy.
  copy = style;
  return style;
}

void edit_text_style_store(Prefs& prefs, std::optional<EditTextStyle>& copy, const EditTextStyle& style) {
  copy = style;
  prefs.extra[kStyleKey] = text_style_to_json(style);
}

}  // namespace norvane
