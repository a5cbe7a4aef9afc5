/*
 * Fills an annotation dictionary in place from a markup. The rectangle and the modification date
 * are written for every subtype, the keys of the kind only for editable ones, and the appearance
 * stream last and only on request. Numbers, dates and text pass through small helpers that fix
 * their PDF form. Keys that are not written here keep their values.
 */
#include "modes/annotate/markup_write.h"

#include "base/text.h"
#include "modes/annotate/appearance.h"

namespace norvane {

namespace {

QPDFObjectHandle pdf_name(const char* n) { return QPDFObjectHandle::newName(n); }

QPDFObjectHandle real(float v) { return QPDFObjectHandle::newReal(markup_real_text(v)); }

QPDFObjectHandle colour_array(const Rgb& c) { return number_array(c); }

QPDFObjectHandle border_style(float width) {
  QPDFObjectHandle bs = QPDFObjectHandle::newDictionary();
  bs.replaceKey("/Type", pdf_name("/Border"));
  bs.replaceKey("/W", real(width));
  bs.replaceKey("/S", pdf_name("/S"));
  return bs;
}

}  // namespace

QPDFObjectHandle number_array(std::span<const float> numbers) {
  std::vector<QPDFObjectHandle> items;
  items.reserve(numbers.size());
  for (float v : numbers) items.push_back(QPDFObjectHandle::newReal(markup_number(v)));
  return QPDFObjectHandle::newArray(items);
}

std::string pdf_date(std::chrono::system_clock::time_point when) {
  using namespace std::chrono;
  // Rounds down to whole seconds; the date and the time of day are then split at midnight UTC. The
  // epoch itself gives D:19700101000000Z.
  auto secs = floor<seconds>(when);
  if (secs.time_since_epoch().count() < 0) secs = sys_seconds{};
  const sys_days day = floor<days>(secs);
  const year_month_day ymd{day};
  const hh_mm_ss<seconds> hms{secs - day};
  char buf[32];
  std::snprintf(buf, sizeof buf, "D:%04d%02u%02u%02d%02d%02dZ", static_cast<int>(ymd.year()),
                static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                static_cast<int>(hms.hours().count()), static_cast<int>(hms.minutes().count()),
                static_cast<int>(hms.seconds().count()));
  return buf;
}

std::string pdf_date_now() { return pdf_date(std::chrono::system_clock::now()); }

QPDFObjectHandle encode_pdf_text(std::string_view text) {
  bool ascii = true;
  // ASCII bytes mean the same in PDFDocEncoding, so such text needs no byte-order mark; one other
  // character switches the whole string to UTF-16.
  for (const char c : text) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  if (ascii) return QPDFObjectHandle::newString(std::string(text));
  std::string bytes = "\xFE\xFF";
  for (const char16_t u : to_utf16(text)) {
    // High byte first: the euro sign, U+20AC, becomes the bytes 20 AC. Characters above U+FFFF
    // arrive as two units and are written one after the other.
    bytes.push_back(static_cast<char>(u >> 8));
    bytes.push_back(static_cast<char>(u & 0xFF));
  }
  return QPDFObjectHandle::newString(bytes);
}

void write_markup_dict(QPDF& pdf, QPDFObjectHandle dict, const Markup& m, bool with_appearance) {
  // A new appearance is clipped to the rectangle: the rectangle first grows to what it
  // draws (a drawing read from a file may have strokes outside its rectangle).
  const std::array<float, 4> rect = with_appearance ? markup_appearance_rect(m) : m.rect;
  // The same rectangle serves as the BBox of the appearance below. A viewer fits the BBox into
  // Rect, so with the two equal the drawing is neither scaled nor moved.
  dict.replaceKey("/Rect", number_array(rect));
  dict.replaceKey("/M", QPDFObjectHandle::newString(pdf_date_now()));
  const std::string& s = m.subtype;
  // Other subtypes get only the new rectangle and date, with no appearance even when one is asked
  // for.
  if (!is_editable_subtype(s)) return;
  const Rgb colour = m.colour.value_or(Rgb{0, 0, 0});
  if (s == "FreeText") {
    // Size and colour of a text box live in this string, where read_free_text_da looks for them:
    // the number before Tf, then the colour operator.
    dict.replaceKey("/DA", QPDFObjectHandle::newString("/Helv " + markup_number(m.text_size) + " Tf " +
                                                       colour_operator(colour, false)));
    dict.replaceKey("/Contents", encode_pdf_text(m.contents));
    dict.replaceKey("/Q", QPDFObjectHandle::newInteger(0));
    QPDFObjectHandle bs = QPDFObjectHandle::newDictionary();
    bs.replaceKey("/Type", pdf_name("/Border"));
    bs.replaceKey("/W", QPDFObjectHandle::newInteger(0));
    dict.replaceKey("/BS", bs);
    // Width 0 stands in both BS and the older Border, so a reader of either key draws no frame.
    dict.replaceKey("/Border",
                    QPDFObjectHandle::newArray({QPDFObjectHandle::newInteger(0), QPDFObjectHandle::newInteger(0),
                                                QPDFObjectHandle::newInteger(0)}));
    // The text colour is already in DA, so a text box keeps no C.
    dict.removeKey("/C");
  } else {
    dict.replaceKey("/C", colour_array(colour));
    if (s == "Highlight" || s == "Underline" || s == "StrikeOut") {
      std::vector<float> all;
      all.reserve(m.quad_points.size() * 8);
      // The eight numbers of each quad go out in stored order, the grouping by which read_one
      // splits them again.
      for (const Quad& q : m.quad_points) all.insert(all.end(), q.begin(), q.end());
      dict.replaceKey("/QuadPoints", number_array(all));
      // Opacity is written for highlights only; the other kinds keep whatever CA the dictionary
      // had.
      if (s == "Highlight") dict.replaceKey("/CA", real(m.opacity));
    } else if (s == "Ink") {
      std::vector<QPDFObjectHandle> strokes;
      for (const auto& stroke : m.ink_list) {
        std::vector<float> xy;
        for (const MarkupPoint& p : stroke) {
          xy.push_back(p.x);
          xy.push_back(p.y);
        }
        // A stroke without points still gives an empty array, so the number of strokes survives a
        // round trip.
        strokes.push_back(number_array(xy));
      }
      dict.replaceKey("/InkList", QPDFObjectHandle::newArray(strokes));
      dict.replaceKey("/BS", border_style(m.width));
    } else if (s == "Line") {
      if (m.line) dict.replaceKey("/L", number_array(*m.line));
      // The two names belong to the start and the end of L. The arrow goes on the second, the end
      // where paint_arrow draws the head. An open arrow read from a file is written back as a
      // closed one.
      dict.replaceKey("/LE",
                      QPDFObjectHandle::newArray({pdf_name("/None"), pdf_name(m.arrow ? "/ClosedArrow" : "/None")}));
      if (m.arrow) dict.replaceKey("/IC", colour_array(colour));
      dict.replaceKey("/BS", border_style(m.width));
    } else if (s == "Square" || s == "Circle") {
      dict.replaceKey("/BS", border_style(m.width));
    } else if (s == "Text") {
      dict.replaceKey("/Contents", encode_pdf_text(m.contents));
    }
  }
  if (!with_appearance) return;
  std::optional<MarkupAppearance> ap = build_markup_appearance(m);
  // Without a drawing the old AP stays, while the keys above are already changed.
  if (!ap) return;
  // The stream becomes an object of this document, so pdf must be the one that dict belongs to.
  QPDFObjectHandle stream = QPDFObjectHandle::newStream(&pdf, ap->content);
  QPDFObjectHandle sd = stream.getDict();
  sd.replaceKey("/Type", pdf_name("/XObject"));
  sd.replaceKey("/Subtype", pdf_name("/Form"));
  sd.replaceKey("/FormType", QPDFObjectHandle::newInteger(1));
  sd.replaceKey("/BBox", number_array(rect));
  sd.replaceKey("/Resources", ap->resources);
  QPDFObjectHandle apd = QPDFObjectHandle::newDictionary();
  apd.replaceKey("/N", stream);
  // Replaces the whole AP dictionary, so earlier rollover and down appearances go too and cannot
  // show the old look.
  dict.replaceKey("/AP", apd);
}

}  // namespace norvane
