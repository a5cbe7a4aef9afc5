// Font families added while the program runs: each holds one face, baked once into an
// atlas and a texture of its own (so the window's own atlas is never rebuilt), and is
// drawn at any size by scaling.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <imgui.h>

#include "ui/gui.h"

namespace norvane {

// The family's font, or null when no face was added under that name for this Gui.
ImFont* extra_font(const Gui& gui, std::string_view family);

// Bakes the face's bytes as the only font of the family; false when they are not a
// face the font builder can read, or the texture can't be made.
bool add_extra_font(Gui& gui, const std::string& family, std::vector<std::uint8_t> bytes);

}  // namespace norvane
