// The window's fonts: found through fontconfig, read once, baked into ImGui's atlas.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <imgui.h>

#include "ui/font_atlas_cache.h"
#include "ui/gui.h"

namespace norvane {

struct FontFile {
  std::string path;
  std::vector<std::uint8_t> bytes;
};

// A font asked of fontconfig: a family, a weight (FC_WEIGHT_*) and a slant (FC_SLANT_*,
// upright when not given).
struct FontQuery {
  const char* family;
  int weight;
  int slant = 0;
};

// The first query whose family fontconfig has, read whole; none when no file could be read.
std::optional<FontFile> find_font_file(const std::vector<FontQuery>& candidates);

// The first of the absolute paths that could be read, or none.
std::optional<FontFile> find_font_path(const std::vector<std::string>& paths);

// The icon code points that the screens use, each with the glyph of Font Awesome 4.7
// that draws it.
const std::vector<std::pair<ImWchar, ImWchar>>& icon_code_point_map();

// Builds the font families (proportional, semibold, monospace, icons) at every size
// the screens use into `atlas`. An atlas baked before from the same font files is
// loaded from the cache folder instead (font_atlas_cache.h), and a new one is stored
// there. Never fails: missing fonts leave ImGui's own font. Needs no ImGui context, so
// it may run on another thread while the window is made (with no context in use).
std::vector<BakedFont> prepare_fonts(ImFontAtlas& atlas);

// Gives the Gui the fonts prepared into the current context's atlas and makes the
// 14-point proportional font the default.
void install_fonts(Gui& gui, const std::vector<BakedFont>& fonts);

// Both steps, into the current context's atlas.
void install_fonts(Gui& gui);

// The sizes baked for each family.
const std::vector<float>& baked_sizes(FontFamily family);

}  // namespace norvane
