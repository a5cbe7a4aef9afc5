// The invisible text layer of one recognised page: one Helvetica text per line, placed
// so that its baseline, size and width match the line's box on the page.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include <nlohmann/json.hpp>

#include "export/ocr_records.h"

namespace norvane {

// The `add_texts` entries of the page's lines. `scale` is the page image's pixels per
// point, `left` and `top` the page box's x0 and y1 (the image's left and top edges).
// Characters WinAnsi cannot encode are dropped; a line left blank gives no entry.
std::vector<nlohmann::json> ocr_text_layer_op(std::span<const OcrLine> lines, float scale, float left, float top,
                                              std::uint64_t page);

}  // namespace norvane
