#include "ui/extra_fonts.h"

#include <imgui_freetype.h>

#include <map>
#include <memory>
#include <utility>

namespace norvane {

namespace {

// The faces are baked at this size; the ranges cover Latin, Greek and Cyrillic text,
// punctuation, currency signs and the replacement character.
constexpr float kBakedSize = 40;
const ImWchar kRanges[] = {0x0020, 0x024F, 0x02C6, 0x02DD, 0x0370, 0x03FF, 0x0400, 0x04FF, 0x2000,
                           0x206F, 0x20A0, 0x20CF, 0x2100, 0x2122, 0xFFFD, 0xFFFD, 0};

struct ExtraFont {
  std::vector<std::uint8_t> bytes;  // read by the atlas for as long as it lives
  std::unique_ptr<ImFontAtlas> atlas;
  Texture texture;
  ImFont* font = nullptr;
};

struct Registry {
  const Gui* gui = nullptr;
  std::map<std::string, ExtraFont, std::less<>> fonts;
};

// Lives to the end of the program: its textures are never freed after the window's
// platform is gone. Another window (only tests make more than one) gets a registry of
// its own; the earlier ones stay listed, unused.
Registry& registry(const Gui& gui) {
  static auto* all = new std::vector<std::unique_ptr<Registry>>;
  if (all->empty() || all->back()->gui != &gui) {
    all->push_back(std::make_unique<Registry>());
    all->back()->gui = &gui;
  }
  return *all->back();
}

}  // namespace

ImFont* extra_font(const Gui& gui, std::string_view family) {
  Registry& r = registry(gui);
  auto it = r.fonts.find(family);
  return it == r.fonts.end() ? nullptr : it->second.font;
}

bool add_extra_font(Gui& gui, const std::string& family, std::vector<std::uint8_t> bytes) {
  if (bytes.empty()) return false;
  ExtraFont entry;
  entry.bytes = std::move(bytes);
  entry.atlas = std::make_unique<ImFontAtlas>();
  entry.atlas->FontBuilderIO = ImGuiFreeType::GetBuilderForFreeType();
  entry.atlas->Flags |= ImFontAtlasFlags_NoPowerOfTwoHeight;
  ImFontConfig cfg;
  cfg.FontDataOwnedByAtlas = false;
  cfg.SizePixels = kBakedSize;
  cfg.OversampleH = 1;
  cfg.OversampleV = 1;
  cfg.FontBuilderFlags = ImGuiFreeTypeBuilderFlags_LightHinting;
  entry.font = entry.atlas->AddFontFromMemoryTTF(entry.bytes.data(), static_cast<int>(entry.bytes.size()), kBakedSize,
                                                 &cfg, kRanges);
  if (!entry.font || !entry.atlas->Build()) return false;
  unsigned char* pixels = nullptr;
  int w = 0, h = 0;
  entry.atlas->GetTexDataAsRGBA32(&pixels, &w, &h);
  if (!pixels || w <= 0 || h <= 0) return false;
  entry.texture = gui.load_texture("font " + family, w, h, pixels);
  if (!entry.texture) return false;
  entry.atlas->SetTexID(entry.texture.id());
  entry.atlas->ClearTexData();
  registry(gui).fonts[family] = std::move(entry);
  return true;
}

}  // namespace norvane
