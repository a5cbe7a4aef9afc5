/*
 * Finds a standard font to stand in for a PDF's own font when text is changed, and tells how to
 * name and show it. base14_font_name reduces a PDF font name to one of twelve standard names; that
 * name then goes to font_display_name for the user, to font_notice_text for the message about the
 * swap, and to editor_face_query for the face drawn on screen. The functions share no state but
 * the exact spelling of those names, which has to agree between them.
 */
#include "modes/edit/edit_fonts.h"

#include <fontconfig/fontconfig.h>

#include <initializer_list>

#include "base/text.h"

namespace norvane {

namespace {

bool contains_any(const std::string& text, std::initializer_list<const char*> words) {
  for (const char* w : words)
    if (text.find(w) != std::string::npos) return true;
  return false;
}

// Subset fonts in a PDF carry a tag before a plus sign: "ABCDEF+Georgia" becomes "Georgia".
std::string_view after_last_plus(std::string_view name) {
  auto plus = name.rfind('+');
  return plus == std::string_view::npos ? name : name.substr(plus + 1);
}

// Goes on searching behind the inserted text, so a replacement that contains `from` is not
// replaced again. `from` must not be empty.
void replace_all(std::string& text, std::string_view from, std::string_view to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

}  // namespace

const std::array<const char*, 12>& standard_font_names() {
  // The order is an index: four styles per family, as regular, bold, italic, bold italic.
  // base14_font_name computes positions from it.
  static const std::array<const char*, 12> names = {
      "Helvetica",   "Helvetica-Bold", "Helvetica-Oblique", "Helvetica-BoldOblique",
      "Times-Roman", "Times-Bold",     "Times-Italic",      "Times-BoldItalic",
      "Courier",     "Courier-Bold",   "Courier-Oblique",   "Courier-BoldOblique"};
  return names;
}

std::string base14_font_name(std::string_view pdf_font) {
  const std::string name = ascii_lower(std::string(after_last_plus(pdf_font)));
  const bool bold = contains_any(name, {"bold", "black", "heavy", "semibold", "demi"});
  const bool italic = contains_any(name, {"italic", "oblique"});
  int family = 0;  // 0 Helvetica, 1 Times, 2 Courier
  // The order of these tests decides names that fit several families. "DejaVuSansMono-Bold" is
  // caught by "mono" before "sans" and gives 2 * 4 + 1 = 9, Courier-Bold; "SansSerif" is caught by
  // "sans" before "serif". A name that fits none stays Helvetica.
  if (contains_any(name, {"courier", "mono", "consol", "menlo", "code"})) {
    family = 2;
  } else if (contains_any(name, {"sans", "arial", "helvetica"})) {
    family = 0;
  } else if (contains_any(name, {"times", "serif", "georgia", "garamond", "cambria", "minion", "palatino", "book",
                                 "roman", "baskerville", "caslon"})) {
    family = 1;
  }
  const int style = (bold ? 1 : 0) + (italic ? 2 : 0);
  return standard_font_names()[static_cast<std::size_t>(family * 4 + style)];
}

std::string font_display_name(std::string_view standard_name) {
  std::string name(standard_name);
  replace_all(name, "-Roman", "");
  replace_all(name, "-", " ");
  // Has to precede the next step: "Helvetica BoldOblique" first becomes "Helvetica BoldItalic",
  // which is then parted into "Helvetica Bold Italic".
  replace_all(name, "Oblique", "Italic");
  replace_all(name, "BoldItalic", "Bold Italic");
  return name;
}

std::optional<std::string> font_notice_text(std::string_view pdf_font, std::string_view standard_name) {
  std::string own(after_last_plus(pdf_font));
  // No notice for the standard families, judged by how the name begins, so "TimesNewRomanPSMT"
  // counts as Times. "HelveticaNeue" begins like one but is a different design and gets the
  // notice.
  const bool standard = (own.starts_with("Helvetica") || own.starts_with("Times") || own.starts_with("Courier")) &&
                        own.find("Neue") == std::string::npos;
  if (standard) return std::nullopt;
  // The longer ending goes first; removing "MT" first would leave a stray "PS" in the name.
  replace_all(own, "PSMT", "");
  replace_all(own, "MT", "");
  return "Changed text uses " + font_display_name(standard_name) + ": the original font (" + own + ") can’t be reused.";
}

FontQuery editor_face_query(std::string_view n) {
  const int regular = FC_WEIGHT_REGULAR, bold = FC_WEIGHT_BOLD;
  const int roman = FC_SLANT_ROMAN, italic = FC_SLANT_ITALIC;
  struct Face {
    const char* name;
    FontQuery query;
  };
  static const Face faces[] = {
      {"Courier", {"Liberation Mono", regular, roman}},
      {"Courier-Bold", {"Liberation Mono", bold, roman}},
      {"Courier-Oblique", {"Liberation Mono", regular, italic}},
      {"Courier-BoldOblique", {"Liberation Mono", bold, italic}},
      {"Times-Roman", {"Liberation Serif", regular, roman}},
      {"Times-Bold", {"Liberation Serif", bold, roman}},
      {"Times-Italic", {"Liberation Serif", regular, italic}},
      {"Times-BoldItalic", {"Liberation Serif", bold, italic}},
      {"Helvetica-Bold", {"Liberation Sans", bold, roman}},
      {"Helvetica-Oblique", {"Liberation Sans", regular, italic}},
      {"Helvetica-BoldOblique", {"Liberation Sans", bold, italic}},
  };
  for (const Face& f : faces)
    if (n == f.name) return f.query;
  // Plain "Helvetica" has no row in the table and gets its face here, as does a name that matches
  // no row exactly, case included.
  return {"Liberation Sans", regular, roman};
}

}  // namespace norvane
