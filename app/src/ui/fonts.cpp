#include "ui/fonts.h"

#include <fontconfig/fontconfig.h>
#include <imgui_freetype.h>

#include <deque>
#include <filesystem>
#include <memory>
#include <string>

#include <fmt/format.h>

#include "platform/fd_io.h"
#include "platform/handwriting_fonts.h"
#include "ui/font_atlas_cache.h"

namespace norvane {

namespace {

std::optional<std::vector<std::uint8_t>> read_whole(const std::string& path) {
  auto bytes = platform::read_regular_file(path);
  if (!bytes || bytes->empty()) return std::nullopt;
  return std::move(*bytes);
}

// The file fontconfig holds for exactly this family at about this weight, or "".
std::string fontconfig_file(const FontQuery& q) {
  return platform::fontconfig_family_file(q.family, q.weight, q.slant);
}

// Font bytes stay alive as long as the atlas that reads them: for the program's life.
std::deque<std::vector<std::uint8_t>>& font_store() {
  static std::deque<std::vector<std::uint8_t>> store;
  return store;
}

// Latin, Greek, Cyrillic, punctuation, arrows, mathematical and technical signs,
// shapes, symbols and dingbats, and the replacement character.
const ImWchar kTextRanges[] = {0x0020, 0x024F, 0x0370, 0x03FF, 0x0400, 0x04FF, 0x1E00, 0x1EFF, 0x2000, 0x206F, 0x20A0,
                               0x20CF, 0x2100, 0x214F, 0x2190, 0x21FF, 0x2200, 0x22FF, 0x2300, 0x23FF, 0x2460, 0x24FF,
                               0x2500, 0x25FF, 0x2600, 0x26FF, 0x2700, 0x27BF, 0xFFFD, 0xFFFD, 0};
const ImWchar kBasicRanges[] = {0x0020, 0x00FF, 0x2000, 0x206F, 0xFFFD, 0xFFFD, 0};

const std::vector<ImWchar>& icon_font_ranges() {
  static const std::vector<ImWchar> ranges = [] {
    std::vector<ImWchar> r;
    for (auto [from, fa] : icon_code_point_map()) {
      (void)from;
      r.push_back(fa);
      r.push_back(fa);
    }
    r.push_back(0);
    return r;
  }();
  return ranges;
}

// One font of a family's list.
struct Source {
  const std::vector<std::uint8_t>* bytes;
  const ImWchar* ranges;
};

ImFont* bake(ImFontAtlas& atlas, const std::vector<Source>& list, float size) {
  ImFont* font = nullptr;
  bool first = true;
  for (const Source& s : list) {
    ImFontConfig cfg;
    cfg.FontDataOwnedByAtlas = false;
    cfg.MergeMode = !first;
    cfg.SizePixels = size;
    cfg.PixelSnapH = true;
    cfg.OversampleH = 1;
    cfg.OversampleV = 1;
    cfg.FontBuilderFlags = ImGuiFreeTypeBuilderFlags_LightHinting;
    ImFont* f = s.bytes ? atlas.AddFontFromMemoryTTF(const_cast<std::uint8_t*>(s.bytes->data()),
                                                     static_cast<int>(s.bytes->size()), size, &cfg, s.ranges)
                        : atlas.AddFontDefault(&cfg);
    if (first) font = f;
    first = false;
  }
  if (!font) {
    ImFontConfig cfg;
    cfg.SizePixels = size;
    font = atlas.AddFontDefault(&cfg);
  }
  return font;
}

}  // namespace

std::optional<FontFile> find_font_file(const std::vector<FontQuery>& candidates) {
  for (const FontQuery& q : candidates) {
    std::string path = fontconfig_file(q);
    if (path.empty()) continue;
    if (auto bytes = read_whole(path)) return FontFile{path, std::move(*bytes)};
  }
  return std::nullopt;
}

std::optional<FontFile> find_font_path(const std::vector<std::string>& paths) {
  for (const std::string& p : paths) {
    if (auto bytes = read_whole(p)) return FontFile{p, std::move(*bytes)};
  }
  return std::nullopt;
}

const std::vector<std::pair<ImWchar, ImWchar>>& icon_code_point_map() {
  static const std::vector<std::pair<ImWchar, ImWchar>> map = {
      {0xE700, 0xF0C9},  // menu: bars
      {0xE70D, 0xF078},  // chevron down
      {0xE710, 0xF067},  // add: plus
      {0xE711, 0xF00D},  // cancel: times
      {0xE713, 0xF013},  // settings: cog
      {0xE71F, 0xF010},  // zoom out
      {0xE721, 0xF002},  // search
      {0xE72D, 0xF045},  // export: share
      {0xE72E, 0xF023},  // lock
      {0xE73E, 0xF00C},  // check mark
      {0xE740, 0xF065},  // full screen: expand
      {0xE749, 0xF02F},  // print
      {0xE74D, 0xF1F8},  // delete: trash
      {0xE74E, 0xF0C7},  // save: floppy
      {0xE75C, 0xF12D},  // whiteout: eraser
      {0xE787, 0xF073},  // date: calendar
      {0xE7A6, 0xF01E},  // redo
      {0xE7A7, 0xF0E2},  // undo
      {0xE7AD, 0xF021},  // rotate
      {0xE7B8, 0xF066},  // compress
      {0xE7BA, 0xF071},  // warning
      {0xE7C3, 0xF016},  // blank page
      {0xE7E6, 0xF1FC},  // highlight: brush
      {0xE80A, 0xF00A},  // small tiles
      {0xE81E, 0xF247},  // flatten: object group
      {0xE896, 0xF019},  // download
      {0xE897, 0xF059},  // help
      {0xE8A0, 0xF0DB},  // sidebar: columns
      {0xE8A3, 0xF00E},  // zoom in
      {0xE8A5, 0xF0F6},  // document
      {0xE8AC, 0xF246},  // fill: text cursor
      {0xE8B0, 0xF245},  // select: pointer
      {0xE8B9, 0xF03E},  // images
      {0xE8C6, 0xF0C4},  // split: scissors
      {0xE8C8, 0xF0C5},  // copy
      {0xE8D2, 0xF031},  // text
      {0xE8D7, 0xF084},  // password: key
      {0xE8DC, 0xF0CD},  // underline
      {0xE8DD, 0xF032},  // bold
      {0xE8E5, 0xF115},  // open: folder
      {0xE8F4, 0xF196},  // insert
      {0xE8F8, 0xF0C8},  // redact: filled square
      {0xE8FE, 0xF06E},  // recognize text: eye
      {0xE90A, 0xF24A},  // note
      {0xEB9F, 0xF03E},  // image
      {0xEDFB, 0xF040},  // pen
      {0xEE56, 0xF044},  // sign
      {0xF0E2, 0xF009},  // large tiles
  };
  return map;
}

const std::vector<float>& baked_sizes(FontFamily family) {
  static const std::vector<float> proportional = {12, 13, 14, 15};
  static const std::vector<float> semibold = {12, 14, 15, 20};
  static const std::vector<float> mono = {13};
  static const std::vector<float> icons = {10, 14, 16, 17, 28};
  static const std::vector<float> fill_sans = {14, 28};
  static const std::vector<float> handwriting = {26};
  switch (family) {
    case FontFamily::Proportional: return proportional;
    case FontFamily::Semibold: return semibold;
    case FontFamily::Mono: return mono;
    case FontFamily::Icons: return icons;
    case FontFamily::FillSans: return fill_sans;
    case FontFamily::FillHand0:
    case FontFamily::FillHand1:
    case FontFamily::FillHand2: return handwriting;
  }
  return proportional;
}

std::vector<BakedFont> prepare_fonts(ImFontAtlas& atlas) {
  // The files of this call, in the order found: the atlas's cache key.
  std::vector<const std::vector<std::uint8_t>*> files;
  auto keep = [&files](std::optional<FontFile> f) -> const std::vector<std::uint8_t>* {
    if (!f) return nullptr;
    font_store().push_back(std::move(f->bytes));
    files.push_back(&font_store().back());
    return files.back();
  };
  const auto* text = keep(find_font_file({{"Inter", FC_WEIGHT_REGULAR}}));
  const auto* symbols = keep(find_font_file({{"DejaVu Sans", FC_WEIGHT_BOOK}}));
  const auto* semibold = keep(find_font_file({{"Inter", FC_WEIGHT_DEMIBOLD}}));
  const auto* mono = keep(find_font_file({{"DejaVu Sans Mono", FC_WEIGHT_BOOK}}));
  const auto* icons = keep(find_font_file({{"FontAwesome", FC_WEIGHT_REGULAR}}));

  std::vector<Source> proportional, semibold_list, mono_list;
  if (text) proportional.push_back({text, kTextRanges});
  if (symbols) proportional.push_back({symbols, kTextRanges});
  if (semibold) semibold_list.push_back({semibold, kTextRanges});
  semibold_list.insert(semibold_list.end(), proportional.begin(), proportional.end());
  if (mono) mono_list.push_back({mono, kTextRanges});
  if (!text) {
    if (const auto* fallback = keep(find_font_path(
            {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "/usr/share/fonts/TTF/DejaVuSans.ttf"}))) {
      proportional.insert(proportional.begin(), {fallback, kTextRanges});
      semibold_list.push_back({fallback, kTextRanges});
    }
  }
  if (!mono) {
    if (const auto* fallback = keep(find_font_path(
            {"/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf", "/usr/share/fonts/TTF/DejaVuSansMono.ttf"})))
      mono_list.push_back({fallback, kTextRanges});
  }
  // Empty families borrow from each other; with nothing at all ImGui's own font draws.
  auto proportional_before = proportional;
  if (mono_list.empty()) mono_list = proportional;
  if (proportional.empty()) proportional = mono_list;
  if (semibold_list.empty()) semibold_list = proportional_before.empty() ? mono_list : proportional_before;
  std::vector<Source> icons_list;
  if (icons) icons_list.push_back({icons, icon_font_ranges().data()});
  for (const Source& s : proportional) icons_list.push_back({s.bytes, kBasicRanges});

  // Fill & Sign's typing face and the handwriting faces, each a family of its own.
  std::vector<Source> fill_sans_list, hand_lists[3];
  if (const auto* sans = keep(find_font_file({{"Liberation Sans", FC_WEIGHT_REGULAR}})))
    fill_sans_list.push_back({sans, kTextRanges});
  const auto& hands = platform::handwriting_fonts();
  for (std::size_t i = 0; i < hands.size() && i < 3; ++i) {
    if (const auto* hand = keep(find_font_path({hands[i].path}))) hand_lists[i].push_back({hand, kBasicRanges});
  }

  std::vector<std::pair<FontFamily, const std::vector<Source>*>> families = {{FontFamily::Proportional, &proportional},
                                                                             {FontFamily::Semibold, &semibold_list},
                                                                             {FontFamily::Mono, &mono_list},
                                                                             {FontFamily::Icons, &icons_list}};
  if (!fill_sans_list.empty()) families.emplace_back(FontFamily::FillSans, &fill_sans_list);
  const FontFamily hand_families[3] = {FontFamily::FillHand0, FontFamily::FillHand1, FontFamily::FillHand2};
  for (int i = 0; i < 3; ++i)
    if (!hand_lists[i].empty()) families.emplace_back(hand_families[i], &hand_lists[i]);

  // An atlas baked before from the same files in the same way is loaded, not baked.
  std::string recipe = "light hinting, no power-of-two height, icons remapped";
  for (auto [family, list] : families) {
    recipe += fmt::format("\nfamily {}:", static_cast<int>(family));
    for (float size : baked_sizes(family)) recipe += fmt::format(" {}", size);
    for (const Source& src : *list) {
      std::size_t index = 0;
      while (index < files.size() && files[index] != src.bytes) ++index;
      recipe += fmt::format(" [file {} ranges", index);
      for (const ImWchar* r = src.ranges; r && *r; ++r) recipe += fmt::format(" {:x}", *r);
      recipe += "]";
    }
  }
  const std::uint64_t key = font_atlas_key(files, recipe);
  const std::filesystem::path cached = font_atlas_path(key);
  if (auto loaded = load_font_atlas(cached, key, atlas)) return std::move(*loaded);

  atlas.Clear();
  atlas.FontBuilderIO = ImGuiFreeType::GetBuilderForFreeType();
  atlas.Flags |= ImFontAtlasFlags_NoPowerOfTwoHeight;
  std::vector<BakedFont> baked;
  for (auto [family, list] : families) {
    for (float size : baked_sizes(family)) {
      baked.push_back({family, size, bake(atlas, *list, size)});
    }
  }
  atlas.Build();

  // The icon code points draw the Font Awesome glyphs: copy the glyphs first, then add
  // them, because some targets are code points of the map as well.
  if (icons) {
    for (const BakedFont& b : baked) {
      if (b.family != FontFamily::Icons) continue;
      ImFont* f = b.font;
      std::vector<std::pair<ImWchar, ImFontGlyph>> copies;
      for (auto [code, fa] : icon_code_point_map()) {
        if (const ImFontGlyph* g = f->FindGlyphNoFallback(fa)) copies.emplace_back(code, *g);
      }
      for (const auto& [code, g] : copies)
        f->AddGlyph(nullptr, code, g.X0, g.Y0, g.X1, g.Y1, g.U0, g.V0, g.U1, g.V1, g.AdvanceX);
      f->BuildLookupTable();
    }
  }
  (void)save_font_atlas(cached, key, atlas, baked);
  return baked;
}

void install_fonts(Gui& gui, const std::vector<BakedFont>& fonts) {
  for (const BakedFont& b : fonts) gui.add_font(b.family, b.size, b.font);
  ImGui::GetIO().FontDefault = gui.font(FontFamily::Proportional, 14);
}

void install_fonts(Gui& gui) { install_fonts(gui, prepare_fonts(*ImGui::GetIO().Fonts)); }

}  // namespace norvane
