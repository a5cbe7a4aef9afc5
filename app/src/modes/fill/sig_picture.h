// Signature pictures: strokes drawn with the pointer rasterised with soft edges, photos
// or scans of a signature with their paper made transparent, and the cut of a picture
// down to its ink. Every routine gives an RGBA picture, transparent round the ink, or
// nothing.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include "base/rgba_picture.h"

namespace norvane {

struct StrokePoint {
  float x = 0, y = 0;
  bool operator==(const StrokePoint&) const = default;
};
using Stroke = std::vector<StrokePoint>;

// The ink of drawn and typed signatures, a dark blue.
inline constexpr std::uint8_t kInkRgb[3] = {13, 26, 89};

// The most pixels the canvas of drawn strokes may take.
inline constexpr std::uint64_t kMaxStrokeCanvas = 40'000'000;
// The longest side a signature picture keeps.
inline constexpr std::uint32_t kMaxPictureSide = 1600;

// The picture cut down to the box of its pixels with alpha above 8, widened by the
// margin (within the picture); nothing when no pixel is ink.
std::optional<RgbaPicture> sig_trim_to_ink(RgbaPicture picture, std::uint32_t margin);

// The strokes drawn as a line 2.6 units wide with round ends and joins in the colour,
// `scale` pixels per unit, cut to the ink with a 2-pixel margin. Strokes of three or
// more points are smoothed first. Nothing without points or above the canvas cap.
std::optional<RgbaPicture> sig_strokes_to_image(const std::vector<Stroke>& strokes, std::uint8_t r, std::uint8_t g,
                                                std::uint8_t b, float scale);

// A decoded picture (RGB or RGBA, 3 or 4 channels) made a signature: shrunk to fit
// 1600 × 1600 when larger, light paper made transparent, cut to the ink.
std::optional<RgbaPicture> sig_picture_from_pixels(std::uint32_t width, std::uint32_t height, int channels,
                                                   std::vector<std::uint8_t> pixels);

// A photo or scan of a signature read from a picture file, as above; nothing when the
// file can't be read or decoded, its extension names no picture format, or nothing
// darker than the paper is left.
std::optional<RgbaPicture> sig_load_picture(const std::filesystem::path& path);

// The paper rule, pixel by pixel: luma ⌊(3R + 6G + B) / 10⌋ of 216 and above becomes
// transparent, up to 130 keeps its alpha, and in between the alpha fades.
void sig_clear_paper(std::vector<std::uint8_t>& rgba);

// Interleaved 8-bit samples resized with a triangle (bilinear) filter.
std::vector<std::uint8_t> resize_triangle(const std::vector<std::uint8_t>& src, std::uint32_t w, std::uint32_t h,
                                          int channels, std::uint32_t nw, std::uint32_t nh);

}  // namespace norvane
