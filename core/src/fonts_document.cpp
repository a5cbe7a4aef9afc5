/*
 * Turns font dictionaries into advances per unit of font size and cuts shown strings into the
 * codes that index them. A content scan enters through page_font_map, which answers from the
 * context's cache or builds a model with font_width_model; that one sends Type0 fonts to
 * composite_font and the rest to simple_font. Both fill one model in place, so the order of their
 * steps decides what survives an exception halfway. split_glyph_codes depends on the code_bytes
 * set there.
 */
#include <cmath>

#include "content.h"
#include "fonts_document.h"
#include "fonts_standard.h"
#include "text_utf8.h"

namespace norvane::core {

namespace {

// A run of codes longer than this in one W group is taken for damage and skipped.
constexpr double kMaxCidRange = 69999;

// A number clamped to 0..4294967295 and truncated; NaN gives 0.
std::uint32_t clamp_code(double value) {
  // The range tests come before the cast because converting a double outside the target's range is
  // undefined.
  if (std::isnan(value) || value <= 0) return 0;
  if (value >= 4294967295.0) return 4294967295u;
  return static_cast<std::uint32_t>(value);
}

// A null object stands in for an entry of something that is no dictionary, so callers test just
// the type they want.
QPDFObjectHandle entry(QPDF& pdf, QPDFObjectHandle dictionary, const char* key) {
  if (!dictionary.isDictionary()) return QPDFObjectHandle::newNull();
  return resolve_reference(pdf, dictionary.getKey(key));
}

bool has_subset_tag(std::string_view name) {
  // The tag is six capitals and a plus with a name after it: "ABCDEF+X" (8 characters) passes,
  // "ABCDEF+" (7) does not.
  if (name.size() < 8 || name[6] != '+') return false;
  for (std::size_t i = 0; i < 6; ++i) {
    if (name[i] < 'A' || name[i] > 'Z') return false;
  }
  return true;
}

void composite_font(QPDF& pdf, QPDFObjectHandle font, FontWidthModel& model) {
  QPDFObjectHandle encoding = entry(pdf, font, "/Encoding");
  const std::string encoding_name = encoding.isName() ? encoding.getName() : std::string();
  // With the two Identity encodings a code is the CID that W is keyed by. Under another encoding
  // the code may differ from the CID, so the widths count as a guess.
  if (encoding_name == "/Identity-V")
    model.vertical = true;
  else if (encoding_name != "/Identity-H")
    model.widths_known = false;
  model.code_bytes = 2;

  QPDFObjectHandle descendants = entry(pdf, font, "/DescendantFonts");
  QPDFObjectHandle descendant;
  if (descendants.isArray() && descendants.getArrayNItems() > 0) {
    descendant = resolve_reference(pdf, descendants.getArrayItem(0));
  }
  // The handle stays uninitialized when the array is missing or empty, so that is tested before
  // its type. Each code then gets a full em.
  if (!descendant.isInitialized() || !descendant.isDictionary()) {
    model.widths_known = false;
    model.default_width = 1.0;
    return;
  }
  QPDFObjectHandle dw = entry(pdf, descendant, "/DW");
  // A missing DW counts as 1000, which gives 1.0; a DW of 500 gives 0.5.
  model.default_width = (is_number(dw) ? number_value(dw) : 1000.0) / 1000.0;
  if (QPDFObjectHandle w = entry(pdf, descendant, "/W"); w.isArray()) {
    parse_cid_widths(pdf, w.getArrayAsVector(), model.widths);
  }
  // The descriptor of a composite font hangs on the descendant, not on the Type0 dictionary.
  font_descriptor_info(pdf, descendant, model);
}

void simple_font(QPDF& pdf, QPDFObjectHandle font, FontWidthModel& model) {
  // Type3 glyph space is the font's own; its FontMatrix scales it to text space.
  double scale = 0.001;
  if (model.subtype == "Type3") {
    QPDFObjectHandle matrix = entry(pdf, font, "/FontMatrix");
    if (matrix.isArray() && matrix.getArrayNItems() > 0) {
      QPDFObjectHandle first = matrix.getArrayItem(0);
      // With a matrix starting 0.01, a width of 50 becomes 0.5; under the default scale it would
      // be 0.05.
      if (!first.isIndirect() && is_number(first)) scale = number_value(first);
    }
  }
  QPDFObjectHandle first_char = entry(pdf, font, "/FirstChar");
  const std::uint32_t first = is_number(first_char) ? clamp_code(number_value(first_char)) : 0;

  QPDFObjectHandle widths = entry(pdf, font, "/Widths");
  if (widths.isArray()) {
    font_descriptor_info(pdf, font, model);
    std::uint32_t code = first;
    for (QPDFObjectHandle element : widths.getArrayAsVector()) {
      QPDFObjectHandle value = resolve_reference(pdf, element);
      // An entry that is no number still uses up its code, which keeps later widths in place:
      // FirstChar 65 with [500 null 600] sets 65 to 0.5 and 67 to 0.6 at the default scale.
      if (is_number(value)) model.widths[code] = number_value(value) * scale;
      ++code;  // wraps around at 2^32
    }
    if (QPDFObjectHandle descriptor = entry(pdf, font, "/FontDescriptor"); descriptor.isDictionary()) {
      model.default_width = scale * number_value(entry(pdf, descriptor, "/MissingWidth"));
    }
    return;
  }

  // Without a Widths array the advances come from the font's name.
  font_descriptor_info(pdf, font, model);
  if (const StandardWidths* table = find_standard_font_metrics(model.base_font)) {
    // The table's index 0 is code 32, so code 65 is read from index 33.
    for (std::uint32_t i = 0; i < table->size(); ++i) model.widths[32 + i] = (*table)[i] / 1000.0;
    model.default_width = 0.5;
  } else if (model.base_font.starts_with("Courier")) {
    // Courier is fixed pitch, so the default alone carries its width and widths_known stays true.
    model.default_width = 0.6;
  } else {
    model.widths_known = false;
    model.default_width = 1.0;
  }
}

}  // namespace

// Keeps the struct's defaults: one-byte codes, a full em for each and widths_known false.
FontWidthModel default_font_model(std::string base_font) {
  FontWidthModel model;
  model.base_font = std::move(base_font);
  return model;
}

FontWidthModel font_width_model(QPDF& pdf, QPDFObjectHandle font) {
  FontWidthModel model;
  try {
    model.base_font = name_entry_text(pdf, font, "BaseFont");
    model.subtype = name_entry_text(pdf, font, "Subtype");
    model.subset = has_subset_tag(model.base_font);
    // Replaces the struct's guesses before the branches run: a code without a width adds nothing,
    // and the widths count as known until a branch says otherwise.
    model.default_width = 0;
    model.widths_known = true;
    if (model.subtype == "Type0") {
      composite_font(pdf, font, model);
      return model;
    }
    simple_font(pdf, font, model);
    // Runs after simple_font so that these values win over those of a descriptor.
    if (model.subtype == "Type3") {
      model.ascent = 1.0;
      model.descent = -0.3;
    }
  } catch (...) {
    // A font the library cannot read further keeps what was read so far.
  }
  return model;
}

void font_descriptor_info(QPDF& pdf, QPDFObjectHandle dictionary, FontWidthModel& model) {
  QPDFObjectHandle descriptor = entry(pdf, dictionary, "/FontDescriptor");
  if (!descriptor.isDictionary()) return;
  model.embedded = descriptor.hasKey("/FontFile") || descriptor.hasKey("/FontFile2") || descriptor.hasKey("/FontFile3");

  QPDFObjectHandle ascent = entry(pdf, descriptor, "/Ascent");
  // A missing number becomes NaN, which fails both comparisons below and so takes the fallback.
  // 750 gives 0.75, while 3000 gives 3.0 and falls back to 0.9.
  const double a = is_number(ascent) ? number_value(ascent) / 1000.0 : NAN;
  model.ascent = (a > 0.3 && a < 2) ? a : 0.9;
  QPDFObjectHandle descent = entry(pdf, descriptor, "/Descent");
  // The sign matters: -212 gives -0.212, while 212 is out of range and gives -0.25.
  const double d = is_number(descent) ? number_value(descent) / 1000.0 : NAN;
  model.descent = (d > -1 && d < 0) ? d : -0.25;
}

void parse_cid_widths(QPDF& pdf, const std::vector<QPDFObjectHandle>& elements,
                      std::unordered_map<std::uint32_t, double>& widths) {
  // Walks the groups by position; [1 [500 600] 10 12 700] sets 1 to 0.5, 2 to 0.6 and 10 to 12 to
  // 0.7. A malformed group ends the walk, since the start of the next one can't be told, and the
  // widths already added stay.
  std::size_t i = 0;
  while (i < elements.size()) {
    QPDFObjectHandle start = resolve_reference(pdf, elements[i]);
    if (!is_number(start) || i + 1 >= elements.size()) return;
    QPDFObjectHandle next = resolve_reference(pdf, elements[i + 1]);
    if (next.isArray()) {
      std::uint32_t code = clamp_code(number_value(start));
      for (QPDFObjectHandle member : next.getArrayAsVector()) {
        QPDFObjectHandle w = resolve_reference(pdf, member);
        if (is_number(w)) widths[code] = number_value(w) / 1000.0;
        ++code;
      }
      i += 2;
    } else if (is_number(next)) {
      if (i + 2 >= elements.size()) return;
      QPDFObjectHandle w = resolve_reference(pdf, elements[i + 2]);
      if (!is_number(w)) return;
      const std::uint32_t first = clamp_code(number_value(start));
      const std::uint32_t last = clamp_code(number_value(next));
      // The order test comes first because the unsigned difference would wrap for a reversed
      // range. A skipped group is still stepped over, so the ones after it are read.
      if (first <= last && static_cast<double>(last - first) <= kMaxCidRange) {
        const double width = number_value(w) / 1000.0;
        // The counter has 64 bits so that a range ending at 4294967295 ends; a 32-bit one would
        // wrap to 0.
        for (std::uint64_t code = first; code <= last; ++code) widths[static_cast<std::uint32_t>(code)] = width;
      }
      i += 3;
    } else {
      return;
    }
  }
}

std::vector<GlyphCode> split_glyph_codes(const FontWidthModel& model, std::string_view bytes) {
  std::vector<GlyphCode> codes;
  if (model.code_bytes == 2) {
    codes.reserve((bytes.size() + 1) / 2);
    // An odd last byte becomes a code of its own, so no byte is dropped: 01 02 03 gives 258 and 3.
    for (std::size_t i = 0; i < bytes.size(); i += 2) {
      const auto hi = static_cast<unsigned char>(bytes[i]);
      if (i + 1 < bytes.size()) {
        const auto lo = static_cast<unsigned char>(bytes[i + 1]);
        codes.push_back(GlyphCode{static_cast<std::uint32_t>(hi) * 256 + lo, std::string(bytes.substr(i, 2))});
      } else {
        codes.push_back(GlyphCode{hi, std::string(bytes.substr(i, 1))});
      }
    }
    return codes;
  }
  codes.reserve(bytes.size());
  for (const char byte : bytes) codes.push_back(GlyphCode{static_cast<unsigned char>(byte), std::string(1, byte)});
  return codes;
}

std::shared_ptr<const FontWidthModel> page_font_map(ScanContext& context, const std::string& name) {
  if (auto found = context.font_cache.find(name); found != context.font_cache.end()) return found->second;
  std::shared_ptr<const FontWidthModel> model;
  try {
    if (context.document) {
      QPDF& pdf = *context.document;
      if (auto fonts = resource_sub_dictionary(context.resources, pdf, "Font")) {
        QPDFObjectHandle font = resolve_reference(pdf, fonts->getKey("/" + name));
        if (font.isDictionary()) model = std::make_shared<const FontWidthModel>(font_width_model(pdf, font));
      }
    }
  } catch (...) {
    model.reset();
  }
  // Failures are cached too, so a missing or unreadable font is looked up once per context.
  if (!model) model = std::make_shared<const FontWidthModel>(default_font_model(utf8_lossy(name)));
  context.font_cache.emplace(name, model);
  return model;
}

}  // namespace norvane::core
