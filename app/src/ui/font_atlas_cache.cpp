/*
 * Writes a built atlas to one binary file and rebuilds it from there without running a font
 * builder. The file has no field names or offsets, so save_font_atlas and load_font_atlas must
 * handle the same fields in the same order. The key stands inside the file as well as in its name,
 * and loading compares it. Loading reads and checks the whole file into local buffers, and fills
 * the atlas only after the last check.
 */
#include "ui/font_atlas_cache.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

#include <fmt/format.h>

#include "base/folders.h"
#include "platform/fd_io.h"

namespace norvane {

namespace {

// The key does not cover the file layout, so a changed layout needs other bytes here, or an older
// file with the same key would be read by the new rules.
constexpr char kMagic[8] = {'N', 'V', 'A', 'T', 'L', 'A', 'S', '1'};
constexpr int kLines = IM_DRAWLIST_TEX_LINES_WIDTH_MAX + 1;
// These limits are checked before memory is reserved for sizes read from the file: the largest
// texture takes 16384 × 16384 bytes, 256 MiB.
constexpr std::uint32_t kMaxSide = 16384;
constexpr std::uint32_t kMaxFonts = 256;
constexpr std::uint32_t kMaxGlyphs = 1u << 17;

struct Writer {
  std::vector<std::uint8_t> out;
  // Copies the value's memory as it is, so T must be trivially copyable; byte order and padding
  // are those of the running build.
  template <class T>
  void put(const T& v) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(&v);
    out.insert(out.end(), p, p + sizeof(T));
  }
  void put_bytes(const void* data, std::size_t n) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    out.insert(out.end(), p, p + n);
  }
};

// The first short read clears ok; later reads then do nothing and get returns zeros, so a caller
// can read several fields and check once. at never passes the end, so the subtraction can't wrap.
struct Reader {
  std::span<const std::uint8_t> in;
  std::size_t at = 0;
  bool ok = true;
  template <class T>
  T get() {
    T v{};
    get_bytes(&v, sizeof(T));
    return v;
  }
  void get_bytes(void* dst, std::size_t n) {
    if (!ok || in.size() - at < n) {
      ok = false;
      return;
    }
    std::memcpy(dst, in.data() + at, n);
    at += n;
  }
};

}  // namespace

// The order of the files counts, and a null entry leaves its own mark. std::hash promises equal
// results only within one run; if they change, the atlas is just baked again under another key.
std::uint64_t font_atlas_key(std::span<const std::vector<std::uint8_t>* const> files, std::string_view recipe) {
  std::string parts(IMGUI_VERSION);
  parts += '\n';
  parts += recipe;
  for (const std::vector<std::uint8_t>* f : files) {
    if (!f) {
      parts += "\nnone";
      continue;
    }
    const std::string_view bytes(reinterpret_cast<const char*>(f->data()), f->size());
    parts += fmt::format("\n{}:{:016x}", f->size(), std::hash<std::string_view>{}(bytes));
  }
  return std::hash<std::string>{}(parts);
}

std::filesystem::path font_atlas_path(std::uint64_t key) {
  return cache_dir() / fmt::format("font-atlas-{:016x}.bin", key);
}

bool save_font_atlas(const std::filesystem::path& path, std::uint64_t key, ImFontAtlas& atlas,
                     const std::vector<BakedFont>& fonts) {
  unsigned char* pixels = nullptr;
  int w = 0, h = 0;
  atlas.GetTexDataAsAlpha8(&pixels, &w, &h);
  if (!pixels || w <= 0 || h <= 0) return false;
  Writer wr;
  wr.put_bytes(kMagic, sizeof kMagic);
  wr.put(key);
  wr.put(static_cast<std::uint32_t>(w));
  wr.put(static_cast<std::uint32_t>(h));
  wr.put_bytes(pixels, std::size_t(w) * std::size_t(h));
  wr.put(atlas.TexUvWhitePixel);
  for (int i = 0; i < kLines; ++i) wr.put(atlas.TexUvLines[i]);
  wr.put(static_cast<std::uint32_t>(fonts.size()));
  for (const BakedFont& b : fonts) {
    const ImFont& f = *b.font;
    wr.put(static_cast<std::uint32_t>(b.family));
    wr.put(b.size);
    wr.put(f.FontSize);
    wr.put(f.Ascent);
    wr.put(f.Descent);
    wr.put(f.FallbackChar);
    wr.put(f.EllipsisChar);
    wr.put(f.DotChar);
    wr.put(static_cast<std::uint32_t>(f.Glyphs.Size));
    wr.put_bytes(f.Glyphs.Data, sizeof(ImFontGlyph) * static_cast<std::size_t>(f.Glyphs.Size));
  }
  // A cache file needs no trip to the disk before the rename: one cut short by a crash
  // fails the checks of the next load and is baked again.
  std::filesystem::path tmp = path;
  // The process id keeps two running programs from writing the same temporary file, which sits
  // beside the target so that the rename replaces it in one step.
  tmp += fmt::format(".{}.tmp", ::getpid());
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  const bool written = platform::write_all(fd, wr.out) == 0;
  // The close comes first so that it happens even after a failed write; the rename runs only when
  // both succeeded.
  if (::close(fd) != 0 || !written || ::rename(tmp.c_str(), path.c_str()) != 0) {
    ::unlink(tmp.c_str());
    return false;
  }
  return true;
}

