// Markup text in WinAnsi for the standard Helvetica of text boxes, and the
// rectangles recomputed from what a markup draws.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "modes/annotate/markup.h"

namespace norvane {

// One step over a text from byte position `pos`: the next WinAnsi byte and the
// position after the characters it used, or nothing at the end. Carriage returns give
// no byte, a tab gives a blank, a character without a WinAnsi code gives "?".
std::optional<std::pair<std::uint8_t, std::size_t>> winansi_char_map(std::string_view text, std::size_t pos);

// Every byte winansi_char_map gives for the text, in order.
std::string winansi_bytes(std::string_view text);

// Recomputes `rect` from what a text box, a line with ends or a pen drawing with
// points draws; every other markup is left as it is.
void markup_fit_rect(Markup& markup);

}  // namespace norvane
