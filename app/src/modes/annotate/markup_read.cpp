/*
 * Turns the annotation dictionaries of a qpdf document into Markup records and finds the PDF
 * objects again for later changes. The position in Annots links the two: record i stands for entry
 * i, so a damaged entry becomes a blank record instead of being dropped. Missing or mistyped
 * values fall back to defaults. The look-ups go from page number to object id, and from there to
 * references whose order matches the records. Errors that qpdf throws while pages and annotations
 * are read are caught here and become blank records, empty lists, error results or false.
 */
#include "modes/annotate/markup_read.h"

#include <cmath>

#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QUtil.hh>

#include "base/text.h"
#include "modes/annotate/unicode_space.h"

namespace norvane {

namespace {

// Anything but an array gives an empty list. An item that is no number counts as 0 rather than
// being left out, so the others keep their positions and the callers' size checks still hold: [1
// /X 3] gives 1, 0, 3.
std::vector<float> number_list(QPDFObjectHandle value) {
  std::vector<float> out;
  if (!value.isArray()) return out;
  const int n = value.getArrayNItems();
  out.reserve(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    QPDFObjectHandle item = value.getArrayItem(i);
    if (item.isInteger())
      out.push_back(static_cast<float>(item.getIntValue()));
    else if (item.isReal())
      out.push_back(static_cast<float>(item.getNumericValue()));
    else
      out.push_back(0.0f);
  }
  return out;
}

// A comparison with NaN is false, so the result of std::min would depend on the argument order.
// Here the real number wins, and NaN comes back only when both are NaN.
float nan_min(float a, float b) {
  if (std::isnan(a)) return b;
  if (std::isnan(b)) return a;
  return std::min(a, b);
}
float nan_max(float a, float b) {
  if (std::isnan(a)) return b;
  if (std::isnan(b)) return a;
  return std::max(a, b);
}

// Each channel is the part left by its ink times the part left by black: (0, 1, 1, 0) gives pure
// red, and k = 1 gives black.
Rgb from_cmyk(float c, float m, float y, float k) { return {(1 - c) * (1 - k), (1 - m) * (1 - k), (1 - y) * (1 - k)}; }

// A decimal number as PDF operands write it; nothing for any other text.
std::optional<float> read_number(const std::string& token) {
  if (token.empty()) return std::nullopt;
  char* end = nullptr;
  const float v = std::strtof(token.c_str(), &end);
  // The whole token must be used up, so "12pt" is refused.
  if (end != token.c_str() + token.size()) return std::nullopt;
  if (!std::isfinite(v)) return std::nullopt;
  // strtof also takes exponents, hexadecimal and words such as "nan"; this check refuses them, so
  // "1e3" is no number here.
  for (const char c : token) {
    if (!(std::isdigit(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '+')) return std::nullopt;
  }
  return v;
}

// Scans the default appearance string, where operands stand before their operator. In "/Helv 12 Tf
// 1 0 0 rg" the size is the token before Tf and the colour the three before rg. A later operator
// replaces what an earlier one set. A Tf or g without a valid operand clears the value, while an
// incomplete rg or k leaves the earlier colour.
void read_free_text_da(QPDFObjectHandle da, Markup& m) {
  const std::string text = da.isString() ? valid_utf8(da.getStringValue()) : std::string();
  const std::vector<std::string> t = split_unicode_space(text);
  std::optional<float> size;
  std::optional<Rgb> colour;
  auto num = [&](std::size_t i) { return read_number(t[i]); };
  for (std::size_t i = 0; i < t.size(); ++i) {
    if (t[i] == "Tf") {
      size = i == 0 ? std::nullopt : num(i - 1);
    } else if (t[i] == "g") {
      const std::optional<float> v = i == 0 ? std::nullopt : num(i - 1);
      colour = v ? std::optional<Rgb>(Rgb{*v, *v, *v}) : std::nullopt;
    } else if (t[i] == "rg") {
      if (i >= 3 && num(i - 3) && num(i - 2) && num(i - 1)) colour = Rgb{*num(i - 3), *num(i - 2), *num(i - 1)};
    } else if (t[i] == "k") {
      if (i >= 4 && num(i - 4) && num(i - 3) && num(i - 2) && num(i - 1)) {
        colour = from_cmyk(*num(i - 4), *num(i - 3), *num(i - 2), *num(i - 1));
      }
    }
  }
  // A missing, zero or negative size becomes 12.
  m.text_size = size && *size > 0 ? *size : 12.0f;
  // Replaces any colour read_one took from C: a text box takes its colour from DA alone, black
  // when there is none.
  m.colour = colour.value_or(Rgb{0, 0, 0});
}

Markup read_one(QPDFObjectHandle d) {
  Markup m;
  QPDFObjectHandle subtype = d.getKey("/Subtype");
  // Drops the leading slash that qpdf keeps in names, so the subtypes compare as "Ink" and not
  // "/Ink".
  if (subtype.isName()) m.subtype = valid_utf8(subtype.getName().substr(1));

  const std::vector<float> rect = number_list(d.getKey("/Rect"));
  if (rect.size() == 4) {
    // A file may give any two opposite corners; sorting them puts the smaller coordinates first.
    m.rect = {nan_min(rect[0], rect[2]), nan_min(rect[1], rect[3]), nan_max(rect[0], rect[2]),
              nan_max(rect[1], rect[3])};
  }
  const std::vector<float> c = number_list(d.getKey("/C"));
  // The number of components tells the colour space: four are CMYK, three RGB, one grey. Any other
  // count leaves the colour unset.
  if (c.size() == 4)
    m.colour = from_cmyk(c[0], c[1], c[2], c[3]);
  else if (c.size() == 3)
    m.colour = Rgb{c[0], c[1], c[2]};
  else if (c.size() == 1)
    m.colour = Rgb{c[0], c[0], c[0]};

  QPDFObjectHandle bs = d.getKey("/BS");
  // W in BS takes precedence over the older Border array, even when it is not a number, which
  // gives width 0.
  if (bs.isDictionary() && bs.hasKey("/W")) {
    QPDFObjectHandle w = bs.getKey("/W");
    m.width = w.isInteger() ? static_cast<float>(w.getIntValue())
                            : (w.isReal() ? static_cast<float>(w.getNumericValue()) : 0.0f);
  } else {
    const std::vector<float> border = number_list(d.getKey("/Border"));
    // The third item of Border is the width; a shorter or missing array means 1.
    m.width = border.size() >= 3 ? border[2] : 1.0f;
  }
  if (d.hasKey("/CA")) {
    QPDFObjectHandle ca = d.getKey("/CA");
    m.opacity = ca.isInteger() || ca.isReal() ? static_cast<float>(ca.getNumericValue()) : 0.0f;
  }
  const std::vector<float> quads = number_list(d.getKey("/QuadPoints"));
  // Only full groups of eight make a quad: 20 numbers give two, and the last four are dropped.
  for (std::size_t i = 0; i + 8 <= quads.size(); i += 8) {
    Quad q;
    std::copy(quads.begin() + static_cast<std::ptrdiff_t>(i), quads.begin() + static_cast<std::ptrdiff_t>(i + 8),
              q.begin());
    m.quad_points.push_back(q);
  }
  QPDFObjectHandle ink = d.getKey("/InkList");
  if (ink.isArray()) {
    for (QPDFObjectHandle stroke : ink.aitems()) {
      const std::vector<float> nums = number_list(stroke);
      std::vector<MarkupPoint> points;
      // Coordinates pair up as x and y; an odd number at the end is dropped.
      for (std::size_t i = 0; i + 2 <= nums.size(); i += 2) points.push_back({nums[i], nums[i + 1]});
      m.ink_list.push_back(std::move(points));
    }
  }
  const std::vector<float> l = number_list(d.getKey("/L"));
  if (l.size() == 4) m.line = std::array<float, 4>{l[0], l[1], l[2], l[3]};
  QPDFObjectHandle le = d.getKey("/LE");
  if (le.isArray()) {
    for (QPDFObjectHandle e : le.aitems()) {
      // An arrow at either end sets the one flag, so which end it was is not kept.
      if (e.isName() && (e.getName() == "/OpenArrow" || e.getName() == "/ClosedArrow")) m.arrow = true;
    }
  }
  QPDFObjectHandle contents = d.getKey("/Contents");
  if (contents.isString()) m.contents = decode_pdf_text(contents.getStringValue());
  QPDFObjectHandle author = d.getKey("/T");
  if (author.isString()) m.author = decode_pdf_text(author.getStringValue());
  if (m.subtype == "FreeText") read_free_text_da(d.getKey("/DA"), m);
  QPDFObjectHandle ap = d.getKey("/AP");
  m.has_appearance = ap.isDictionary() && ap.hasKey("/N");
  // A note without a normal appearance gets an icon square that starts at the first corner as
  // stored in the file, whatever the size of its Rect.
  if (m.subtype == "Text" && !m.has_appearance && rect.size() == 4 && std::isfinite(rect[0]) && std::isfinite(rect[1]))
    m.icon = std::array<float, 4>{rect[0], rect[1], rect[0] + kNoteIconSide, rect[1] + kNoteIconSide};
  return m;
}

}  // namespace

std::string decode_pdf_text(std::string_view bytes) {
  std::string out;
  if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFE &&
      static_cast<unsigned char>(bytes[1]) == 0xFF) {
    // Reads one 16-bit unit per step, high byte first; an odd byte at the end is ignored.
    for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
      const char32_t u = (static_cast<unsigned char>(bytes[i]) << 8) | static_cast<unsigned char>(bytes[i + 1]);
      if (u >= 0xD800 && u <= 0xDBFF && i + 3 < bytes.size()) {
        const char32_t lo = (static_cast<unsigned char>(bytes[i + 2]) << 8) | static_cast<unsigned char>(bytes[i + 3]);
        if (lo >= 0xDC00 && lo <= 0xDFFF) {
          // Joins a surrogate pair: D83D DE00 gives 10000 + F400 + 200 = 1F600, all in
          // hexadecimal. The extra step of 2 skips the low half, which has just been used.
          append_utf8(out, 0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00));
          i += 2;
          continue;
        }
      }
      // Half of a surrogate pair on its own has no UTF-8 form and becomes U+FFFD.
      append_utf8(out, u >= 0xD800 && u <= 0xDFFF ? 0xFFFD : u);
    }
    return out;
  }
  if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF") return valid_utf8(bytes.substr(3));
  // Without a byte-order mark a text string is PDFDocEncoded: the euro, bullets, dashes
  // and curly quotes sit at 0x80 to 0x9F there, not at their ISO 8859-1 codes.
  return QUtil::pdf_doc_to_utf8(std::string(bytes));
}

