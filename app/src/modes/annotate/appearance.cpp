/*
 * Turns a markup into the PDF drawing operators that show it, together with the resources those
 * operators name. The subtype picks one drawing function, which writes in page coordinates through
 * a shared text writer that rounds its numbers. A separate calculation tells how far ink, lines
 * and text markups reach beyond their stored rectangle. It repeats the widths and head sizes used
 * in the drawing, so a change to one has to be made in the other too.
 */
#include "modes/annotate/appearance.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "modes/annotate/markup_lines.h"
#include "modes/annotate/markup_text.h"

namespace norvane {

namespace {

// Appends each argument's number text followed by the next piece of the template,
// which holds one "{}" per argument.
class Writer {
 public:
  std::string out;

  void put(std::string_view text) { out += text; }
  void num(float v) { out += markup_number(v); }
  // Writes the template, a number in place of each "{}".
  void fmt(std::string_view tmpl, std::initializer_list<float> values) {
    // The values are taken in order without a check, so a template with more holes than values
    // reads past the end, while surplus values are silently dropped. "{} w " with 3 gives "3 w ".
    auto it = values.begin();
    std::size_t pos = 0;
    for (;;) {
      const std::size_t hole = tmpl.find("{}", pos);
      if (hole == std::string_view::npos) break;
      out += tmpl.substr(pos, hole - pos);
      num(*it++);
      pos = hole + 2;
    }
    out += tmpl.substr(pos);
  }
};

// A markup without a colour is drawn black.
Rgb colour_of(const Markup& m) { return m.colour.value_or(Rgb{0, 0, 0}); }

QPDFObjectHandle name(const char* n) { return QPDFObjectHandle::newName(n); }

void highlight(const Markup& m, Writer& w, QPDFObjectHandle& res) {
  QPDFObjectHandle gs = QPDFObjectHandle::newDictionary();
  gs.replaceKey("/Type", name("/ExtGState"));
  // Multiplying tints white paper and leaves black text black, so the text stays readable under
  // the highlight.
  gs.replaceKey("/BM", name("/Multiply"));
  gs.replaceKey("/ca", QPDFObjectHandle::newReal(markup_real_text(m.opacity)));
  gs.replaceKey("/CA", QPDFObjectHandle::newReal(markup_real_text(m.opacity)));
  QPDFObjectHandle states = QPDFObjectHandle::newDictionary();
  // The name has to match the one the operators call with gs below.
  states.replaceKey("/GS0", gs);
  res.replaceKey("/ExtGState", states);
  w.put("/GS0 gs " + colour_operator(colour_of(m), false) + "\n");
  for (const Quad& q : m.quad_points) {
    // Quads list upper left, upper right, lower left, lower right. The path goes lower left, lower
    // right, upper right, upper left; following the stored order would cross itself like a bow
    // tie.
    w.fmt("{} {} m {} {} l {} {} l {} {} l h f\n", {q[4], q[5], q[6], q[7], q[2], q[3], q[0], q[1]});
  }
}

void text_line(const Markup& m, Writer& w, bool strike) {
  w.put(colour_operator(colour_of(m), true) + "\n");
  for (const Quad& q : m.quad_points) {
    // The minimum of 1 keeps the divisions below from dividing by zero on a flat quad.
    const float h = std::max(std::fabs(q[1] - q[5]), 1.0f);
    const float t = std::max(h / 14.0f, 0.6f);
    // Distance of the line's centre above the quad's bottom edge. At height 14 the thickness is 1,
    // so an underline sits at 0.28 + 0.5 = 0.78 and a strike at 5.88.
    const float offset = strike ? 0.42f * h : 0.02f * h + 0.5f * t;
    // The shift follows the quad's left side from bottom to top, so the line stays in place on
    // slanted text; on upright text dx is 0.
    const float dx = (q[0] - q[4]) / h * offset;
    const float dy = (q[1] - q[5]) / h * offset;
    w.fmt("{} w {} {} m {} {} l S\n", {t, q[4] + dx, q[5] + dy, q[6] + dx, q[7] + dy});
  }
}

void ink(const Markup& m, float lw, Writer& w) {
  w.fmt("{} w 1 J 1 j ", {lw});
  w.put(colour_operator(colour_of(m), true) + "\n");
  for (const auto& stroke : m.ink_list) {
    // Skipped because the code below reads the first point unconditionally.
    if (stroke.empty()) continue;
    w.fmt("{} {} m", {stroke[0].x, stroke[0].y});
    // A lone point gets a dash 0.1 long, which the round ends turn into a dot.
    if (stroke.size() == 1) w.fmt(" {} {} l", {stroke[0].x + 0.1f, stroke[0].y});
    for (std::size_t i = 1; i < stroke.size(); ++i) w.fmt(" {} {} l", {stroke[i].x, stroke[i].y});
    w.put(" S\n");
  }
}

void square(const Markup& m, float lw, Writer& w) {
  const auto& r = m.rect;
  w.fmt("{} w ", {lw});
  w.put(colour_operator(colour_of(m), true));
  // A stroke is centred on its path, so the path is drawn half the width inside. A rectangle from
  // 350 to 450 at width 3 gets a path from 351.5 to 448.5, and the ink ends exactly at the edges.
  w.fmt(" {} {} {} {} re S\n", {r[0] + lw / 2.0f, r[1] + lw / 2.0f, (r[2] - r[0]) - lw, (r[3] - r[1]) - lw});
}

void circle(const Markup& m, float lw, Writer& w) {
  const auto& r = m.rect;
  const float inset = 0.5f * lw;
  const float left = r[0] + inset, right = r[2] - inset, bottom = r[1] + inset, top = r[3] - inset;
  const float cx = (left + right) * 0.5f, cy = (bottom + top) * 0.5f;
  const float rx = (right - left) * 0.5f, ry = (top - bottom) * 0.5f;
  // How far the control points lie from each quarter's ends so that a Bézier curve follows an
  // ellipse closely. The four curves start at the rightmost point and run anticlockwise.
  const float kx = 0.5522848f * rx, ky = 0.5522848f * ry;
  w.fmt("{} w ", {lw});
  w.put(colour_operator(colour_of(m), true) + " ");
  w.fmt("{} {} m {} {} {} {} {} {} c {} {} {} {} {} {} c {} {} {} {} {} {} c {} {} {} {} {} {} c h",
        {cx + rx, cy,      cx + rx, cy + ky, cx + kx, cy + ry, cx,      cy + ry, cx - kx,
         cy + ry, cx - rx, cy + ky, cx - rx, cy,      cx - rx, cy - ky, cx - kx, cy - ry,
         cx,      cy - ry, cx + kx, cy - ry, cx + rx, cy - ky, cx + rx, cy});
  w.put(" S\n");
}

void line(const Markup& m, float lw, Writer& w) {
  // Needs the line's ends to be set; build_markup_appearance turns away a line without them.
  const auto& l = *m.line;
  const float x1 = l[0], y1 = l[1], x2 = l[2], y2 = l[3];
  w.fmt("{} w 1 J 1 j ", {lw});
  // Sets both the stroke and the fill colour, since the arrow's head is filled as well as
  // outlined.
  w.put(colour_operator(colour_of(m), true) + " " + colour_operator(colour_of(m), false) + "\n");
  if (!m.arrow) {
    w.fmt("{} {} m {} {} l S\n", {x1, y1, x2, y2});
    return;
  }
  const float dx = x2 - x1, dy = y2 - y1;
  // The minimum keeps the direction defined when both ends coincide.
  const float length = std::max(std::sqrt(dx * dx + dy * dy), 0.01f);
  const float ux = dx / length, uy = dy / length;
  // At width 3 the head is 15 long, but never longer than the line itself.
  const float hl = std::min(3.0f * lw + 6.0f, length);
  // The shaft stops inside the head, 9 points short of the tip for a head of 15, so its round end
  // does not blunt the point.
  w.fmt("{} {} m {} {} l S\n", {x1, y1, x2 - 0.6f * ux * hl, y2 - 0.6f * uy * hl});
  // The base corners lie half a head length to each side of the shaft, found by turning the
  // direction a quarter turn.
  const float bx = x2 - ux * hl, by = y2 - uy * hl, hw = 0.5f * hl;
  w.fmt("0 J 0 j {} {} m {} {} l {} {} l h B\n", {x2, y2, bx - uy * hw, by + ux * hw, bx + uy * hw, by - ux * hw});
}

void note(const Markup& m, Writer& w) {
  const auto& r = m.rect;
  // The body ends 5 points above the rectangle's bottom, leaving room for the tail that points
  // down.
  const float L = r[0] + 1.0f, R = r[2] - 1.0f, T = r[3] - 1.0f, B = r[1] + 5.0f;
  // Control point distance for the corners, whose radius is 3: 3 × (1 − 0.5522848).
  const float k = 1.3431456f;
  w.put("0.6 w 1 j " + colour_operator(colour_of(m), false) + " 0.25 0.25 0.25 RG\n");
  w.fmt("{} {} m ", {L + 3.0f, T});
  w.put(append_line_to(R - 3.0f, T));
  w.put(append_curve_to(R - k, T, R, T - k, R, T - 3.0f));
  w.put(append_line_to(R, B + 3.0f));
  w.put(append_curve_to(R, B + k, R - k, B, R - 3.0f, B));
  w.put(append_line_to(L + 9.0f, B));
  w.put(append_line_to(L + 4.0f, r[1] + 0.8f));
  w.put(append_line_to(L + 5.0f, B));
  w.put(append_line_to(L + 3.0f, B));
  w.put(append_curve_to(L + k, B, L, B + k, L, B + 3.0f));
  w.put(append_line_to(L, T - 3.0f));
  w.put(append_curve_to(L, T - k, L + k, T, L + 3.0f, T));
  w.put("h B\n");
  w.put("0.25 0.25 0.25 RG 0.9 w 1 J\n");
  for (int j = 0; j < 3; ++j) {
    // Three lines of writing, 3.4 points apart, with the last one cut 3.5 points shorter.
    const float y = (T - 4.0f) + static_cast<float>(j) * (-3.4f);
    const float xe = j < 2 ? R - 3.5f : R - 7.0f;
    w.fmt("{} {} m {} {} l S\n", {L + 3.5f, y, xe, y});
  }
}

void free_text(const Markup& m, Writer& w, QPDFObjectHandle& res) {
  QPDFObjectHandle font = QPDFObjectHandle::newDictionary();
  font.replaceKey("/Type", name("/Font"));
  font.replaceKey("/Subtype", name("/Type1"));
  font.replaceKey("/BaseFont", name("/Helvetica"));
  font.replaceKey("/Encoding", name("/WinAnsiEncoding"));
  QPDFObjectHandle fonts = QPDFObjectHandle::newDictionary();
  fonts.replaceKey("/Helv", font);
  res.replaceKey("/Font", fonts);
  const auto& r = m.rect;
  // Clips to the rectangle, so text too long for the box is cut off at its edge. The font name
  // must match the key in the resources above.
  w.fmt("/Tx BMC q {} {} {} {} re W n BT /Helv {} Tf ", {r[0], r[1], r[2] - r[0], r[3] - r[1], m.text_size});
  w.put(colour_operator(colour_of(m), false) + "\n");
  // The first baseline: at size 14 it lies 2 + 13.3 = 15.3 points below the top edge.
  w.fmt("{} {} Td\n", {r[0] + 2.0f, (r[3] - 2.0f) + (-0.95f * m.text_size)});
  bool first = true;
  for (std::string_view text : markup_text_lines(m.contents)) {
    // Td moves relative to the start of the previous line, so just the line spacing is given: 16.8
    // points down at size 14.
    if (!first) w.fmt("0 {} Td\n", {-1.2f * m.text_size});
    first = false;
    w.put("(");
    for (const char c : winansi_bytes(text)) {
      // Brackets and backslashes have a meaning inside a PDF string, and an unescaped bracket
      // could end it early.
      if (c == '(' || c == ')' || c == '\\') w.out.push_back('\\');
      w.out.push_back(c);
    }
    w.put(") Tj\n");
  }
  w.put("ET Q EMC\n");
}

}  // namespace

// Keeps three decimals, so 0.12345 becomes 0.123.
float markup_round(float v) { return std::round(v * 1000.0f) / 1000.0f; }

std::string markup_real_text(float v) {
  // PDF has no way to write infinity or NaN.
  if (!std::isfinite(v)) return "0";
  // The limit keeps the conversion to long long in range. Negative zero comes out as "0".
  if (v == std::trunc(v) && std::fabs(v) < 1e18f) {
    char buf[48];
    const auto res = std::to_chars(buf, buf + sizeof buf, static_cast<long long>(v));
    return std::string(buf, res.ptr);
  }
  char buf[64];
  // Fixed notation, because PDF numbers have no exponents. It writes the shortest digits that read
  // back as the same float, and to_chars ignores the locale, so the decimal point is always a
  // point.
  const auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
  return std::string(buf, res.ptr);
}

std::string markup_number(float v) { return markup_real_text(markup_round(v)); }

std::string append_line_to(float x, float y) { return markup_number(x) + " " + markup_number(y) + " l "; }

std::string append_curve_to(float x1, float y1, float x2, float y2, float x3, float y3) {
  std::string s;
  for (float v : {x1, y1, x2, y2, x3, y3}) s += markup_number(v) + " ";
  return s + "c ";
}

std::string colour_operator(const Rgb& c, bool stroke) {
  return markup_number(c[0]) + " " + markup_number(c[1]) + " " + markup_number(c[2]) + (stroke ? " RG" : " rg");
}

// Starts from the stored rectangle and can only grow it. Subtypes without a branch below get that
// rectangle back, as their drawings are laid out from it.
std::array<float, 4> markup_appearance_rect(const Markup& m) {
  std::array<float, 4> r = m.rect;
  auto hold = [&r](float x, float y, float margin) {
    // A broken coordinate is passed over, so it cannot spoil the whole rectangle.
    if (!std::isfinite(x) || !std::isfinite(y)) return;
    r[0] = std::min(r[0], x - margin);
    r[1] = std::min(r[1], y - margin);
    r[2] = std::max(r[2], x + margin);
    r[3] = std::max(r[3], y + margin);
  };
  const std::string& s = m.subtype;
  const float lw = m.width > 0.1f ? m.width : 0.1f;
  if (s == "Ink") {
    // Round ends and joins reach half the width past each point; a lone point is drawn
    // as a dash a tenth of a point long.
    for (const auto& stroke : m.ink_list) {
      for (const MarkupPoint& p : stroke) {
        hold(p.x, p.y, lw / 2.0f + 1.0f);
        if (stroke.size() == 1) hold(p.x + 0.1f, p.y, lw / 2.0f + 1.0f);
      }
    }
  } else if (s == "Line" && m.line) {
    // As a new line's rectangle: its ends, and room for the arrow's head.
    float margin = lw + 6.0f;
    // At width 3 the margin is 9 for a plain line and 24 with an arrow, more than the 7.5 the head
    // spreads to each side.
    if (m.arrow) margin += 3.0f * lw + 6.0f;
    const auto& l = *m.line;
    hold(l[0], l[1], margin);
    hold(l[2], l[3], margin);
  } else if (s == "Highlight" || s == "Underline" || s == "StrikeOut") {
    for (const Quad& q : m.quad_points) {
      const float h = std::max(std::fabs(q[1] - q[5]), 1.0f);
      // A highlight fills exactly its quads and needs no margin. The others get half their
      // thickness and 1 point more: 1.5 at height 14.
      const float margin = s == "Highlight" ? 0.0f : std::max(h / 14.0f, 0.6f) / 2.0f + 1.0f;
      for (std::size_t i = 0; i < 8; i += 2) hold(q[i], q[i + 1], margin);
    }
  }
  return r;
}

std::optional<MarkupAppearance> build_markup_appearance(const Markup& m) {
  const std::string& s = m.subtype;
  // None means there is nothing to draw: the subtype cannot be edited here, or a line has no ends.
  if (!is_editable_subtype(s)) return std::nullopt;
  if (s == "Line" && !m.line) return std::nullopt;
  // NaN fails the comparison and becomes the minimum too.
  const float lw = m.width > 0.1f ? m.width : 0.1f;
  Writer w;
  QPDFObjectHandle res = QPDFObjectHandle::newDictionary();
  if (s == "Highlight") {
    highlight(m, w, res);
  } else if (s == "Underline" || s == "StrikeOut") {
    text_line(m, w, s == "StrikeOut");
  } else if (s == "Ink") {
    ink(m, lw, w);
  } else if (s == "Square") {
    square(m, lw, w);
  } else if (s == "Circle") {
    circle(m, lw, w);
  } else if (s == "Line") {
    line(m, lw, w);
  } else if (s == "Text") {
    note(m, w);
  } else {
    // Takes whatever editable subtype is not named above, so a new one needs its own branch or it
    // is drawn as a text box.
    free_text(m, w, res);
  }
  return MarkupAppearance{std::move(w.out), res};
}

}  // namespace norvane
