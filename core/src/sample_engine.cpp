/*
 * Builds a two-page PDF in memory and returns its bytes. Page content is written as lists of
 * operations, which encode_content turns into text before they are wrapped in streams. The
 * document hands out a Ref for each object, and later dictionaries use those Refs, so an object
 * has to be added or reserved before it is mentioned. The page tree and the first page are
 * reserved early and filled in later because other objects point back to them.
 */
#include "sample_engine.h"

#include <stdexcept>
#include <vector>

#include "sample_jpeg.h"
#include "sample_pdf.h"

namespace norvane::core {

namespace {

using namespace pdf;

// One content-stream operation: its operands and the operator.
struct Op {
  std::vector<Object> operands;
  // Not owned: the text must outlive the Op, as the string literals used here do.
  const char* op;
};

// Content arrays stand with a space only before an element that is a number:
// [(Public) -250(line)].
void write_content_operand(std::string& out, const Object& value) {
  // Nested arrays recurse, so their numbers follow the same spacing and float rules.
  if (const auto* arr = value.as<Array>()) {
    out += '[';
    for (const Object& item : *arr) {
      // Without the space two numbers would run together: 1 and 2 would read as 12. Strings, names
      // and arrays bring their own delimiter.
      if (item.as<std::int64_t>() || item.as<Real>()) out += ' ';
      write_content_operand(out, item);
    }
    out += ']';
  } else if (const auto* r = value.as<Real>()) {
    out += shortest_float(r->value);
  } else {
    write_object(out, value);
  }
}

// One operation a line, each operand followed by one space, no line feed at the end.
std::string encode_content(const std::vector<Op>& ops) {
  // An operation without operands is just its operator, so BT stands alone on its line, while a
  // name and a size give "/F1 12 Tf".
  std::string out;
  for (std::size_t i = 0; i < ops.size(); ++i) {
    if (i) out += '\n';
    for (const Object& operand : ops[i].operands) {
      write_content_operand(out, operand);
      out += ' ';
    }
    out += ops[i].op;
  }
  return out;
}

// Copies up to the first zero byte, so codes that contain zeros need a std::string with an
// explicit length instead.
Object str(const char* text) { return Object(std::string(text)); }

// Red rises from left to right (0 to 253) and green from top to bottom (0 to 252) over a constant
// blue. The size must agree with the Width and Height given for Im1.
std::string gradient_jpeg() {
  constexpr unsigned w = 200, h = 100;
  std::vector<std::uint8_t> px(w * h * 3);
  for (unsigned y = 0; y < h; ++y) {
    for (unsigned x = 0; x < w; ++x) {
      std::uint8_t* p = &px[(y * w + x) * 3];
      p[0] = static_cast<std::uint8_t>(255 * x / 200);
      p[1] = static_cast<std::uint8_t>(255 * y / 100);
      p[2] = 128;
    }
  }
  auto jpeg = jpeg_encode(px, w, h, 3, 90);
  if (!jpeg) throw std::logic_error("jpeg");
  return std::move(*jpeg);
}

}  // namespace

// The trailing numbers are object numbers in the order of the reserve and add calls; inserting a
// call shifts all those after it.
std::string build_sample_pdf() {
  Document doc("1.7");
  const Ref tree = doc.reserve();  // 1

  const Ref helv = doc.add(Dict{{"Type", name("Font")},
                                {"Subtype", name("Type1")},
                                {"BaseFont", name("Helvetica")},
                                {"Encoding", name("WinAnsiEncoding")}});  // 2
  // Not one of the standard fonts, and it has neither Widths nor a descriptor, so the file itself
  // gives no glyph widths for it.
  const Ref mystery =
      doc.add(Dict{{"Type", name("Font")}, {"Subtype", name("Type1")}, {"BaseFont", name("MysteryFont")}});  // 3
  // W uses both of its forms: codes 36, 37 and 38 get 667, 667 and 722, then the range 3 to 3 gets
  // 278. Other codes fall back to DW.
  const Ref cid = doc.add(
      Dict{{"Type", name("Font")},
           {"Subtype", name("CIDFontType2")},
           {"BaseFont", name("ArialMT")},
           {"CIDSystemInfo", Dict{{"Registry", str("Adobe")}, {"Ordering", str("Identity")}, {"Supplement", 0}}},
           {"DW", 500},
           {"W", Array{36, Array{667, 667, 722}, 3, 3, 278}}});  // 4
  // Identity-H reads two bytes per character and uses them directly as the CID. There is no
  // ToUnicode map.
  const Ref type0 = doc.add(Dict{{"Type", name("Font")},
                                 {"Subtype", name("Type0")},
                                 {"BaseFont", name("ArialMT")},
                                 {"Encoding", name("Identity-H")},
                                 {"DescendantFonts", Array{cid}}});  // 5

  const Ref im1 = doc.add(make_stream(Dict{{"Type", name("XObject")},
                                           {"Subtype", name("Image")},
                                           {"Width", 200},
                                           {"Height", 100},
                                           {"ColorSpace", name("DeviceRGB")},
                                           {"BitsPerComponent", 8},
                                           {"Filter", name("DCTDecode")}},
                                      gradient_jpeg()));  // 6

  // 40 × 40 pixels of 3 bytes make the 4800 bytes; equal components give a flat grey.
  Stream grey = make_stream(Dict{{"Type", name("XObject")},
                                 {"Subtype", name("Image")},
                                 {"Width", 40},
                                 {"Height", 40},
                                 {"ColorSpace", name("DeviceRGB")},
                                 {"BitsPerComponent", 8}},
                            std::string(4800, static_cast<char>(200)));
  flate_stream(grey, false);
  const Ref im2 = doc.add(std::move(grey));  // 7

  // The Matrix below moves the form's origin to (72, 200) on the page, so this text starts there.
  const std::string form_content = encode_content({
      {{}, "BT"},
      {{name("F1"), 12}, "Tf"},
      {{0, 0}, "Td"},
      {{str("Form secret")}, "Tj"},
      {{}, "ET"},
  });
  const Ref fm1 = doc.add(make_stream(Dict{{"Type", name("XObject")},
                                           {"Subtype", name("Form")},
                                           {"BBox", Array{0, -5, 200, 20}},
                                           {"Matrix", Array{1, 0, 0, 1, 72, 200}},
                                           {"Resources", Dict{{"Font", Dict{{"F1", helv}}}}}},
                                      form_content));  // 8

  // Both pages share this one object, so a change to it reaches both.
  const Ref resources = doc.add(Dict{{"Font", Dict{{"F1", helv}, {"F2", type0}, {"F3", mystery}}},
                                     {"XObject", Dict{{"Im1", im1}, {"Im2", im2}, {"Fm1", fm1}}}});  // 9

  // Td is relative, so the second line sits at 700 - 50 = 650. Each cm is enclosed in q and Q to
  // keep its scaling from what follows: Im1 covers 300 to 500 by 400 to 500, Im2 covers 72 to 112
  // by 500 to 540.
  const std::string page1 = encode_content({
      {{}, "BT"},
      {{name("F1"), 14}, "Tf"},
      {{72, 700}, "Td"},
      {{str("Account number 1234-5678")}, "Tj"},
      {{0, -50}, "Td"},
      {{Array{str("Public"), -250, str("line")}}, "TJ"},
      {{}, "ET"},
      {{}, "q"},
      {{200, 0, 0, 100, 300, 400}, "cm"},
      {{name("Im1")}, "Do"},
      {{}, "Q"},
      {{}, "q"},
      {{40, 0, 0, 40, 72, 500}, "cm"},
      {{name("Im2")}, "Do"},
      {{}, "Q"},
      {{}, "q"},
      {{real(0.2f), real(0.4f), real(0.8f)}, "rg"},
      {{72, 300, 100, 50}, "re"},
      {{}, "f"},
      {{}, "Q"},
      {{name("Fm1")}, "Do"},
  });
  // The hex string holds codes 36, 37, 38 and 3; its length of 8 is explicit because the first
  // byte is zero. At size 20 their widths add up to 2334 / 1000 × 20 = 46.68 units.
  const std::string page2 = encode_content({
      {{}, "BT"},
      {{name("F2"), 20}, "Tf"},
      {{72, 700}, "Td"},
      {{HexString{std::string("\x00\x24\x00\x25\x00\x26\x00\x03", 8)}}, "Tj"},
      {{name("F3"), 12}, "Tf"},
      {{0, -100}, "Td"},
      {{str("Unknown widths here")}, "Tj"},
      {{}, "ET"},
  });
  const Ref content1 = doc.add(make_stream(Dict{}, page1));  // 10
  const Ref content2 = doc.add(make_stream(Dict{}, page2));  // 11

  // Reserved because the widget's P names the page while the page's Annots names the widget.
  const Ref p1 = doc.reserve();  // 12
  // Field and widget in one dictionary, listed both in the page's Annots and in the form's Fields.
  // It has no appearance stream, and the Helv in its DA is found through the form's DR.
  const Ref field = doc.add(Dict{{"Type", name("Annot")},
                                 {"Subtype", name("Widget")},
                                 {"FT", name("Tx")},
                                 {"T", str("name")},
                                 {"V", str(kEngineSampleFieldValue)},
                                 {"Rect", Array{72, 100, 272, 124}},
                                 {"P", p1},
                                 {"DA", str("/Helv 12 Tf 0 g")},
                                 {"F", 4}});  // 13
  // Surrounds the first text line, whose baseline is at 700.
  const Ref highlight = doc.add(Dict{{"Type", name("Annot")},
                                     {"Subtype", name("Highlight")},
                                     {"Rect", Array{70, 695, 250, 716}},
                                     {"C", Array{1, 1, 0}},
                                     {"QuadPoints", Array{70, 716, 250, 716, 70, 695, 250, 695}}});  // 14
  doc.put(p1, Dict{{"Type", name("Page")},
                   {"Parent", tree},
                   {"MediaBox", Array{0, 0, 612, 792}},
                   {"Contents", content1},
                   {"Resources", resources},
                   {"Annots", Array{field, highlight}}});
  const Ref p2 = doc.add(Dict{{"Type", name("Page")},
                              {"Parent", tree},
                              {"MediaBox", Array{0, 0, 612, 792}},
                              {"Contents", content2},
                              {"Resources", resources}});  // 15
  // Count must equal the number of pages in Kids.
  doc.put(tree, Dict{{"Type", name("Pages")}, {"Kids", Array{p1, p2}}, {"Count", 2}});

  const Ref acroform = doc.add(Dict{
      {"Fields", Array{field}}, {"DA", str("/Helv 12 Tf 0 g")}, {"DR", Dict{{"Font", Dict{{"Helv", helv}}}}}});  // 16
  const Ref catalog = doc.add(Dict{{"Type", name("Catalog")}, {"Pages", tree}, {"AcroForm", acroform}});         // 17
  doc.trailer().set("Root", catalog);
  return save(doc, XrefForm::Stream);
}

}  // namespace norvane::core
