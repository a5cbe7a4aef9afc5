/*
 * Turns simple drawing requests into PDF content text and assembles that text, with fonts and
 * images, into a saved file. The content functions append operators to a string and keep no state
 * of their own, but colours, line width and character spacing persist within a page's content, so
 * the order of calls matters. sample_page_tree wraps each finished string in a page and sets the
 * trailer's Root; sample_finish_doc comes last, adding the document information and saving.
 * Numbers in the content pass through sample_num, and shown text through sample_pdf_string.
 */
#include "samples/sample_writer.h"

#include <cstdio>
#include <stdexcept>
#include <variant>

#include "base/text.h"
#include "fonts_standard.h"

namespace norvane {

namespace {

struct FontRow {
  const char* resource;
  const char* base;
};
// Indexed by the value of SampleFont, so the order must match the enum: HelveticaBold is 1 and
// finds F2.
constexpr FontRow kFonts[] = {
    {"F1", "Helvetica"}, {"F2", "Helvetica-Bold"}, {"F3", "Times-Roman"}, {"F4", "Times-Italic"}, {"F5", "Times-Bold"},
};

// Puts spaces between the numbers only, so the operator text that callers add next has to begin
// with one.
void append_nums(std::string& out, std::initializer_list<float> values) {
  bool first = true;
  for (float v : values) {
    if (!first) out += ' ';
    out += sample_num(v);
    first = false;
  }
}

// UTF-16 big-endian with a byte-order mark, for the document title.
std::string utf16be_with_bom(std::string_view utf8) {
  std::string out = "\xFE\xFF";
  // High byte first: the en dash U+2013 becomes the bytes 20 13. A character outside the basic
  // plane arrives as two surrogate units and takes four bytes.
  for (char16_t unit : to_utf16(utf8)) {
    out += static_cast<char>(unit >> 8);
    out += static_cast<char>(unit & 0xFF);
  }
  return out;
}

}  // namespace

const char* sample_font_resource(SampleFont font) { return kFonts[static_cast<int>(font)].resource; }
const char* sample_font_base(SampleFont font) { return kFonts[static_cast<int>(font)].base; }

std::string sample_num(float value) {
  // The float widened to double is exact; printf rounds that exact value correctly.
  char buf[64];
  // The three decimals guarantee a point, which stops the stripping of zeros before it reaches the
  // whole part: "100.000" becomes "100." and then "100", not "1".
  std::snprintf(buf, sizeof buf, "%.3f", static_cast<double>(value));
  std::string text(buf);
  while (!text.empty() && text.back() == '0') text.pop_back();
  if (!text.empty() && text.back() == '.') text.pop_back();
  // A tiny negative value such as -0.0001 prints as "-0.000" and is stripped to "-0".
  if (text.empty() || text == "-0") return "0";
  return text;
}

std::string sample_pdf_string(std::string_view text) {
  core::WinAnsiResult encoded = core::encode_win_ansi(text);
  if (auto* bytes = std::get_if<std::string>(&encoded)) return std::move(*bytes);
  // The fallback covers the whole text: one character that can't be encoded also costs the
  // accented letters that could be. Every byte of a multi-byte UTF-8 character is 0x80 or more, so
  // none is left half removed.
  std::string ascii;
  ascii.reserve(text.size());
  for (char c : text) {
    if (static_cast<unsigned char>(c) < 0x80) ascii += c;
  }
  return ascii;
}

pdf::Dict sample_type1_font(pdf::Document& doc) {
  pdf::Dict fonts;
  for (const FontRow& row : kFonts) {
    const pdf::Ref ref = doc.add(pdf::Dict{{"Type", pdf::name("Font")},
                                           {"Subtype", pdf::name("Type1")},
                                           {"BaseFont", pdf::name(row.base)},
                                           {"Encoding", pdf::name("WinAnsiEncoding")}});
    // The encoding named above must stay WinAnsi, because sample_pdf_string produces those byte
    // codes.
    fonts.set(row.resource, ref);
  }
  return fonts;
}

// Width, height and gray must describe the JPEG data itself; nothing here reads them from it or
// compares them.
pdf::Ref sample_jpeg_xobject(pdf::Document& doc, std::string jpeg, std::uint32_t width, std::uint32_t height,
                             bool gray) {
  return doc.add(pdf::make_stream(pdf::Dict{{"Type", pdf::name("XObject")},
                                            {"Subtype", pdf::name("Image")},
                                            {"Width", width},
                                            {"Height", height},
                                            {"ColorSpace", pdf::name(gray ? "DeviceGray" : "DeviceRGB")},
                                            {"BitsPerComponent", 8},
                                            {"Filter", pdf::name("DCTDecode")}},
                                  std::move(jpeg)));
}

void sample_compress(pdf::Stream& stream) { pdf::flate_stream(stream, true); }

pdf::Ref sample_form_xobject(pdf::Document& doc, float width, float height, std::string content,
                             std::optional<pdf::Ref> zapf_dingbats) {
  pdf::Dict dict{{"Type", pdf::name("XObject")},
                 {"Subtype", pdf::name("Form")},
                 {"BBox", pdf::Array{pdf::real(0), pdf::real(0), pdf::real(width), pdf::real(height)}}};
  // Content that selects the font /ZaDb needs this entry; without a font the form gets no
  // resources at all.
  if (zapf_dingbats) dict.set("Resources", pdf::Dict{{"Font", pdf::Dict{{"ZaDb", *zapf_dingbats}}}});
  pdf::Stream stream = pdf::make_stream(std::move(dict), std::move(content));
  sample_compress(stream);
  return doc.add(std::move(stream));
}

std::vector<pdf::Ref> sample_page_tree(pdf::Document& doc, std::vector<SamplePage> pages) {
  // Every page names the root as its parent, but the root's list of kids is complete only after
  // the loop, so its reference is reserved now and filled in at the end.
  const pdf::Ref root = doc.reserve();
  const pdf::Dict fonts = sample_type1_font(doc);
  std::vector<pdf::Ref> refs;
  refs.reserve(pages.size());
  pdf::Array kids;
  kids.reserve(pages.size());
  for (SamplePage& page : pages) {
    pdf::Stream content = pdf::make_stream(pdf::Dict{}, std::move(page.content));
    sample_compress(content);
    const pdf::Ref content_ref = doc.add(std::move(content));
    // Each page gets its own copy of the dictionary, but the copies point to the same five font
    // objects.
    pdf::Dict resources{{"Font", fonts}};
    if (!page.xobjects.empty()) {
      pdf::Dict xobjects;
      for (const auto& [name, ref] : page.xobjects) xobjects.set(name, ref);
      resources.set("XObject", std::move(xobjects));
    }
    const pdf::Ref page_ref = doc.add(pdf::Dict{{"Type", pdf::name("Page")},
                                                {"Parent", root},
                                                {"MediaBox", pdf::Array{0, 0, 612, 792}},
                                                {"Contents", content_ref},
                                                {"Resources", std::move(resources)}});
    refs.push_back(page_ref);
    kids.emplace_back(page_ref);
  }
  doc.put(root, pdf::Dict{{"Type", pdf::name("Pages")},
                          {"Kids", std::move(kids)},
                          {"Count", static_cast<std::int64_t>(refs.size())}});
  const pdf::Ref catalog = doc.add(pdf::Dict{{"Type", pdf::name("Catalog")}, {"Pages", root}});
  doc.trailer().set("Root", catalog);
  return refs;
}

Expected<PdfBytes> sample_finish_doc(pdf::Document& doc, std::optional<std::string> title) {
  pdf::Dict info{{"Producer", std::string("Norvane")}};
  // The hex string holds UTF-16, so the title keeps characters that WinAnsi lacks.
  if (title) info.set("Title", pdf::HexString{utf16be_with_bom(*title)});
  doc.trailer().set("Info", doc.add(std::move(info)));
  try {
    const std::string file = pdf::save(doc, pdf::XrefForm::Table);
    return PdfBytes(file.begin(), file.end());
  } catch (const std::length_error& e) {
    return unexpected(std::string("Couldn’t save the sample document: ") + e.what());
  }
}

// --- Content primitives -------------------------------------------------------------

std::string sample_xy(float x, float y) { return sample_num(x) + " " + sample_num(y); }

void sample_fill_rgb(std::string& content, SampleRgb colour) {
  append_nums(content, {colour[0], colour[1], colour[2]});
  content += " rg\n";
}

void sample_fill_gray(std::string& content, float gray) {
  content += sample_num(gray);
  content += " g\n";
}

// Sets the stroke colour and a line width of 1, and leaves the fill colour alone.
void sample_rule(std::string& content, float x1, float y1, float x2, float y2, float gray) {
  content += sample_num(gray);
  content += " G 1 w ";
  content += sample_xy(x1, y1);
  content += " m ";
  content += sample_xy(x2, y2);
  content += " l S\n";
}

void sample_rect_fill(std::string& content, float x, float y, float width, float height) {
  append_nums(content, {x, y, width, height});
  content += " re f\n";
}

void sample_place_image(std::string& content, float x, float y, float width, float height) {
  // An image is drawn in a unit square, so the matrix scales it to width and height and moves it
  // to x, y. The q and Q pair keeps that scaling from affecting whatever is drawn next.
  content += "q ";
  content += sample_num(width);
  content += " 0 0 ";
  content += sample_num(height);
  content += ' ';
  content += sample_xy(x, y);
  content += " cm /Im1 Do Q\n";
}

// Traces the outline counterclockwise from the bottom edge, with a line and a curve for each
// corner. The radius must be at most half of the shorter side, or the straight edges would run
// backwards.
void sample_rounded_rect(std::string& content, float x, float y, float w, float h, float r) {
  // Places the control points as a distance from the corner, the complement of the 0.5522847 in
  // sample_disc. With a radius of 4 they lie about 1.79 from the corner.
  const float k = 0.44771528f;
  const float kr = k * r;
  const float right = x + w;
  const float top = y + h;
  const std::pair<float, float> p[17] = {
      {x + r, y},        {right - r, y},    {right - kr, y},  {right, y + kr}, {right, y + r}, {right, top - r},
      {right, top - kr}, {right - kr, top}, {right - r, top}, {x + r, top},    {x + kr, top},  {x, top - kr},
      {x, top - r},      {x, y + r},        {x, y + kr},      {x + kr, y},     {x + r, y},
  };
  auto pt = [&](int i) { return sample_xy(p[i].first, p[i].second); };
  content += pt(0) + " m " + pt(1) + " l " + pt(2) + " " + pt(3) + " " + pt(4) + " c " + pt(5) + " l " + pt(6) + " " +
             pt(7) + " " + pt(8) + " c " + pt(9) + " l " + pt(10) + " " + pt(11) + " " + pt(12) + " c " + pt(13) +
             " l " + pt(14) + " " + pt(15) + " " + pt(16) + " c h f\n";
}

void sample_disc(std::string& content, float x, float y, float w, float h) {
  const float k = 0.5522847f;
  const float rx = w * 0.5f;
  const float ry = h * 0.5f;
  const float cx = x + rx;
  const float cy = y + ry;
  const float right = cx + rx;
  const float left = cx - rx;
  // A start point and three points for each of four Bézier curves, counterclockwise from the
  // right; k is the usual factor for approximating a quarter circle.
  const std::pair<float, float> q[13] = {
      {right, cy},   {right, cy + k * ry},   {cx + k * rx, cy + ry},
      {cx, cy + ry}, {cx - k * rx, cy + ry}, {left, cy + k * ry},
      {left, cy},    {left, cy - k * ry},    {cx - k * rx, cy - ry},
      {cx, cy - ry}, {cx + k * rx, cy - ry}, {right, cy - k * ry},
      {right, cy},
  };
  auto pt = [&](int i) { return sample_xy(q[i].first, q[i].second); };
  content += pt(0) + " m " + pt(1) + " " + pt(2) + " " + pt(3) + " c " + pt(4) + " " + pt(5) + " " + pt(6) + " c " +
             pt(7) + " " + pt(8) + " " + pt(9) + " c " + pt(10) + " " + pt(11) + " " + pt(12) + " c h f\n";
}

void sample_text_line(std::string& content, SampleFont font, float size, float x, float y, std::string_view text,
                      SampleRgb colour, float spacing) {
  content += "BT /";
  content += sample_font_resource(font);
  content += ' ';
  content += sample_num(size);
  content += " Tf ";
  append_nums(content, {colour[0], colour[1], colour[2]});
  content += " rg ";
  // Written even when it is 0, because spacing outlasts the text block: the 1.5 of the cover's
  // band title would otherwise spread to the lines after it.
  content += sample_num(spacing);
  content += " Tc 1 0 0 1 ";
  content += sample_xy(x, y);
  content += " Tm (";
  for (char c : sample_pdf_string(text)) {
    // Escaping comes after encoding and works on single bytes. An unescaped parenthesis or
    // backslash could end or alter the string.
    if (c == '(' || c == ')' || c == '\\') content += '\\';
    content += c;
  }
  content += ") Tj ET\n";
}

// Fills each line with as many words as fit in 468 points, breaking only at spaces. A word wider
// than that gets a line of its own and isn't split. Empty text gives no lines.
std::vector<std::string> sample_paragraph_lines(std::string_view text, float size) {
  // The same factor as in sample_paragraph; if they differed, lines would be measured at one size
  // and drawn at another.
  const float drawn = 1.095f * size;
  std::vector<std::string> lines;
  std::string current;
  std::size_t start = 0;
  for (;;) {
    const std::size_t space = text.find(' ', start);
    const std::string_view word = text.substr(start, space == std::string_view::npos ? text.npos : space - start);
    if (current.empty()) {
      current = std::string(word);
    } else {
      std::string candidate = current + " " + std::string(word);
      const float width = static_cast<float>(core::text_width("Times-Roman", sample_pdf_string(candidate)));
      if (width * drawn > 468.0f) {
        lines.push_back(std::move(current));
        current = std::string(word);
      } else {
        current = std::move(candidate);
      }
    }
    if (space == std::string_view::npos) break;
    start = space + 1;
  }
  if (!current.empty()) lines.push_back(std::move(current));
  return lines;
}

void sample_paragraph(std::string& content, std::string_view text, float bottom, float height, float size) {
  const float drawn = 1.095f * size;
  const float step = 1.2174f * size + 3.0f;
  // The first baseline, 0.917 of the size below the top of the box. For the cover's box (bottom
  // 150, height 180, size 11.5) it is about 319.45, and lines are 17 apart, so ten fit; an
  // eleventh would sit at 149.45 and is dropped without notice.
  float y = (bottom + height) + size * -0.917f;
  for (const std::string& line : sample_paragraph_lines(text, size)) {
    if (bottom > y) break;
    sample_text_line(content, SampleFont::TimesRoman, drawn, 72, y, line, {0.15f, 0.15f, 0.15f}, 0);
    y -= step;
  }
}

}  // namespace norvane
