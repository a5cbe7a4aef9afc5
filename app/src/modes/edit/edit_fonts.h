// The fonts of changed and added text: every PDF font maps to the closest of the twelve
// standard Latin fonts, which the edits can always write; the notice that names a font
// that can't be reused; and the face that shows each standard font in the editor.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "ui/fonts.h"

namespace norvane {

// The twelve standard Latin font names: Helvetica, Times and Courier, each regular,
// bold, italic and bold italic.
const std::array<const char*, 12>& standard_font_names();

// The standard font closest to a PDF font name by its style words (subset prefix
// ignored): monospaced words choose Courier, sans-serif words Helvetica, serif words
// Times, anything else Helvetica; bold and italic words choose the style.
std::string base14_font_name(std::string_view pdf_font);

// A standard name as people read it: "Times", "Helvetica Bold", "Courier Bold Italic".
std::string font_display_name(std::string_view standard_name);

// The notice shown while a line in `pdf_font` is being changed in `standard_name`; none
// when the line's own font is a standard one (its name, subset prefix dropped, begins
// with Helvetica, Times or Courier and isn't a Neue).
std::optional<std::string> font_notice_text(std::string_view pdf_font, std::string_view standard_name);

// The face that shows a standard font in the editor: a metric-compatible Liberation
// face of the same weight and slant, found through fontconfig. Only the exact names
// choose Times or Courier faces and the styled Helvetica faces; anything else shows
// as Liberation Sans.
FontQuery editor_face_query(std::string_view standard_name);

}  // namespace norvane
