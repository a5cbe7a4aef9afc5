// The self-test groups of Edit mode, run on a freshly opened engine sample each, and
// what they share.
#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "pdf/doc.h"

namespace norvane {

struct SelfTestContext;

// The Edit groups in their order.
void edit_self_test(SelfTestContext& ctx);

// "Edit › Text": a line found under a click, replaced in place and saved; the notice
// of a font that can't be reused; Esc; font names by style; text the standard fonts
// can't write refused; new text on empty space.
void edit_text_self_test(SelfTestContext& ctx);

// The box of the first character of the first place where the characters spell the
// text, or none.
std::optional<PageChar> text_first_char_box(std::span<const PageChar> chars, std::string_view text);

}  // namespace norvane
