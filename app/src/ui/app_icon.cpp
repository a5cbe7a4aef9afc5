/*
 * Computes the picture from geometry alone: each pixel is tested at 16 points against shapes laid
 * out in the 64-unit square, and the results are averaged. app_icon_rgba first builds the wavy
 * stroke and its box, then passes them to sample for every point. sample goes through the shapes
 * from front to back and returns at the first hit, so the order of its tests decides what covers
 * what.
 */
#include "ui/app_icon.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace norvane {

namespace {

// The artwork is laid out on a 64-unit square.
struct Colour {
  // Channels run from 0 to 255 but alpha from 0 to 1, so alpha serves directly as a weight when
  // samples are added up.
  float r, g, b, a;
};

constexpr Colour kTeal{31, 138, 122, 1};
constexpr Colour kPage{255, 255, 255, 1};
constexpr Colour kFold{205, 214, 212, 1};
constexpr Colour kLine{160, 166, 165, 1};
constexpr Colour kClear{0, 0, 0, 0};

float segment_distance(float px, float py, float ax, float ay, float bx, float by) {
  float dx = bx - ax, dy = by - ay;
  // Clamping t keeps the nearest point on the segment, which gives round ends. The two ends must
  // differ, or this divides zero by zero.
  float t = std::clamp(((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy), 0.0f, 1.0f);
  float ex = px - (ax + t * dx), ey = py - (ay + t * dy);
  return std::sqrt(ex * ex + ey * ey);
}

bool in_rounded_square(float x, float y) {
  constexpr float lo = 2, hi = 62, r = 12;
  if (x < lo || x > hi || y < lo || y > hi) return false;
  // Clamps to the inner square from 14 to 50: (3, 3) gives (14, 14), and 121 + 121 exceeds 144, so
  // the point is outside.
  float cx = std::clamp(x, lo + r, hi - r), cy = std::clamp(y, lo + r, hi - r);
  return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r;
}

// The signature stroke and the box around it grown by the stroke's half width: a point
// outside the box is nowhere near the stroke.
struct IconStroke {
  std::array<std::array<float, 2>, 21> points{};
  float min_x = 0, max_x = 0, min_y = 0, max_y = 0;
};

Colour sample(float x, float y, const IconStroke& stroke) {
  if (!in_rounded_square(x, y)) return kClear;
  constexpr float left = 16, right = 46, top = 10, bottom = 54, fold = 10;
  if (x >= left && x <= right && y >= top && y <= bottom) {
    bool corner = x >= right - fold && y <= top + fold;
    if (corner) {
      // The diagonal splits the corner: (44, 12) compares 8 with 2 and is cut away, (38, 18)
      // compares 2 with 8 and shows the fold.
      if (x - (right - fold) > y - top) return kTeal;  // cut away: the square shows
      return kFold;
    }
    constexpr float lines[][3] = {{21, 41, 23}, {21, 41, 29}, {21, 35, 35}};
    // A line is horizontal: a point farther above or below it than the half width misses it.
    for (const auto& l : lines) {
      if (std::fabs(y - l[2]) <= 1.4f && segment_distance(x, y, l[0], l[2], l[1], l[2]) <= 1.4f) return kLine;
    }
    if (x < stroke.min_x || x > stroke.max_x || y < stroke.min_y || y > stroke.max_y) return kPage;
    const auto& points = stroke.points;
    for (std::size_t i = 0; i + 1 < points.size(); ++i) {
      if (segment_distance(x, y, points[i][0], points[i][1], points[i + 1][0], points[i + 1][1]) <= 1.5f) return kTeal;
    }
    return kPage;
  }
  return kTeal;
}

}  // namespace

std::vector<std::uint8_t> app_icon_rgba(int size) {
  IconStroke stroke;
  for (std::size_t i = 0; i < stroke.points.size(); ++i) {
    float t = static_cast<float>(i) / 20.0f;
    stroke.points[i] = {21 + 20 * t, 45 + 3.0f * std::sin(t * 2 * std::numbers::pi_v<float>) * (1 - 0.4f * t)};
  }
  stroke.min_x = stroke.max_x = stroke.points[0][0];
  stroke.min_y = stroke.max_y = stroke.points[0][1];
  for (const auto& [px, py] : stroke.points) {
    // The margin must match the half width tested in sample; a smaller one would clip the stroke.
    stroke.min_x = std::min(stroke.min_x, px - 1.5f);
    stroke.max_x = std::max(stroke.max_x, px + 1.5f);
    stroke.min_y = std::min(stroke.min_y, py - 1.5f);
    stroke.max_y = std::max(stroke.max_y, py + 1.5f);
  }
  std::vector<std::uint8_t> out(static_cast<std::size_t>(size) * size * 4);
  constexpr int kSub = 4;
  const float unit = 64.0f / static_cast<float>(size);
  for (int py = 0; py < size; ++py) {
    for (int px = 0; px < size; ++px) {
      float r = 0, g = 0, b = 0, a = 0;
      for (int sy = 0; sy < kSub; ++sy) {
        for (int sx = 0; sx < kSub; ++sx) {
          Colour c = sample((px + (sx + 0.5f) / kSub) * unit, (py + (sy + 0.5f) / kSub) * unit, stroke);
          // Weighting by alpha keeps clear samples, which are black, from darkening the edges: 8
          // teal samples of 16 still give red 31, with alpha 127.5 rounded to 128.
          r += c.r * c.a, g += c.g * c.a, b += c.b * c.a, a += c.a;
        }
      }
      std::uint8_t* p = &out[(static_cast<std::size_t>(py) * size + px) * 4];
      if (a > 0) {
        p[0] = static_cast<std::uint8_t>(std::lround(r / a));
        p[1] = static_cast<std::uint8_t>(std::lround(g / a));
        p[2] = static_cast<std::uint8_t>(std::lround(b / a));
      }
      p[3] = static_cast<std::uint8_t>(std::lround(a * 255.0f / (kSub * kSub)));
    }
  }
  return out;
}

}  // namespace norvane
