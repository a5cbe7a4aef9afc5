/*
 * Turns points, rectangles and typed text into markup values that belong to no document yet. Each
 * builder takes its base from new_markup, then fills in geometry. Lines, ink and free text call
 * markup_fit_rect last, once the fields it works from are set, while the other builders write the
 * rectangle directly. Input too small or empty to draw gives no markup.
 */
#include "modes/annotate/builders.h"

#include <algorithm>

#include "modes/annotate/markup_text.h"
#include "modes/annotate/unicode_space.h"

namespace norvane {

namespace {

Markup new_markup(std::string subtype, const Rgb& colour) {
  Markup m;
  m.subtype = std::move(subtype);
  m.index = NEW_MARKUP;
  m.colour = colour;
  return m;
}

}  // namespace

std::optional<Markup> make_shape_markup(ShapeKind shape, MarkupPoint from, MarkupPoint to, const Rgb& colour,
                                        float width) {
  if (shape == ShapeKind::Line || shape == ShapeKind::Arrow) {
    Markup m = new_markup("Line", colour);
    m.width = width;
    m.line = std::array<float, 4>{from.x, from.y, to.x, to.y};
    m.arrow = shape == ShapeKind::Arrow;
    markup_fit_rect(m);
    return m;
  }
  // Sorting the corners makes the direction of the drag irrelevant: from (50, 80) to (20, 10)
  // gives 20, 10, 50, 80. Lines returned above keep their direction, which an arrow needs.
  const float x0 = std::min(from.x, to.x), x1 = std::max(from.x, to.x);
  const float y0 = std::min(from.y, to.y), y1 = std::max(from.y, to.y);
  if (x1 - x0 <= 1 || y1 - y0 <= 1) return std::nullopt;
  Markup m = new_markup(shape == ShapeKind::Oval ? "Circle" : "Square", colour);
  m.width = width;
  m.rect = {x0, y0, x1, y1};
  return m;
}

std::optional<Markup> next_text_markup(std::span<const PageRect> rects, std::size_t* pos, const std::string& subtype,
                                       const Rgb& colour) {
  while (*pos < rects.size()) {
    // The position moves before the size test, so skipped rectangles are used up too and the next
    // call starts after them.
    const PageRect& r = rects[(*pos)++];
    // Written as negated comparisons so that NaN and reversed corners are skipped as well as thin
    // rectangles.
    if (!(r[2] - r[0] > 0.5f) || !(r[3] - r[1] > 0.5f)) continue;
    Markup m = new_markup(subtype, colour);
    m.rect = r;
    // Corners go top left, top right, bottom left, bottom right: 10, 20, 60, 32 becomes 10 32, 60
    // 32, 10 20, 60 20.
    m.quad_points = {Quad{r[0], r[3], r[2], r[3], r[0], r[1], r[2], r[1]}};
    m.opacity = subtype == "Highlight" ? 0.55f : 1.0f;
    return m;
  }
  return std::nullopt;
}

std::vector<Markup> make_text_markups(MarkupTool tool, std::span<const PageRect> rects, const Rgb& colour) {
  const std::string subtype = tool == MarkupTool::Underline ? "Underline"
                              : tool == MarkupTool::Strike  ? "StrikeOut"
                                                            : "Highlight";
  std::vector<Markup> out;
  std::size_t pos = 0;
  while (std::optional<Markup> m = next_text_markup(rects, &pos, subtype, colour)) out.push_back(std::move(*m));
  return out;
}

std::optional<Markup> make_ink_markup(std::span<const MarkupPoint> points, const Rgb& colour, float width) {
  if (points.empty()) return std::nullopt;
  std::vector<MarkupPoint> stroke(points.begin(), points.end());
  // Averages read the original points, not the smoothed ones, so the result doesn't depend on loop
  // order. The end points stay put: x values 0, 4, 4, 8 become 0, 3, 5, 8.
  if (points.size() > 3) {
    for (std::size_t i = 1; i + 1 < points.size(); ++i) {
      stroke[i].x = (points[i - 1].x + 2 * points[i].x + points[i + 1].x) / 4;
      stroke[i].y = (points[i - 1].y + 2 * points[i].y + points[i + 1].y) / 4;
    }
  }
  Markup m = new_markup("Ink", colour);
  m.width = width;
  m.ink_list = {std::move(stroke)};
  markup_fit_rect(m);
  return m;
}

Markup make_note_markup(MarkupPoint at, const Rgb& colour, std::string contents) {
  Markup m = new_markup("Text", colour);
  m.rect = {at.x - 10, at.y - 10, at.x + 10, at.y + 10};
  m.contents = std::move(contents);
  return m;
}

std::optional<Markup> make_free_text_markup(std::string_view text, MarkupPoint top_left, float text_size,
                                            const Rgb& colour) {
  if (trim_unicode_space(text).empty()) return std::nullopt;
  Markup m = new_markup("FreeText", colour);
  m.contents.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Drops the carriage return of a CR LF pair only; a lone one is kept.
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    m.contents.push_back(text[i]);
  }
  m.text_size = text_size;
  // A starting rectangle that pins the top-left corner. The text and its size must be set before
  // the fit below.
  m.rect = {top_left.x, top_left.y - 10, top_left.x + 10, top_left.y};
  markup_fit_rect(m);
  return m;
}

}  // namespace norvane
