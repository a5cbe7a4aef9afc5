// The baked font atlas kept in the cache folder: the texture's pixels and every font's
// glyph table, under a key made of the font files' bytes and what was baked from them.
// A later start with the same fonts loads it instead of baking again.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include <imgui.h>

#include "ui/gui.h"

namespace norvane {

// One baked font: its family and size as the Gui knows it.
struct BakedFont {
  FontFamily family;
  float size;
  ImFont* font;
};

// The key of an atlas baked from these font files following `recipe` (the sizes,
// ranges and builder settings, in any stable text form).
std::uint64_t font_atlas_key(std::span<const std::vector<std::uint8_t>* const> files, std::string_view recipe);

// The file of the atlas with this key in the cache folder.
std::filesystem::path font_atlas_path(std::uint64_t key);

// Writes the built atlas and its fonts; false when it could not be written (the
// next start bakes again).
bool save_font_atlas(const std::filesystem::path& path, std::uint64_t key, ImFontAtlas& atlas,
                     const std::vector<BakedFont>& fonts);

// Replaces the atlas's content with the stored one: its fonts, in the order saved. None,
// with the atlas left empty, when the file is missing, of another key or damaged.
std::optional<std::vector<BakedFont>> load_font_atlas(const std::filesystem::path& path, std::uint64_t key,
                                                      ImFontAtlas& atlas);

}  // namespace norvane