PageMarkups read_markups(QPDF& pdf) {
  PageMarkups result;
  std::vector<QPDFObjectHandle> pages;
  try {
    pages = pdf.getAllPages();
  } catch (const std::exception&) {
    // Without a readable page tree the result has no pages at all.
    return result;
  }
  // Sized before reading, so a page without annotations still has its own empty list and page
  // numbers match list positions.
  result.resize(pages.size());
  for (std::size_t p = 0; p < pages.size(); ++p) {
    try {
      QPDFObjectHandle annots = pages[p].getKey("/Annots");
      if (!annots.isArray()) continue;
      const int n = annots.getArrayNItems();
      std::vector<Markup>& list = result[p];
      list.reserve(static_cast<std::size_t>(n));
      for (int i = 0; i < n; ++i) {
        QPDFObjectHandle entry = annots.getArrayItem(i);
        // Stays blank when the entry is no dictionary or reading it throws, but is still added,
        // since leaving it out would shift the index of every later entry.
        Markup m;
        try {
          if (entry.isDictionary()) m = read_one(entry);
        } catch (const std::exception&) {
          m = Markup{};
        }
        m.index = static_cast<std::uint64_t>(i);
        list.push_back(std::move(m));
      }
    } catch (const std::exception&) {
      // A failure outside the single entries empties this page's list only; the other pages are
      // still read.
      result[p].clear();
    }
  }
  return result;
}

