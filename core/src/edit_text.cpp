// Text added to page content in the twelve standard Latin fonts, WinAnsi
// encoded and never embedded: one small Type1 font dictionary per font and page,
// and one text block per text, positioned with a text matrix. The body of
// "add_text" and "add_texts" (`add_texts`, edits.h).
#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <qpdf/QPDFObjectHandle.hh>

#include "content.h"
#include "edit_numbers.h"
#include "edits.h"
#include "fonts_standard.h"
#include "ops_document.h"
#include "text_utf8.h"

namespace norvane::core {

namespace {

constexpr std::array<std::string_view, 12> kTextFonts = {
    "Courier",     "Courier-Bold",   "Courier-Oblique",   "Courier-BoldOblique",
    "Helvetica",   "Helvetica-Bold", "Helvetica-Oblique", "Helvetica-BoldOblique",
    "Times-Roman", "Times-Bold",     "Times-Italic",      "Times-BoldItalic",
};

// Whether the name is one of the twelve standard fonts text can be added in
// (exact and case-sensitive; Symbol and ZapfDingbats are not among them).
bool is_standard_text_font(std::string_view name) {
  return std::find(kTextFonts.begin(), kTextFonts.end(), name) != kTextFonts.end();
}

// The page's resource name of a standard font: "Norva" and the name without hyphens.
std::string text_font_resource_name(std::string_view font) {
  std::string name = "Norva";
  for (const char ch : font) {
    if (ch != '-') name.push_back(ch);
  }
  return name;
}

// The bytes as a PDF literal string: a backslash goes before every backslash and
// every parenthesis without a partner; everything else is written as it is.
std::string literal_string(std::string_view bytes) {
  std::vector<bool> escape(bytes.size(), false);
  std::vector<std::size_t> open;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '(') {
      open.push_back(i);
    } else if (bytes[i] == ')') {
      if (open.empty())
        escape[i] = true;
      else
        open.pop_back();
    }
  }
  for (const std::size_t i : open) escape[i] = true;
  std::string out = "(";
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\\' || escape[i]) out.push_back('\\');
    out.push_back(bytes[i]);
  }
  out.push_back(')');
  return out;
}

QPDFObjectHandle new_font_dictionary(const std::string& font) {
  QPDFObjectHandle dict = QPDFObjectHandle::newDictionary();
  dict.replaceKey("/Type", QPDFObjectHandle::newName("/Font"));
  dict.replaceKey("/Subtype", QPDFObjectHandle::newName("/Type1"));
  dict.replaceKey("/BaseFont", QPDFObjectHandle::newName("/" + font));
  dict.replaceKey("/Encoding", QPDFObjectHandle::newName("/WinAnsiEncoding"));
  dict.replaceKey("/FirstChar", QPDFObjectHandle::newInteger(32));
  dict.replaceKey("/LastChar", QPDFObjectHandle::newInteger(255));
  QPDFObjectHandle widths = QPDFObjectHandle::newArray();
  for (const std::uint16_t w : standard_font_widths(font)) widths.appendItem(QPDFObjectHandle::newInteger(w));
  dict.replaceKey("/Widths", widths);
  return dict;
}

// The checks a text passes before anything is written for it.
std::optional<OpError> check_text(const TextSpec& t) {
  if (!is_standard_text_font(t.font)) {
    return core_error("font", "“" + t.font + "” isn’t one of the standard fonts.");
  }
  if (!(t.size > 0 && t.size < 2000)) {
    return core_error("size", "The text size must be between 0 and 2000 points.");
  }
  if (auto e = check_finite("x", {t.x})) return e;
  if (auto e = check_finite("y", {t.y})) return e;
  if (auto e = check_finite("color", {t.color[0], t.color[1], t.color[2]})) return e;
  if (auto e = check_finite("rotation", {t.rotation})) return e;
  if (t.width) {
    if (auto e = check_finite("width", {*t.width})) return e;
  }
  if (t.leading) {
    if (auto e = check_finite("leading", {*t.leading})) return e;
  }
  return std::nullopt;
}

// One page of one call: its resources copy, the fonts settled on it, and the
// operators that go after its content.
struct PageText {
  QPDF& pdf;
  QPDFObjectHandle resources;
  std::map<std::string, std::string> fonts;  // font name to resource name
  std::string buffer;

  std::string font_resource(const std::string& font) {
    if (auto found = fonts.find(font); found != fonts.end()) return found->second;
    const std::string name = text_font_resource_name(font);
    QPDFObjectHandle font_dict = resolved_sub_dictionary(pdf, resources, "Font");
    if (!font_dict.hasKey("/" + name)) {
      font_dict.replaceKey("/" + name, pdf.makeIndirectObject(new_font_dictionary(font)));
      resources.replaceKey("/Font", font_dict);
    }
    fonts.emplace(font, name);
    return name;
  }

  std::optional<OpError> add(const TextSpec& t) {
    if (auto e = check_text(t)) return e;
    const std::string resource = font_resource(t.font);
    const double leading = t.leading ? *t.leading : t.size * 1.2;
    const double angle = t.rotation * 0.017453292519943295;
    const double s = std::sin(angle), c = std::cos(angle);
    // The rotation, then the move to (x, y).
    const double m[6] = {c, s, -s, c, t.x, t.y};

    std::string block = "q BT /" + resource + " " + format_number(t.size) + " Tf " + rg_operator(t.color, 4) + " " +
                        (t.invisible ? "3" : "0") + " Tr ";
    for (const double v : m) block += format_number(v) + " ";
    block += "Tm " + format_number(leading) + " TL ";

    std::size_t start = 0;
    for (std::size_t line = 0;; ++line) {
      const std::size_t end = t.text.find('\n', start);
      const std::string_view text =
          std::string_view(t.text).substr(start, end == std::string::npos ? std::string::npos : end - start);
      WinAnsiResult encoded = encode_win_ansi(text);
      if (const char32_t* bad = std::get_if<char32_t>(&encoded)) {
        return core_error("character", "“" + encode_utf8(*bad) + "” can’t be written with the standard fonts.");
      }
      const std::string& bytes = std::get<std::string>(encoded);
      if (t.width && *t.width > 0) {
        const double natural = text_width(t.font, bytes) * t.size;
        if (natural > 0) {
          const double scale = std::clamp(*t.width / natural * 100, 1.0, 1000.0);
          block += format_number(scale) + " Tz ";
        }
      }
      if (line > 0) block += "T* ";
      block += literal_string(bytes) + " Tj ";
      if (end == std::string::npos) break;
      start = end + 1;
    }
    block += "ET Q\n";
    buffer += block;
    return std::nullopt;
  }
};

}  // namespace

Outcome<std::size_t> add_texts(QPDF& pdf, const std::vector<TextSpec>& texts) {
  return guarded([&]() -> Outcome<std::size_t> {
    std::map<std::size_t, std::vector<const TextSpec*>> by_page;
    for (const TextSpec& t : texts) by_page[t.page].push_back(&t);
    std::size_t added = 0;
    for (const auto& [index, page_texts] : by_page) {
      auto page = page_id_by_index(pdf, index);
      if (!page) return page.error();
      PageText work{pdf, page_resources(pdf, page.value()), {}, {}};
      for (const TextSpec* t : page_texts) {
        if (auto e = work.add(*t)) return *e;
        ++added;
      }
      if (auto r = set_page_resources(pdf, page.value(), work.resources); !r) return r.error();
      if (auto r = append_page_content(pdf, page.value(), work.buffer); !r) return r.error();
    }
    return added;
  });
}

}  // namespace norvane::core
