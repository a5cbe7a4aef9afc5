// The normal appearance of a markup: the content-stream text that draws it in page
// coordinates and the resources that text names. A pure function of the markup.
#pragma once

#include <array>
#include <optional>
#include <string>

#include <qpdf/QPDFObjectHandle.hh>

#include "modes/annotate/markup.h"

namespace norvane {

struct MarkupAppearance {
  std::string content;         // ends with a line feed
  QPDFObjectHandle resources;  // a direct dictionary
};

// Rounded to three decimals in single precision, halves away from zero.
float markup_round(float v);

// The number as appearances and annotation dictionaries write it: rounded to three
// decimals, a whole value without a point ("-0" as "0"), else the shortest text that
// reads back as the same single-precision value.
std::string markup_number(float v);

// The shortest text that reads back as the same single-precision value, without
// rounding ("0" for a value that is not finite).
std::string markup_real_text(float v);

// "{x} {y} l " and "{x1} {y1} {x2} {y2} {x3} {y3} c ".
std::string append_line_to(float x, float y);
std::string append_curve_to(float x1, float y1, float x2, float y2, float x3, float y3);

// "{r} {g} {b} rg", or "… RG" for the stroke colour.
std::string colour_operator(const Rgb& colour, bool stroke);

// Nothing for a subtype outside the nine editable ones and for a Line without ends.
std::optional<MarkupAppearance> build_markup_appearance(const Markup& markup);

// The markup's rectangle grown to hold all that its appearance draws (a pen drawing's
// strokes, a line and its arrow, the marks on text), so that the appearance, which is
// clipped to the rectangle, shows whole; a rectangle that holds it all stays as it is.
std::array<float, 4> markup_appearance_rect(const Markup& markup);

}  // namespace norvane
