/*
 * Checks that the font atlas baked at one start is stored and comes back unchanged at later ones.
 * Four HeadlessGui objects, one after another, stand for four starts that share a folder through
 * NORVANE_CACHE_DIR, and picture() turns the fonts of each into a value to compare with the first.
 * The order matters: bake, load, damage the file and bake again, then load the replacement.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "headless_gui.h"
#include "test_support.h"
#include "ui/font_atlas_cache.h"

namespace norvane {
namespace {

// What a start sees of the installed fonts: the texture and every font's glyphs.
struct AtlasPicture {
  std::vector<unsigned char> pixels;
  int w = 0, h = 0;
  std::vector<std::vector<float>> glyphs;  // per baked font: code point, advance, box, uv
  // Six figures per baked font, in the same order as `glyphs`.
  std::vector<float> metrics;

  // Exact, floats included: there is no tolerance for a cached font that differs slightly.
  bool operator==(const AtlasPicture&) const = default;
};

AtlasPicture picture(const test::HeadlessGui& h) {
  AtlasPicture p;
  unsigned char* px = nullptr;
  ImGui::GetIO().Fonts->GetTexDataAsAlpha8(&px, &p.w, &p.h);
  // Copied, because the buffer belongs to the atlas and the picture is compared after that GUI has
  // gone.
  p.pixels.assign(px, px + std::size_t(p.w) * p.h);
  for (FontFamily f : {FontFamily::Proportional, FontFamily::Semibold, FontFamily::Mono, FontFamily::Icons}) {
    for (float size : baked_sizes(f)) {
      const ImFont* font = h.gui->font(f, size);
      p.metrics.insert(p.metrics.end(), {font->FontSize, font->Ascent, font->Descent, font->FallbackAdvanceX,
                                         float(font->FallbackChar), float(font->EllipsisChar)});
      std::vector<float> g;
      for (const ImFontGlyph& x : font->Glyphs)
        g.insert(g.end(),
                 {float(x.Codepoint), float(x.Visible), x.AdvanceX, x.X0, x.Y0, x.X1, x.Y1, x.U0, x.V0, x.U1, x.V1});
      p.glyphs.push_back(std::move(g));
    }
  }
  return p;
}

TEST(FontAtlasCache, ALaterStartLoadsWhatTheFirstBaked) {
  const std::filesystem::path dir = test::temp_folder("atlas");
  test::EnvGuard cache("NORVANE_CACHE_DIR", dir.string());

  AtlasPicture baked;
  {
    test::HeadlessGui first;
    baked = picture(first);
  }
  std::vector<std::filesystem::path> files;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    if (e.path().filename().string().rfind("font-atlas-", 0) == 0) files.push_back(e.path());
  // Fatal on failure, since `files[0]` is used below.
  ASSERT_EQ(files.size(), 1u);

  {
    test::HeadlessGui second;  // from the cache
    // The first font's config name tells the two ways apart: it starts with "cached" only when the
    // atlas was loaded.
    EXPECT_EQ(std::string(ImGui::GetIO().Fonts->ConfigData[0].Name).rfind("cached", 0), 0u);
    EXPECT_EQ(picture(second), baked);
    // The icon code points still draw their glyphs.
    ImFont* icons = second.gui->font(FontFamily::Icons, 16);
    for (auto [code, fa] : icon_code_point_map()) EXPECT_NE(icons->FindGlyphNoFallback(code), nullptr) << code;
  }

  // A damaged file is baked again and replaced.
  std::filesystem::resize_file(files[0], std::filesystem::file_size(files[0]) / 2);
  {
    test::HeadlessGui third;
    EXPECT_NE(std::string(ImGui::GetIO().Fonts->ConfigData[0].Name).rfind("cached", 0), 0u);  // baked
    EXPECT_EQ(picture(third), baked);
  }
  std::vector<std::uint8_t> key_bytes = {1, 2, 3};
  const std::vector<std::uint8_t>* one[] = {&key_bytes};
  const std::uint64_t a = font_atlas_key(one, "x");
  // The pointer in `one` stays the same, so only the bytes behind it can change the key.
  key_bytes[1] = 9;
  EXPECT_NE(font_atlas_key(one, "x"), a);  // other font bytes, other key
  EXPECT_NE(font_atlas_key(one, "y"), font_atlas_key(one, "x"));
  {
    // Loads what the third start wrote over the halved file.
    test::HeadlessGui fourth;
    EXPECT_EQ(std::string(ImGui::GetIO().Fonts->ConfigData[0].Name).rfind("cached", 0), 0u);
    EXPECT_EQ(picture(fourth), baked);
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace norvane
