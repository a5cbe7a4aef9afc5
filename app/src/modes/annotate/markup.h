// One markup as Annotate mode sees an entry of a page's annotation list: a plain
// value record read from and written to the PDF annotation dictionaries, and the two
// classifiers every part of the mode relies on.
#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace norvane {

struct MarkupPoint {
  float x = 0;
  float y = 0;
  bool operator==(const MarkupPoint&) const = default;
};

using Quad = std::array<float, 8>;  // x1 y1 x2 y2 x3 y3 x4 y4
using Rgb = std::array<float, 3>;   // 0 to 1

// The index of a markup not yet written to the file.
inline constexpr std::uint64_t NEW_MARKUP = std::numeric_limits<std::uint64_t>::max();

// Coordinates are in the page's default user space (points, y up, unrotated).
struct Markup {
  std::string subtype;  // Subtype name without the slash; empty when there is none
  std::vector<Quad> quad_points;
  std::vector<std::vector<MarkupPoint>> ink_list;
  std::string contents;
  std::string author;
  std::optional<Rgb> colour;                 // FreeText: the text colour from DA
  std::uint64_t index = 0;                   // position in the page's Annots when read; NEW_MARKUP when new
  std::array<float, 4> rect{0, 0, 0, 0};     // x0 y0 x1 y1, x0 <= x1 and y0 <= y1
  std::optional<std::array<float, 4>> line;  // x1 y1 x2 y2
  float width = 1;
  float opacity = 1;
  float text_size = 12;
  bool arrow = false;
  bool has_appearance = false;  // set by reading only
  // A note without an appearance is drawn by PDFium as its icon, a square of kNoteIconSide
  // whose lower left corner is the first corner its /Rect gives, whatever size the
  // rectangle has: that square. Set by reading only.
  std::optional<std::array<float, 4>> icon;

  bool operator==(const Markup&) const = default;
};

// The side of the note icon PDFium draws for a note without an appearance, in points.
inline constexpr float kNoteIconSide = 20;

// A full, independent copy.
Markup markup_clone(const Markup& markup);

// True for the nine subtypes Annotate mode writes in full (case-sensitive).
bool is_editable_subtype(std::string_view subtype);

// The word for the markup in the interface and in undo labels ("Drawing", "Arrow", …,
// "Markup" for any other subtype).
std::string markup_kind_name(const Markup& markup);

}  // namespace norvane
