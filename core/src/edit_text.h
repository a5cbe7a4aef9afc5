// Text added to page content in the twelve standard Latin fonts, WinAnsi
// encoded and never embedded: one small Type1 font dictionary per font and page,
// and one text block per text, positioned with a text matrix. The body of
// "add_text" and "add_texts" (`add_texts`, edits.h).
#pragma once

#include <string>
#include <string_view>

namespace norvane::core {

// The font of a text that names none.
std::string default_text_font();

// Whether the name is one of the twelve standard fonts text can be added in
// (exact and case-sensitive; Symbol and ZapfDingbats are not among them).
bool is_standard_text_font(std::string_view name);

// The page's resource name of a standard font: "Norva" and the name without hyphens.
std::string text_font_resource_name(std::string_view font);

}  // namespace norvane::core
