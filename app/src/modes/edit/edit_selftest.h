// Edit mode's self-test groups on the engine sample: "Edit › Redact" (marked matches
// removed from the page text and from every stream of the saved file, the text around
// them in place, undo and redo) and "Edit › Whiteout and images" (a white box that
// hides, images found, selected, moved, resized, turned, deleted and added, saved and
// read back by the core, undone).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "pdf/doc.h"

namespace norvane {

struct SelfTestContext;

void edit_redact_self_test(SelfTestContext& ctx);
void edit_images_self_test(SelfTestContext& ctx);

// The file written again with every stream decompressed and the data of every image
// emptied; no bytes when it doesn't parse.
std::vector<std::uint8_t> decompressed_bytes_without_images(std::span<const std::uint8_t> pdf);

// The box (x0, y0, x1, y1) of the first character of the first place where the text's
// code points stand in a row.
std::optional<std::array<float, 4>> text_first_char_box(std::span<const PageChar> chars, std::string_view text);

}  // namespace norvane
