// The program's picture: a teal rounded square holding a white page with a folded
// corner, grey text lines and a teal signature stroke.
#pragma once

#include <cstdint>
#include <vector>

namespace norvane {

// The picture at `size` × `size` pixels: RGBA, rows top to bottom, not premultiplied.
std::vector<std::uint8_t> app_icon_rgba(int size);

}  // namespace norvane
