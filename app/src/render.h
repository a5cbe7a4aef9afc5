// Drawing previews and tiles of pages to RGBA pixels on the PDF thread.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "engine.h"
#include "worker.h"

namespace norvane {

// The RGBA pixels of the request, or none when it cannot be drawn.
std::optional<std::vector<std::uint8_t>> render_tile(Engine& engine, const RenderRequest& req);

}  // namespace norvane
