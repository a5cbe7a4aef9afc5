// What a frame puts on screen, as one number: the draw lists ImGui made for it (every
// vertex, index, clip rectangle and texture), the framebuffer's size, the colour it is
// cleared to, and how many textures the window has made so far (a texture made anew may
// take a freed one's name with other pixels). The window draws a frame whose picture is
// the one already on screen no more: a frame drawn only so that ImGui settles, or on an
// answer that changed nothing shown, costs a software renderer as much as any other.
#pragma once

#include <cstdint>

struct ImDrawData;

namespace norvane {

std::uint64_t frame_picture(const ImDrawData& data, int framebuffer_width, int framebuffer_height,
                            const float (&clear)[4], std::uint64_t textures_made);

}  // namespace norvane
