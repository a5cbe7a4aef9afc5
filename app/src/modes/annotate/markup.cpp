/*
 * Copies markups and sorts them by their subtype string: one test finds the subtypes that are
 * written in full, one choice gives the word shown for each, and nothing is kept between calls.
 */
#include "modes/annotate/markup.h"

namespace norvane {

Markup markup_clone(const Markup& markup) { return markup; }

bool is_editable_subtype(std::string_view subtype) {
  for (std::string_view s :
       {"Ink", "Line", "Text", "Square", "Circle", "FreeText", "Highlight", "Underline", "StrikeOut"}) {
    if (subtype == s) return true;
  }
  return false;
}

std::string markup_kind_name(const Markup& markup) {
  const std::string& s = markup.subtype;
  if (s == "Ink") return "Drawing";
  // Both kinds share one subtype, so the arrow flag alone tells them apart.
  if (s == "Line") return markup.arrow ? "Arrow" : "Line";
  if (s == "Text") return "Note";
  if (s == "Square") return "Rectangle";
  if (s == "Circle") return "Oval";
  if (s == "FreeText") return "Text";
  if (s == "Highlight") return "Highlight";
  if (s == "Underline") return "Underline";
  if (s == "StrikeOut") return "Strikethrough";
  return "Markup";
}

}  // namespace norvane
