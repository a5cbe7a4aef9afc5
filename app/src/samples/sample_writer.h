// The writer shared by the sample documents: number text for content streams, the
// byte form of text, font, image and form objects, the page tree with its Catalog,
// the final save, and the drawing primitives that append lines to a page's content.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/expected.h"
#include "sample_pdf.h"

namespace norvane {

namespace pdf = core::pdf;

// The bytes of a finished PDF file.
using PdfBytes = std::vector<std::uint8_t>;

// The five standard fonts of every sample page, by position: F1 Helvetica,
// F2 Helvetica-Bold, F3 Times-Roman, F4 Times-Italic, F5 Times-Bold.
enum class SampleFont { Helvetica, HelveticaBold, TimesRoman, TimesItalic, TimesBold };

// The resource name ("F1" to "F5") and the base font of a sample font.
const char* sample_font_resource(SampleFont font);
const char* sample_font_base(SampleFont font);

// One page under construction: its content text and the images it draws.
struct SamplePage {
  std::string content;
  std::vector<std::pair<std::string, pdf::Ref>> xobjects;
};

using SampleRgb = std::array<float, 3>;

// --- Objects ----------------------------------------------------------------------

// A number for a content stream: three decimals, correctly rounded (ties to even),
// then trailing zeros and a trailing point dropped; never "-0".
std::string sample_num(float value);

// The WinAnsi bytes of the text; when any character has no WinAnsi code, the text's
// ASCII characters alone.
std::string sample_pdf_string(std::string_view text);

// Adds the five font objects (F1 first) and returns the font resource dictionary.
pdf::Dict sample_type1_font(pdf::Document& doc);

// Adds an image XObject holding finished JPEG data, never recompressed.
pdf::Ref sample_jpeg_xobject(pdf::Document& doc, std::string jpeg, std::uint32_t width, std::uint32_t height,
                             bool gray);

// Adds a Form XObject of width × height; with a font, it lists it as ZaDb.
pdf::Ref sample_form_xobject(pdf::Document& doc, float width, float height, std::string content,
                             std::optional<pdf::Ref> zapf_dingbats);

// Compresses a content stream when that saves more than 19 bytes.
void sample_compress(pdf::Stream& stream);

// Builds the pages (US Letter), the page tree and the Catalog; page references in order.
std::vector<pdf::Ref> sample_page_tree(pdf::Document& doc, std::vector<SamplePage> pages);

// Adds the information dictionary (producer, and the title when given) and saves.
Expected<PdfBytes> sample_finish_doc(pdf::Document& doc, std::optional<std::string> title);

// --- Content primitives: each appends one line and a line feed --------------------

std::string sample_xy(float x, float y);
void sample_fill_rgb(std::string& content, SampleRgb colour);
void sample_fill_gray(std::string& content, float gray);
void sample_rule(std::string& content, float x1, float y1, float x2, float y2, float gray);
void sample_rect_fill(std::string& content, float x, float y, float width, float height);
// Draws the XObject Im1 into the box.
void sample_place_image(std::string& content, float x, float y, float width, float height);
void sample_rounded_rect(std::string& content, float x, float y, float width, float height, float radius);
// The ellipse inscribed in the box.
void sample_disc(std::string& content, float x, float y, float width, float height);
void sample_text_line(std::string& content, SampleFont font, float size, float x, float y, std::string_view text,
                      SampleRgb colour, float spacing);
// Left-aligned Times-Roman body text from the top of the box, cut off at `bottom`.
void sample_paragraph(std::string& content, std::string_view text, float bottom, float height, float size);

// The lines a paragraph breaks into (before cutting at the bottom of its box).
std::vector<std::string> sample_paragraph_lines(std::string_view text, float size);

}  // namespace norvane
