/*
 * Draws markups into an ImGui draw list, with page coordinates mapped to the screen through the
 * page slot. The subtype string picks the drawing, and stroke widths and text sizes are multiplied
 * by the slot's scale so that they follow the zoom. The selection frame, the handles and the tool
 * icons use fixed pixel sizes instead. Nothing is kept between calls: each one adds its shapes to
 * the list again, in back-to-front order.
 */
#include "modes/annotate/markup_paint.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "modes/annotate/markup_geometry.h"
#include "ui/widgets.h"

namespace norvane {

namespace {

ImU32 straight(Rgba c, std::uint8_t alpha = 255) { return IM_COL32(c.r, c.g, c.b, alpha); }

// Rounds before clamping: 0.5 gives 127.5 and so 128, while a value above 1 ends at 255 and one
// below 0 at 0.
std::uint8_t channel(float c) { return static_cast<std::uint8_t>(std::clamp(std::round(c * 255.0f), 0.0f, 255.0f)); }

ImVec2 to_screen(const PageSlot& slot, float x, float y) { return page_to_screen(slot, x, y); }

// Needs m.line to be set; paint_markup tests it before calling.
void paint_arrow(ImDrawList* dl, const PageSlot& slot, const Markup& m, ImU32 colour, float stroke) {
  const auto& l = *m.line;
  const float vx = l[2] - l[0], vy = l[3] - l[1];
  // The lower bound keeps the divisions below finite when both ends of the line coincide.
  const float length = std::max(std::hypot(vx, vy), 0.01f);
  const float ux = vx / length, uy = vy / length;
  const float head = std::min(3 * m.width + 6, length);
  // The shaft stops 0.6 of a head length before the tip, inside the filled triangle, so its blunt
  // end does not show beside the point.
  dl->AddLine(to_screen(slot, l[0], l[1]), to_screen(slot, l[2] - 0.6f * head * ux, l[3] - 0.6f * head * uy), colour,
              stroke);
  const float bx = l[2] - head * ux, by = l[3] - head * uy;
  // (-uy, ux) is the line's direction turned by 90 degrees. Half a head length to either side
  // makes the base as wide as the head is long.
  const float px = -uy * head / 2, py = ux * head / 2;
  const ImVec2 tip = to_screen(slot, l[2], l[3]);
  const ImVec2 a = to_screen(slot, bx + px, by + py);
  const ImVec2 b = to_screen(slot, bx - px, by - py);
  dl->AddTriangleFilled(tip, a, b, colour);
  dl->AddTriangle(tip, a, b, colour, stroke);
}

}  // namespace

Rgba markup_paint_colour(const std::optional<Rgb>& colour) {
  if (!colour) return Rgba{0, 0, 0, 255};
  return Rgba{channel((*colour)[0]), channel((*colour)[1]), channel((*colour)[2]), 255};
}

void paint_markup(ImDrawList* dl, const PageSlot& slot, const Markup& m) {
  const Rgba c = markup_paint_colour(m.colour);
  const ImU32 colour = straight(c);
  const float s = slot.scale;
  // At least one pixel, so a thin line stays visible when zoomed out: width 1 at scale 0.5 still
  // gives 1.
  const float stroke = std::max(m.width * s, 1.0f);
  const ViewRect r = markup_screen_rect(slot, m);
  if (m.subtype == "Ink") {
    for (const auto& points : m.ink_list) {
      std::vector<ImVec2> pts;
      for (const MarkupPoint& p : points) pts.push_back(to_screen(slot, p.x, p.y));
      // A polyline needs two points, so a stroke with fewer draws nothing here.
      if (pts.size() >= 2) dl->AddPolyline(pts.data(), static_cast<int>(pts.size()), colour, 0, stroke);
    }
  } else if (m.subtype == "Line") {
    if (!m.line) return;
    if (m.arrow) {
      paint_arrow(dl, slot, m, colour, stroke);
    } else {
      const auto& l = *m.line;
      dl->AddLine(to_screen(slot, l[0], l[1]), to_screen(slot, l[2], l[3]), colour, stroke);
    }
  } else if (m.subtype == "Square" || m.subtype == "Circle") {
    // ImGui centres a stroke on its path. Moving the path in by half the stroke keeps the outer
    // edge on the markup's rectangle: a stroke of 4 moves each side by 2.
    const float h = stroke / 2;
    const ImVec2 a(r.min_x + h, r.min_y + h), b(r.max_x - h, r.max_y - h);
    if (m.subtype == "Square") {
      dl->AddRect(a, b, colour, 0, 0, stroke);
    } else {
      const ImVec2 centre((a.x + b.x) / 2, (a.y + b.y) / 2);
      // A rectangle smaller than the stroke would give a negative radius after the inset, hence
      // the lower bound of 0.
      const ImVec2 radius(std::max((b.x - a.x) / 2, 0.0f), std::max((b.y - a.y) / 2, 0.0f));
      // An ellipse as a closed polyline around the centre.
      constexpr int kSegments = 48;
      ImVec2 pts[kSegments];
      for (int i = 0; i < kSegments; ++i) {
        // Point i sits at i/48 of a turn. The last point is one step short of the first, and the
        // closed flag draws the missing side.
        const float t = 6.2831853f * static_cast<float>(i) / kSegments;
        pts[i] = ImVec2(centre.x + radius.x * std::cos(t), centre.y + radius.y * std::sin(t));
      }
      dl->AddPolyline(pts, kSegments, colour, ImDrawFlags_Closed, stroke);
    }
  } else if (m.subtype == "Text") {
    const ImVec2 a(r.min_x + s, r.min_y + s), b(r.max_x - s, r.max_y - s);
    dl->AddRectFilled(a, b, colour, 3);
    dl->AddRect(a, b, IM_COL32(64, 64, 64, 255), 3, 0, 1);
  } else if (m.subtype == "FreeText") {
    paint_text(dl, FontFamily::Proportional, m.text_size * s, ImVec2(r.min_x + 2 * s, r.min_y + 2 * s), c, m.contents);
  } else if (m.subtype == "Highlight") {
    for (const Quad& q : m.quad_points) {
      // The third and fourth corners are swapped: a quad is stored as two rows, and taking its
      // points in stored order would make the outline cross itself.
      const ImVec2 pts[4] = {to_screen(slot, q[0], q[1]), to_screen(slot, q[2], q[3]), to_screen(slot, q[6], q[7]),
                             to_screen(slot, q[4], q[5])};
      // Alpha 115 of 255 is about 45 percent, whatever m.opacity holds.
      dl->AddConvexPolyFilled(pts, 4, straight(c, 115));
    }
  } else if (m.subtype == "Underline" || m.subtype == "StrikeOut") {
    // The line's height above the quad's lower edge as a share of the quad's height. With the
    // lower edge at 100 and a height of 10, an underline sits at 100.6 and a strike-out at 104.2.
    const float raise = m.subtype == "Underline" ? 0.06f : 0.42f;
    for (const Quad& q : m.quad_points) {
      const float h = std::fabs(q[1] - q[5]);
      // A fourteenth of the height, at least 0.6 page units, then at least one pixel: height 28 at
      // scale 1.5 gives 3 pixels.
      const float w = std::max(std::max(h / 14, 0.6f) * s, 1.0f);
      dl->AddLine(to_screen(slot, q[4], q[5] + raise * h), to_screen(slot, q[6], q[7] + raise * h), colour, w);
    }
  } else {
    // Any other subtype shows as a grey outline of its rectangle.
    dl->AddRect(ImVec2(r.min_x, r.min_y), ImVec2(r.max_x, r.max_y), IM_COL32(128, 128, 128, 255), 0, 0, 1);
  }
}

void paint_markup_selection(ImDrawList* dl, const PageSlot& slot, const Markup& m, Rgba accent, bool dark) {
  const ImU32 a = straight(accent);
  if (m.subtype != "Line") {
    // The extra 0.75 is half of the 1.5 stroke, which leaves a clear gap of 2 pixels around the
    // rectangle.
    const ViewRect r = markup_screen_rect(slot, m);
    // The outline lies outside the grown rectangle.
    dl->AddRect(ImVec2(r.min_x - 2 - 0.75f, r.min_y - 2 - 0.75f), ImVec2(r.max_x + 2 + 0.75f, r.max_y + 2 + 0.75f), a,
                2, 0, 1.5f);
  }
  const ImU32 fill = dark ? IM_COL32(30, 30, 30, 255) : IM_COL32(255, 255, 255, 255);
  for (const MarkupHandle& h : markup_handles(m, slot)) {
    // Handles are squares of 12 pixels around their point at every zoom.
    const ImVec2 p0(h.at.x - 6, h.at.y - 6), p1(h.at.x + 6, h.at.y + 6);
    dl->AddRectFilled(p0, p1, fill, 2);
    // The outline lies inside the square.
    dl->AddRect(ImVec2(p0.x + 0.75f, p0.y + 0.75f), ImVec2(p1.x - 0.75f, p1.y - 0.75f), a, 2, 0, 1.5f);
  }
}

void paint_shape_icon(ImDrawList* dl, float cx, float cy, std::optional<ShapeKind> shape, Rgba colour) {
  const ImU32 c = straight(colour);
  constexpr float w = 1.3f;
  if (!shape) {
    const ImVec2 size = text_size(FontFamily::Proportional, 17, "S");
    paint_text(dl, FontFamily::Proportional, 17, ImVec2(cx - size.x / 2, cy + 0.5f - size.y / 2), colour, "S");
    dl->AddLine(ImVec2(cx - 7, cy + 1), ImVec2(cx + 7, cy + 1), c, w);
    return;
  }
  switch (*shape) {
    case ShapeKind::Rect: dl->AddRect(ImVec2(cx - 7.5f, cy - 6), ImVec2(cx + 7.5f, cy + 6), c, 1, 0, w); break;
    case ShapeKind::Oval: {
      constexpr int kSegments = 32;
      ImVec2 pts[kSegments];
      for (int i = 0; i < kSegments; ++i) {
        const float t = 6.2831853f * static_cast<float>(i) / kSegments;
        pts[i] = ImVec2(cx + 8 * std::cos(t), cy + 6.5f * std::sin(t));
      }
      dl->AddPolyline(pts, kSegments, c, ImDrawFlags_Closed, w);
      break;
    }
    case ShapeKind::Line: dl->AddLine(ImVec2(cx - 7, cy + 6), ImVec2(cx + 7, cy - 6), c, w); break;
    case ShapeKind::Arrow:
      dl->AddLine(ImVec2(cx - 7, cy + 7), ImVec2(cx + 7, cy - 7), c, w);
      dl->AddLine(ImVec2(cx + 7, cy - 7), ImVec2(cx, cy - 7), c, w);
      dl->AddLine(ImVec2(cx + 7, cy - 7), ImVec2(cx + 7, cy), c, w);
      break;
  }
}

}  // namespace norvane
