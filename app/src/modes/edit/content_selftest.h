// Edit mode's self-test groups of page content on the engine sample: "Edit › Redact"
// (marked matches removed from the page text and from every stream of the saved file,
// the text around them in place, undo and redo) and "Edit › Whiteout and images" (a
// white box that hides, images found, selected, moved, resized, turned, deleted and
// added, saved and read back by the core, undone).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace norvane {

struct SelfTestContext;

void edit_redact_self_test(SelfTestContext& ctx);
void edit_images_self_test(SelfTestContext& ctx);

// The file written again with every stream decompressed and the data of every image
// emptied (its dictionary kept); no bytes when it doesn't parse.
std::vector<std::uint8_t> decompressed_bytes_without_images(std::span<const std::uint8_t> pdf);

}  // namespace norvane
