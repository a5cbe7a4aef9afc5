// The content-stream scanner: walks one content stream, already parsed into
// operations, and reports where it draws: every text-showing operation with a
// box per glyph, every image and form XObject drawn with Do, every inline image
// and every painted path. Each record carries the 0-based index of the
// operation that made it, so a content edit can find, drop or rewrite exactly
// that operation. The scanner never descends into forms: a Do of a form gives a
// FormDraw, and the caller scans the form's content when it needs to.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjGen.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include "content.h"
#include "fonts_document.h"
#include "ops.h"

namespace norvane::core {

// The callers that scan the content of the forms a content draws go at most this
// many forms deep below a page.
inline constexpr int kMaxFormDepth = 8;

struct Point {
  double x = 0, y = 0;
  bool operator==(const Point&) const = default;
};

struct GlyphBox {
  std::string bytes;  // the bytes of the string that make up this glyph's code
  Box bbox{};
  double width = 0;  // the advance used, per unit of font size
  std::uint32_t code = 0;
  bool is_space = false;  // the glyph is the single byte 0x20
};

// One text-showing operation that produced at least one glyph.
struct TextRun {
  std::vector<GlyphBox> glyphs;
  std::optional<std::string> font_name;  // the font resource name; none before any Tf
  std::shared_ptr<const FontWidthModel> font;
  std::uint64_t op_index = 0;
  double size = 0;
  double char_spacing = 0;
  double word_spacing = 0;
  double h_scale = 1;  // Tz 100 gives 1
  Rgb fill{0, 0, 0};
  std::int64_t render_mode = 0;
  Box bbox{};             // the union of the glyph boxes, in the space of the scan's initial matrix
  Point origin;           // where the run starts
  double angle = 0;       // of the baseline, degrees in -180..180
  double height = 0;      // the font size as drawn
  bool reliable = false;  // the boxes rest on known widths of a horizontal font
};

struct ImageDraw {
  std::string name;  // empty for an inline image
  std::uint64_t op_index = 0;
  Matrix ctm;
  Box bbox{};
  std::optional<QPDFObjGen> id;  // none for an inline image
  bool is_inline = false;
};

struct FormDraw {
  std::string name;
  std::uint64_t op_index = 0;
  QPDFObjGen id;
  Matrix matrix;  // the form's Matrix × CTM: form space to the scanned content's space
};

struct PathPaint {
  std::uint64_t first_op_index = 0;  // the operation that began the path
  std::uint64_t op_index = 0;        // the painting operation
  Box bbox{};                        // the box of the path's points, grown by 1 on every side
  bool clip_or_no_paint = false;     // a W or W* was pending, or the path was ended with n
};

struct ScanResult {
  std::vector<TextRun> runs;
  std::vector<ImageDraw> images;
  std::vector<FormDraw> forms;
  std::vector<PathPaint> paths;
};

// Scans the operations from the initial matrix. Never fails: an operator with
// the wrong operands is skipped.
ScanResult scan_content(const ContentOps& operations, ScanContext& context, const Matrix& initial);

// The fill colour of g, rg, k, sc and scn operands: 1 number is grey, 3 are RGB,
// 4 are CMYK; any other count of numbers gives black. Not clamped.
Rgb colour_from_operands(const std::vector<QPDFObjectHandle>& operands);

// The one image a form XObject wraps, with its placement in the space of the
// content that draws the form, or none when the form draws anything else.
std::optional<std::pair<ImageDraw, QPDFObjGen>> scan_form_xobject(QPDF& pdf, const FormDraw& form,
                                                                  QPDFObjectHandle resources);

}  // namespace norvane::core
