/*
 * Answers every request with nullopt, reading neither the engine nor the request.
 */
#include "render.h"

namespace norvane {

std::optional<std::vector<std::uint8_t>> render_tile(Engine& engine, const RenderRequest& req) {
  (void)engine;
  (void)req;
  return std::nullopt;
}

}  // namespace norvane