Expected<QPDFObjGen> page_object_id(QPDF& pdf, std::uint64_t index) {
  try {
    const std::vector<QPDFObjectHandle>& pages = pdf.getAllPages();
    if (index < pages.size()) return pages[index].getObjGen();
  } catch (const std::exception&) {}
  return unexpected("There's no page " + std::to_string(index + 1) + ".");
}

Expected<std::vector<QPDFObjectHandle>> page_annot_refs(QPDF& pdf, QPDFObjGen page_id) {
  try {
    QPDFObjectHandle page = pdf.getObject(page_id);
    if (!page.isDictionary()) return unexpected(std::string("The page isn’t a dictionary."));
    std::vector<QPDFObjectHandle> items;
    QPDFObjectHandle annots = page.getKey("/Annots");
    if (annots.isArray()) items = annots.getArrayAsVector();
    std::vector<QPDFObjectHandle> refs;
    refs.reserve(items.size());
    for (QPDFObjectHandle& item : items) {
      if (item.isIndirect())
        refs.push_back(item);
      else
        refs.push_back(pdf.makeIndirectObject(item));
    }
    // This changes the document even when nothing else follows: a page without Annots gets an
    // empty array. An array the page shared through a reference is left as it was, because the
    // page now has its own.
    page.replaceKey("/Annots", QPDFObjectHandle::newArray(refs));
    return refs;
  } catch (const std::exception& e) {
    return unexpected(std::string(e.what()));
  }
}

bool annot_parent_is(QPDF& pdf, QPDFObjGen parent, QPDFObjGen annot_id) {
  try {
    QPDFObjectHandle annot = pdf.getObject(annot_id);
    if (!annot.isDictionary() || !annot.hasKey("/Parent")) return false;
    QPDFObjectHandle p = annot.getKey("/Parent");
    // A Parent written inline has no object id to compare and never matches.
    return p.isIndirect() && p.getObjGen() == parent;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace norvane