std::optional<std::vector<BakedFont>> load_font_atlas(const std::filesystem::path& path, std::uint64_t key,
                                                      ImFontAtlas& atlas) {
  atlas.Clear();
  const platform::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return std::nullopt;
  std::vector<std::uint8_t> bytes;
  if (platform::read_all(fd.get(), bytes) != 0) return std::nullopt;

  Reader rd{bytes};
  char magic[sizeof kMagic];
  rd.get_bytes(magic, sizeof magic);
  if (!rd.ok || std::memcmp(magic, kMagic, sizeof kMagic) != 0 || rd.get<std::uint64_t>() != key) return std::nullopt;
  const auto w = rd.get<std::uint32_t>(), h = rd.get<std::uint32_t>();
  if (!rd.ok || w == 0 || h == 0 || w > kMaxSide || h > kMaxSide) return std::nullopt;
  std::vector<std::uint8_t> pixels(std::size_t(w) * h);
  rd.get_bytes(pixels.data(), pixels.size());
  const auto white = rd.get<ImVec2>();
  ImVec4 lines[kLines];
  for (ImVec4& l : lines) l = rd.get<ImVec4>();
  const auto count = rd.get<std::uint32_t>();
  if (!rd.ok || count == 0 || count > kMaxFonts) return std::nullopt;

  struct Stored {
    BakedFont baked;
    float font_size, ascent, descent;
    ImWchar fallback, ellipsis, dot;
    std::vector<ImFontGlyph> glyphs;
  };
  std::vector<Stored> stored(count);
  for (Stored& s : stored) {
    const auto family = rd.get<std::uint32_t>();
    s.baked.size = rd.get<float>();
    s.font_size = rd.get<float>();
    s.ascent = rd.get<float>();
    s.descent = rd.get<float>();
    s.fallback = rd.get<ImWchar>();
    s.ellipsis = rd.get<ImWchar>();
    s.dot = rd.get<ImWchar>();
    const auto glyphs = rd.get<std::uint32_t>();
    // FillHand2 is the highest family number accepted: with a family numbered above it, a saved
    // atlas would be refused at each load.
    if (!rd.ok || family > static_cast<std::uint32_t>(FontFamily::FillHand2) || glyphs > kMaxGlyphs)
      return std::nullopt;
    s.baked.family = static_cast<FontFamily>(family);
    s.glyphs.resize(glyphs);
    rd.get_bytes(s.glyphs.data(), sizeof(ImFontGlyph) * glyphs);
    if (!rd.ok) return std::nullopt;
    // The condition is a negated range test so that NaN coordinates fail it too.
    for (const ImFontGlyph& g : s.glyphs) {
      // Texture coordinates outside the texture would mean a damaged file.
      if (!(g.U0 >= 0 && g.U1 <= 1 && g.V0 >= 0 && g.V1 <= 1)) return std::nullopt;
    }
  }
  if (rd.at != bytes.size()) return std::nullopt;

  // The fonts' configurations live in the atlas and the fonts point at them: reserve
  // first, so that the pointers stay valid.
  atlas.ConfigData.reserve(static_cast<int>(count));
  std::vector<BakedFont> out;
  for (Stored& s : stored) {
    // The atlas deletes its fonts through ImGui's allocator, so they must come from IM_NEW.
    ImFont* f = IM_NEW(ImFont)();
    ImFontConfig cfg;
    cfg.FontDataOwnedByAtlas = false;
    cfg.SizePixels = s.font_size;
    cfg.DstFont = f;
    std::snprintf(cfg.Name, sizeof cfg.Name, "cached %.0fpx", s.font_size);
    atlas.ConfigData.push_back(cfg);
    f->ContainerAtlas = &atlas;
    f->ConfigData = &atlas.ConfigData.back();
    f->ConfigDataCount = 1;
    f->FontSize = s.font_size;
    f->Ascent = s.ascent;
    f->Descent = s.descent;
    f->FallbackChar = s.fallback;
    f->EllipsisChar = s.ellipsis;
    f->DotChar = s.dot;
    for (const ImFontGlyph& g : s.glyphs) f->Glyphs.push_back(g);
    // Needs the glyphs and the fallback character set above: it indexes the glyphs by code point
    // and finds the fallback glyph among them.
    f->BuildLookupTable();
    atlas.Fonts.push_back(f);
    out.push_back({s.baked.family, s.baked.size, f});
  }
  atlas.TexWidth = static_cast<int>(w);
  atlas.TexHeight = static_cast<int>(h);
  atlas.TexUvScale = ImVec2(1.0f / float(w), 1.0f / float(h));
  atlas.TexUvWhitePixel = white;
  for (int i = 0; i < kLines; ++i) atlas.TexUvLines[i] = lines[i];
  // The atlas frees its pixels through ImGui's allocator, so they are copied into IM_ALLOC memory;
  // the vector's own buffer dies with this call.
  atlas.TexPixelsAlpha8 = static_cast<unsigned char*>(IM_ALLOC(pixels.size()));
  std::memcpy(atlas.TexPixelsAlpha8, pixels.data(), pixels.size());
  atlas.TexReady = true;
  return out;
}

}  // namespace norvane
