/*
 * Turns pointer strokes or a picture file into an RGBA signature whose ink is told from its
 * background by alpha alone. Strokes are smoothed, drawn into a coverage grid and coloured; files
 * are decoded, shrunk if too large and have their light pixels faded out. Both paths end in the
 * cut to the ink, which is also where a picture without ink turns into no result. Sizes are
 * checked before the buffers that depend on them are indexed.
 */
#include "modes/fill/sig_picture.h"

#include <algorithm>
#include <cmath>

#include "pdf/combine.h"
#include "pdf/images.h"
#include "platform/fd_io.h"

namespace norvane {

std::optional<RgbaPicture> sig_trim_to_ink(RgbaPicture picture, std::uint32_t margin) {
  const std::uint32_t w = picture.width, h = picture.height;
  // A buffer shorter than the stated size is refused, as the loops below index by width and
  // height.
  if (picture.pixels.size() < std::size_t{w} * h * 4) return std::nullopt;
  // The box starts inside out, so the first ink pixel sets all four sides.
  std::uint32_t left = w, right = 0, top = h, bottom = 0;
  bool any = false;
  for (std::uint32_t y = 0; y < h; ++y) {
    const std::uint8_t* row = picture.pixels.data() + std::size_t{y} * w * 4;
    for (std::uint32_t x = 0; x < w; ++x) {
      if (row[x * 4 + 3] <= 8) continue;
      any = true;
      left = std::min(left, x);
      right = std::max(right, x);
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
  }
  // This also catches a picture of no width or height, before w - 1 and h - 1 could wrap round.
  if (!any) return std::nullopt;
  const std::uint32_t x0 = left > margin ? left - margin : 0;
  const std::uint32_t y0 = top > margin ? top - margin : 0;
  // The sum is taken in 64 bits so that a large margin can't wrap. Ink in columns 10 to 20 of 100
  // with a margin of 6 gives 4 to 26, both included, so a width of 23.
  const std::uint32_t x1 = std::min<std::uint64_t>(std::uint64_t{right} + margin, w - 1);
  const std::uint32_t y1 = std::min<std::uint64_t>(std::uint64_t{bottom} + margin, h - 1);
  RgbaPicture out;
  out.width = x1 - x0 + 1;
  out.height = y1 - y0 + 1;
  out.pixels.resize(std::size_t{out.width} * out.height * 4);
  for (std::uint32_t y = y0; y <= y1; ++y) {
    const std::uint8_t* from = picture.pixels.data() + (std::size_t{y} * w + x0) * 4;
    std::copy(from, from + std::size_t{out.width} * 4, out.pixels.data() + std::size_t{y - y0} * out.width * 4);
  }
  return out;
}

namespace {

// One round of corner cutting: the ends stay, each pair gives its quarter points.
Stroke cut_corners(const Stroke& p) {
  // The stroke must have at least one point. n points become 2n: ends at 0 and 4 give 0, 1, 3, 4.
  Stroke out;
  out.reserve(p.size() * 2);
  out.push_back(p.front());
  for (std::size_t i = 0; i + 1 < p.size(); ++i) {
    const StrokePoint a = p[i], b = p[i + 1];
    out.push_back({0.75f * a.x + 0.25f * b.x, 0.75f * a.y + 0.25f * b.y});
    out.push_back({0.25f * a.x + 0.75f * b.x, 0.25f * a.y + 0.75f * b.y});
  }
  out.push_back(p.back());
  return out;
}

}  // namespace

std::optional<RgbaPicture> sig_strokes_to_image(const std::vector<Stroke>& strokes, std::uint8_t r, std::uint8_t g,
                                                std::uint8_t b, float scale) {
  // Room round the strokes in stroke units, more than the line's half width of 1.3, so that the
  // soft edge isn't cut off by the canvas.
  constexpr float kBorder = 8.6f;
  bool any = false;
  float min_x = 0, min_y = 0, max_x = 0, max_y = 0;
  for (const Stroke& s : strokes) {
    for (const StrokePoint& p : s) {
      if (!any) {
        min_x = max_x = p.x;
        min_y = max_y = p.y;
        any = true;
      }
      min_x = std::min(min_x, p.x);
      min_y = std::min(min_y, p.y);
      max_x = std::max(max_x, p.x);
      max_y = std::max(max_y, p.y);
    }
  }
  // Written as a negated comparison so that a scale that is not a number fails too.
  if (!any || !(scale > 0) || !std::isfinite(scale)) return std::nullopt;
  const float ox = min_x - kBorder, oy = min_y - kBorder;
  const double wf = std::ceil(static_cast<double>((max_x + kBorder) - ox) * scale);
  const double hf = std::ceil(static_cast<double>((max_y + kBorder) - oy) * scale);
  if (!std::isfinite(wf) || !std::isfinite(hf)) return std::nullopt;
  const double wd = std::max(wf, 1.0), hd = std::max(hf, 1.0);
  // Compared as doubles before the casts and the allocation, so a huge extent can't overflow.
  // Strokes spanning 300 × 100 at scale 3 need 952 × 352 pixels.
  if (wd * hd > static_cast<double>(kMaxStrokeCanvas)) return std::nullopt;
  const auto w = static_cast<std::int64_t>(wd), h = static_cast<std::int64_t>(hd);
  std::vector<float> coverage(static_cast<std::size_t>(w * h), 0.0f);
  const float half = 2.6f * scale / 2;

  for (const Stroke& stroke : strokes) {
    if (stroke.empty()) continue;
    // Two rounds turn three points into twelve. Cut points lie between their neighbours, so the
    // smoothed line stays in the box measured above.
    Stroke pts = stroke.size() >= 3 ? cut_corners(cut_corners(stroke)) : stroke;
    for (StrokePoint& p : pts) p = {(p.x - ox) * scale, (p.y - oy) * scale};
    // A lone point becomes a segment half a unit long, since the loop below draws only between
    // pairs; a tap thus leaves a dot.
    if (pts.size() == 1) pts.push_back({pts[0].x + 0.5f * scale, pts[0].y});
    for (std::size_t i = 0; i + 1 < pts.size(); ++i) {
      const StrokePoint a = pts[i], c = pts[i + 1];
      // Only pixels near the segment are visited: its box widened by the half width and one more
      // pixel for the soft edge, held within the canvas.
      const auto col0 = static_cast<std::int64_t>(std::max(0.0f, std::floor(std::min(a.x, c.x) - half - 1)));
      const auto col1 = std::min<std::int64_t>(w, static_cast<std::int64_t>(std::ceil(std::max(a.x, c.x) + half + 1)));
      const auto row0 = static_cast<std::int64_t>(std::max(0.0f, std::floor(std::min(a.y, c.y) - half - 1)));
      const auto row1 = std::min<std::int64_t>(h, static_cast<std::int64_t>(std::ceil(std::max(a.y, c.y) + half + 1)));
      const float dx = c.x - a.x, dy = c.y - a.y;
      // The floor avoids dividing by zero when two points coincide; the segment then draws as a
      // round dot.
      const float len2 = std::max(dx * dx + dy * dy, 0.000001f);
      for (std::int64_t row = row0; row < row1; ++row) {
        for (std::int64_t col = col0; col < col1; ++col) {
          const float px = static_cast<float>(col) + 0.5f, py = static_cast<float>(row) + 0.5f;
          // The nearest point of the segment to the pixel's centre; holding t within 0 and 1 is
          // what rounds the ends.
          const float t = std::clamp(((px - a.x) * dx + (py - a.y) * dy) / len2, 0.0f, 1.0f);
          const float qx = a.x + t * dx - px, qy = a.y + t * dy - py;
          // Coverage falls from 1 to 0 over one pixel across the edge. At scale 3 the half width
          // is 3.9, so it is full up to 3.4 and gone from 4.4.
          const float cov = std::clamp(half + 0.5f - std::sqrt(qx * qx + qy * qy), 0.0f, 1.0f);
          float& cell = coverage[static_cast<std::size_t>(row * w + col)];
          // The larger value is kept rather than a sum, so joins and crossings don't grow darker
          // than a single line.
          cell = std::max(cell, cov);
        }
      }
    }
  }

  RgbaPicture picture;
  picture.width = static_cast<std::uint32_t>(w);
  picture.height = static_cast<std::uint32_t>(h);
  picture.pixels.resize(coverage.size() * 4);
  for (std::size_t i = 0; i < coverage.size(); ++i) {
    std::uint8_t* px = picture.pixels.data() + i * 4;
    // The colour goes into every pixel, clear ones included; only the alpha carries the shape.
    px[0] = r;
    px[1] = g;
    px[2] = b;
    px[3] = static_cast<std::uint8_t>(std::clamp(std::round(255.0f * coverage[i]), 0.0f, 255.0f));
  }
  return sig_trim_to_ink(std::move(picture), 2);
}

void sig_clear_paper(std::vector<std::uint8_t>& rgba) {
  for (std::size_t i = 0; i + 3 < rgba.size(); i += 4) {
    const unsigned luma = (3u * rgba[i] + 6u * rgba[i + 1] + rgba[i + 2]) / 10u;
    if (luma >= 216) {
      rgba[i + 3] = 0;
    } else {
      // Luma is at most 215 here, so the subtraction can't wrap. Luma 200 gives 45, which takes an
      // alpha of 255 to 45; the pixel's own alpha is scaled, not replaced.
      const unsigned k = std::min(3u * (215u - luma), 255u);
      rgba[i + 3] = static_cast<std::uint8_t>(rgba[i + 3] * k / 255u);
    }
  }
}

namespace {

// The weights of a triangle filter from `n` source samples onto `m` targets: for each
// target its first source index and weights summing to 1.
struct Taps {
  std::vector<std::size_t> first;
  std::vector<std::vector<float>> weights;
};

Taps triangle_taps(std::uint32_t n, std::uint32_t m) {
  Taps taps;
  const double ratio = static_cast<double>(n) / m;
  // When shrinking, the filter widens with the ratio so that no source sample is skipped; when
  // enlarging it stays at 1, which is plain bilinear. From 4 samples to 2, the first target is
  // centred at 1 and takes samples 0 to 2 with raw weights 0.75, 0.75 and 0.25.
  const double support = std::max(1.0, ratio);
  for (std::uint32_t i = 0; i < m; ++i) {
    const double centre = (i + 0.5) * ratio;
    const auto lo = static_cast<std::int64_t>(std::max(0.0, std::floor(centre - support)));
    const auto hi = static_cast<std::int64_t>(std::min<double>(n, std::ceil(centre + support)));
    std::vector<float> w;
    double sum = 0;
    for (std::int64_t j = lo; j < hi; ++j) {
      const double d = std::abs((j + 0.5 - centre) / support);
      const double v = std::max(0.0, 1.0 - d);
      w.push_back(static_cast<float>(v));
      sum += v;
    }
    if (sum <= 0) {
      w.assign(w.size(), 0.0f);
      if (!w.empty()) w[0] = 1.0f;
    } else {
      // Dividing by the sum keeps brightness even at the borders, where part of the filter falls
      // outside the source.
      for (float& v : w) v = static_cast<float>(v / sum);
    }
    taps.first.push_back(static_cast<std::size_t>(lo));
    taps.weights.push_back(std::move(w));
  }
  return taps;
}

}  // namespace

// The source must hold w × h × channels bytes, with four channels at most because of the
// accumulator below. Rounding happens once, after the second pass.
std::vector<std::uint8_t> resize_triangle(const std::vector<std::uint8_t>& src, std::uint32_t w, std::uint32_t h,
                                          int channels, std::uint32_t nw, std::uint32_t nh) {
  const auto c = static_cast<std::size_t>(channels);
  const Taps across = triangle_taps(w, nw), down = triangle_taps(h, nh);
  // Rows first (into floats), then columns.
  std::vector<float> mid(std::size_t{nw} * h * c, 0.0f);
  for (std::uint32_t y = 0; y < h; ++y) {
    for (std::uint32_t x = 0; x < nw; ++x) {
      for (std::size_t k = 0; k < across.weights[x].size(); ++k) {
        const float wt = across.weights[x][k];
        const std::uint8_t* s = src.data() + (std::size_t{y} * w + across.first[x] + k) * c;
        float* d = mid.data() + (std::size_t{y} * nw + x) * c;
        for (std::size_t ch = 0; ch < c; ++ch) d[ch] += wt * s[ch];
      }
    }
  }
  std::vector<std::uint8_t> out(std::size_t{nw} * nh * c);
  for (std::uint32_t y = 0; y < nh; ++y) {
    for (std::uint32_t x = 0; x < nw; ++x) {
      float acc[4] = {0, 0, 0, 0};
      for (std::size_t k = 0; k < down.weights[y].size(); ++k) {
        const float wt = down.weights[y][k];
        const float* s = mid.data() + ((down.first[y] + k) * nw + x) * c;
        for (std::size_t ch = 0; ch < c; ++ch) acc[ch] += wt * s[ch];
      }
      std::uint8_t* d = out.data() + (std::size_t{y} * nw + x) * c;
      for (std::size_t ch = 0; ch < c; ++ch)
        d[ch] = static_cast<std::uint8_t>(std::clamp(std::round(acc[ch]), 0.0f, 255.0f));
    }
  }
  return out;
}

std::optional<RgbaPicture> sig_picture_from_pixels(std::uint32_t width, std::uint32_t height, int channels,
                                                   std::vector<std::uint8_t> pixels) {
  if (width == 0 || height == 0 || (channels != 3 && channels != 4)) return std::nullopt;
  if (pixels.size() < std::size_t{width} * height * static_cast<std::size_t>(channels)) return std::nullopt;
  if (std::max(width, height) > kMaxPictureSide) {
    // One factor fits both sides: 3200 × 800 becomes 1600 × 400. A very thin picture keeps at
    // least one pixel across.
    const double f =
        std::min(static_cast<double>(kMaxPictureSide) / width, static_cast<double>(kMaxPictureSide) / height);
    const auto nw = static_cast<std::uint32_t>(std::max(1.0, std::round(width * f)));
    const auto nh = static_cast<std::uint32_t>(std::max(1.0, std::round(height * f)));
    pixels = resize_triangle(pixels, width, height, channels, nw, nh);
    width = nw;
    height = nh;
  }
  RgbaPicture picture;
  picture.width = width;
  picture.height = height;
  if (channels == 4) {
    picture.pixels = std::move(pixels);
    picture.pixels.resize(std::size_t{width} * height * 4);
  } else {
    picture.pixels.resize(std::size_t{width} * height * 4);
    for (std::size_t i = 0; i < std::size_t{width} * height; ++i) {
      picture.pixels[i * 4] = pixels[i * 3];
      picture.pixels[i * 4 + 1] = pixels[i * 3 + 1];
      picture.pixels[i * 4 + 2] = pixels[i * 3 + 2];
      picture.pixels[i * 4 + 3] = 255;
    }
  }
  // The paper has to go before the cut: an opaque photo would otherwise count as ink all over.
  sig_clear_paper(picture.pixels);
  return sig_trim_to_ink(std::move(picture), 4);
}

std::optional<RgbaPicture> sig_load_picture(const std::filesystem::path& path) {
  if (!is_image_path(path)) return std::nullopt;
  auto bytes = platform::read_regular_file(path);
  if (!bytes) return std::nullopt;
  // The header's size is checked against the pixel cap before anything is decoded.
  auto image = decode_image(*bytes);
  if (!image) return std::nullopt;
  return sig_picture_from_pixels(image->width, image->height, image->channels, std::move(image->pixels));
}

}  // namespace norvane
