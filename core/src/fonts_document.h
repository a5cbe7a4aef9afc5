// Widths of a document's own fonts: the advance of every glyph code and a rough
// vertical extent, read from the font dictionaries a document holds (Widths,
// a descendant CIDFont's W and DW, the font descriptor) or, for a simple font
// without Widths, from the standard-font metrics its BaseFont names. Widths are
// per unit of font size: a glyph of 500 thousandths is 0.5.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

namespace norvane::core {

struct FontWidthModel {
  std::string base_font;  // the BaseFont name; for a missing font resource, the resource name
  std::string subtype;
  std::unordered_map<std::uint32_t, double> widths;
  std::uint32_t code_bytes = 1;  // 2 for Type0 fonts
  double default_width = 1.0;    // of codes `widths` does not hold
  double ascent = 1.0;
  double descent = -0.3;
  bool widths_known = false;  // false: the widths are a guess, and text is boxed generously
  bool vertical = false;      // a Type0 font written top to bottom (Identity-V)
  bool embedded = false;      // the descriptor carries a font file
  bool subset = false;        // the name starts with a subset tag such as "ABCDEF+"
};

// One glyph code of a shown string and the bytes it was made of.
struct GlyphCode {
  std::uint32_t code = 0;
  std::string bytes;
};

// The model of a font that is missing (or of text shown before any font was set).
FontWidthModel default_font_model(std::string base_font = {});

// The model of a font dictionary. Never fails.
FontWidthModel font_width_model(QPDF& pdf, QPDFObjectHandle font);

// Reads the dictionary's FontDescriptor into `embedded`, `ascent` and `descent`;
// changes nothing when there is no descriptor dictionary.
void font_descriptor_info(QPDF& pdf, QPDFObjectHandle dictionary, FontWidthModel& model);

// Adds the widths a CIDFont's W array gives (groups "c [w1 w2 ...]" and "c_first c_last w").
void parse_cid_widths(QPDF& pdf, const std::vector<QPDFObjectHandle>& elements,
                      std::unordered_map<std::uint32_t, double>& widths);

// Splits the bytes of a shown string into the font's glyph codes.
std::vector<GlyphCode> split_glyph_codes(const FontWidthModel& model, std::string_view bytes);

// What a content scan reads resources through: the resources of the content
// being scanned, the document, and the models of the fonts met so far, by
// resource name. One context serves one content stream.
struct ScanContext {
  QPDFObjectHandle resources;
  QPDF* document = nullptr;
  std::unordered_map<std::string, std::shared_ptr<const FontWidthModel>> font_cache;
};

// The model of the font resource of that name (the bytes of the name, without
// the slash), built once per context and shared.
std::shared_ptr<const FontWidthModel> page_font_map(ScanContext& context, const std::string& name);

}  // namespace norvane::core
