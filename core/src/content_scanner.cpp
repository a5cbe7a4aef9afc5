/*
 * Walks a list of parsed page operations once, in order, keeping a small graphics and text state,
 * and records where text, images, form draws and painted paths land. Each operation is sorted into
 * a kind, which either changes the state or adds a result that carries the operation's index and
 * coordinates mapped through the matrix in force at that moment. Forms are not entered: a form
 * draw is recorded with its combined matrix, which a caller can pass back as the starting matrix
 * of another scan. The last function does this to recognise a form that does nothing but draw one
 * image XObject.
 */
#include <algorithm>
#include <cmath>
#include <limits>

#include "content_scanner.h"

namespace norvane::core {

namespace {

constexpr double kDegreesPerRadian = 57.29577951308232;
// A glyph of a font whose widths are a guess is boxed as if it were at least this wide.
constexpr double kGuessedMinimumWidth = 1.2;
constexpr double kInf = std::numeric_limits<double>::infinity();

// Operators are grouped by their effect on the scan, not by their meaning in PDF, so m and l share
// one kind because both just add a point.
enum class Kind {
  kIgnored,
  kSave,
  kRestore,
  kConcat,
  kFillColour,
  kFillColourSpace,
  kBeginText,
  kCharSpacing,
  kWordSpacing,
  kLeading,
  kRise,
  kScaling,
  kRenderMode,
  kFont,
  kMove,
  kMoveLeading,
  kTextMatrix,
  kNextLine,
  kShow,
  kShowArray,
  kNextLineShow,
  kNextLineSpacingShow,
  kDraw,
  kInlineImage,
  kMoveTo,
  kCurve,
  kRect,
  kClip,
  kPaint,
  kEndPath,
};

// Stroke colours (G, RG, K) fall under kIgnored, since the state keeps a fill colour only. ET is
// ignored too: the text matrices are reset by the next BT.
Kind kind_of(const std::string& op) {
  switch (op.size()) {
    case 1:
      switch (op[0]) {
        case 'q': return Kind::kSave;
        case 'Q': return Kind::kRestore;
        case 'g':
        case 'k': return Kind::kFillColour;
        case '\'': return Kind::kNextLineShow;
        case '"': return Kind::kNextLineSpacingShow;
        case 'm':
        case 'l': return Kind::kMoveTo;
        case 'c':
        case 'v':
        case 'y': return Kind::kCurve;
        case 'W': return Kind::kClip;
        case 'f':
        case 'F':
        case 'B':
        case 'b':
        case 'S':
        case 's': return Kind::kPaint;
        case 'n': return Kind::kEndPath;
        default: return Kind::kIgnored;
      }
    case 2:
      if (op == "cm") return Kind::kConcat;
      if (op == "rg") return Kind::kFillColour;
      if (op == "sc") return Kind::kFillColourSpace;
      if (op == "BT") return Kind::kBeginText;
      if (op == "Tc") return Kind::kCharSpacing;
      if (op == "Tw") return Kind::kWordSpacing;
      if (op == "TL") return Kind::kLeading;
      if (op == "Ts") return Kind::kRise;
      if (op == "Tz") return Kind::kScaling;
      if (op == "Tr") return Kind::kRenderMode;
      if (op == "Tf") return Kind::kFont;
      if (op == "Td") return Kind::kMove;
      if (op == "TD") return Kind::kMoveLeading;
      if (op == "Tm") return Kind::kTextMatrix;
      if (op == "T*") return Kind::kNextLine;
      if (op == "Tj") return Kind::kShow;
      if (op == "TJ") return Kind::kShowArray;
      if (op == "Do") return Kind::kDraw;
      if (op == "BI") return Kind::kInlineImage;
      if (op == "re") return Kind::kRect;
      if (op == "W*") return Kind::kClip;
      if (op == "f*" || op == "B*" || op == "b*") return Kind::kPaint;
      return Kind::kIgnored;
    case 3:
      if (op == "scn") return Kind::kFillColourSpace;
      return Kind::kIgnored;
    default: return Kind::kIgnored;
  }
}

// Points are row vectors, so e and f are the translation. With a=2, d=2, e=10 and the rest 0, the
// point (3, 4) becomes (16, 8).
Point apply(const Matrix& m, double x, double y) { return {m.a * x + m.c * y + m.e, m.b * x + m.d * y + m.f}; }

// Grows the box to hold the point; NaN coordinates are skipped.
void include(Box& box, Point p) {
  if (!std::isnan(p.x)) {
    box[0] = std::min(box[0], p.x);
    box[2] = std::max(box[2], p.x);
  }
  if (!std::isnan(p.y)) {
    box[1] = std::min(box[1], p.y);
    box[3] = std::max(box[3], p.y);
  }
}

void include(Box& box, const Box& other) {
  box[0] = std::min(box[0], other[0]);
  box[1] = std::min(box[1], other[1]);
  box[2] = std::max(box[2], other[2]);
  box[3] = std::max(box[3], other[3]);
}

// The starting value for include(): the first point replaces all four sides. Until then the box is
// inside out, with its minimum above its maximum.
constexpr Box kEmptyBox{kInf, kInf, -kInf, -kInf};

// The graphics and text state the scanner keeps; a `q` saves all of it.
struct GraphicsState {
  // The text and line matrices are kept in Scanner instead, so a q or Q between text operators
  // does not move the text position.
  Matrix ctm;
  Rgb fill{0, 0, 0};
  double char_spacing = 0, word_spacing = 0, h_scale = 1, leading = 0, size = 0, rise = 0;
  std::int64_t render_mode = 0;
  std::optional<std::string> font_name;
  std::shared_ptr<const FontWidthModel> font;  // shared with the context's cache, never copied
};

// Good for one scan: run() moves the result out, and state, saved stack and open path are not
// reset afterwards.
class Scanner {
 public:
  Scanner(ScanContext& context, const Matrix& initial) : context_(context) { state_.ctm = initial; }

  ScanResult run(const ContentOps& operations) {
    for (std::size_t i = 0; i < operations.size(); ++i) {
      try {
        // State changed before an exception stays changed. A text run is stored at the very end of
        // show(), so one that throws halfway leaves no run, though the text position may have
        // advanced.
        step(operations[i], i);
      } catch (...) {
        // An operation the library cannot read further is skipped like a malformed one.
      }
    }
    return std::move(result_);
  }

 private:
  void step(const ContentOp& op, std::uint64_t index) {
    const auto& operands = op.operands;
    switch (kind_of(op.op)) {
      case Kind::kIgnored: break;
      case Kind::kSave: saved_.push_back(state_); break;
      case Kind::kRestore:
        // A Q without a matching q is ignored and leaves the current state as it is.
        if (!saved_.empty()) {
          state_ = std::move(saved_.back());
          saved_.pop_back();
        }
        break;
      case Kind::kConcat:
        // The new matrix applies before the current one: under a CTM that doubles everything, a cm
        // translating by 10 moves later content by 20.
        if (operands.size() == 6) state_.ctm = matrix_multiply(matrix_from_operands(operands), state_.ctm);
        break;
      case Kind::kFillColour: state_.fill = colour_from_operands(operands); break;
      case Kind::kFillColourSpace:
        // The colour space itself is not tracked; the number of operands alone picks grey, RGB or
        // CMYK. A pattern name or any other count leaves the previous fill in place.
        if ((operands.size() == 1 || operands.size() == 3 || operands.size() == 4) &&
            std::all_of(operands.begin(), operands.end(), is_number)) {
          state_.fill = colour_from_operands(operands);
        }
        break;
      case Kind::kBeginText:
        // Font, size, spacing and leading belong to the graphics state and so carry over from one
        // text object to the next.
        text_matrix_ = line_matrix_ = Matrix{};
        estimate_extra_ = 0;
        break;
      case Kind::kCharSpacing:
        if (!operands.empty()) state_.char_spacing = number_value(operands[0]);
        break;
      case Kind::kWordSpacing:
        if (!operands.empty()) state_.word_spacing = number_value(operands[0]);
        break;
      case Kind::kLeading:
        if (!operands.empty()) state_.leading = number_value(operands[0]);
        break;
      case Kind::kRise:
        if (!operands.empty()) state_.rise = number_value(operands[0]);
        break;
      case Kind::kScaling:
        if (!operands.empty()) state_.h_scale = number_value(operands[0]) / 100.0;
        break;
      case Kind::kRenderMode:
        if (!operands.empty()) state_.render_mode = truncated_i64(number_value(operands[0]));
        break;
      case Kind::kFont:
        if (operands.size() == 2) {
          QPDFObjectHandle first = operands[0];
          std::string name = first.isName() ? first.getName().substr(1) : std::string();
          // The lookup has to come before the name is moved into the state on the next line. An
          // operand that is not a name is looked up as an empty string.
          state_.font = page_font_map(context_, name);
          state_.font_name = std::move(name);
          state_.size = number_value(operands[1]);
        }
        break;
      case Kind::kMove:
        if (operands.size() == 2) move_line(number_value(operands[0]), number_value(operands[1]));
        break;
      case Kind::kMoveLeading:
        if (operands.size() == 2) {
          // The leading takes the opposite sign of the move: 0 -14 TD sets it to 14, so a
          // following T* goes down another 14.
          state_.leading = -number_value(operands[1]);
          move_line(number_value(operands[0]), number_value(operands[1]));
        }
        break;
      case Kind::kTextMatrix:
        if (operands.size() == 6) {
          // Tm replaces both matrices instead of multiplying into them, so earlier moves in the
          // text object no longer count.
          text_matrix_ = line_matrix_ = matrix_from_operands(operands);
          estimate_extra_ = 0;
        }
        break;
      case Kind::kNextLine: move_line(0, -state_.leading); break;
      case Kind::kShow:
        if (!operands.empty()) show({operands.back()}, index);
        break;
      case Kind::kShowArray:
        if (!operands.empty()) {
          QPDFObjectHandle last = operands.back();
          show(last.isArray() ? last.getArrayAsVector() : std::vector<QPDFObjectHandle>{last}, index);
        }
        break;
      case Kind::kNextLineSpacingShow:
        // The two spacings stay in force for later text. With a wrong operand count they are left
        // alone, but the fallthrough still moves to the next line and shows the last operand.
        if (operands.size() == 3) {
          state_.word_spacing = number_value(operands[0]);
          state_.char_spacing = number_value(operands[1]);
        }
        [[fallthrough]];
      case Kind::kNextLineShow:
        move_line(0, -state_.leading);
        if (!operands.empty()) show({operands.back()}, index);
        break;
      case Kind::kDraw:
        if (!operands.empty()) draw_xobject(operands[0], index);
        break;
      case Kind::kInlineImage:
        result_.images.push_back(ImageDraw{{}, index, state_.ctm, unit_square_bbox(state_.ctm), std::nullopt, true});
        break;
      case Kind::kMoveTo:
        if (operands.size() == 2) add_point(number_value(operands[0]), number_value(operands[1]), index);
        break;
      case Kind::kCurve:
        open_path(index);
        // Control points are added like end points. A Bézier curve stays within the hull of its
        // control points, so the box surely holds the curve, though it may be larger.
        for (std::size_t i = 0; i + 1 < operands.size(); i += 2) {
          add_point(number_value(operands[i]), number_value(operands[i + 1]), index);
        }
        break;
      case Kind::kRect:
        if (operands.size() == 4) {
          const double x = number_value(operands[0]), y = number_value(operands[1]);
          const double w = number_value(operands[2]), h = number_value(operands[3]);
          // All four corners are needed because the CTM may rotate or skew the rectangle; two
          // opposite ones would not bound it then.
          add_point(x, y, index);
          add_point(x + w, y, index);
          add_point(x + w, y + h, index);
          add_point(x, y + h, index);
        }
        break;
      // W only marks the path. The mark is used and cleared by the painting or n operator that
      // ends the path.
      case Kind::kClip: clip_pending_ = true; break;
      case Kind::kPaint: paint(index, false); break;
      case Kind::kEndPath: paint(index, true); break;
    }
  }

  // The move starts from the beginning of the current line, not from where the last glyph ended,
  // which is why the line matrix is kept apart from the text matrix.
  void move_line(double tx, double ty) {
    line_matrix_ = matrix_multiply(Matrix{1, 0, 0, 1, tx, ty}, line_matrix_);
    text_matrix_ = line_matrix_;
    estimate_extra_ = 0;
  }

  // Moves along the text's own baseline and leaves the line matrix alone. With text turned 90
  // degrees (a=0, b=1), an advance of 5 adds 5 to f.
  void advance(double tx) {
    text_matrix_.e += tx * text_matrix_.a;
    text_matrix_.f += tx * text_matrix_.b;
  }

  // The matrix from glyph space (one unit = the font size) to the scan's initial space.
  Matrix glyph_matrix() const {
    // The rise is not multiplied by the size: at size 10 a rise of 3 lifts the glyph by 3 text
    // units, not 30. Horizontal scaling touches x only.
    const Matrix scale{state_.size * state_.h_scale, 0, 0, state_.size, 0, state_.rise};
    return matrix_multiply(matrix_multiply(scale, text_matrix_), state_.ctm);
  }

  // The default model is built on first need and then shared by later runs without a font. The
  // returned reference points at a member, so it holds only while the font is not changed.
  const std::shared_ptr<const FontWidthModel>& current_font() {
    if (state_.font) return state_.font;
    if (!no_font_) no_font_ = std::make_shared<const FontWidthModel>(default_font_model());
    return no_font_;
  }

  // Makes at most one run per operator, even for a TJ array of many strings. Numbers in the array
  // move the position; strings are split into codes that are boxed and advanced one by one.
  void show(const std::vector<QPDFObjectHandle>& elements, std::uint64_t index) {
    const std::shared_ptr<const FontWidthModel>& font_ptr = current_font();
    const FontWidthModel& font = *font_ptr;
    const GraphicsState& s = state_;

    TextRun run;
    // Taken before the elements are read, so a number at the head of a TJ array shifts the glyphs
    // but not the run's origin.
    const Matrix g0 = glyph_matrix();
    run.origin = Point{g0.e, g0.f};
    run.angle = std::atan2(g0.b, g0.a) * kDegreesPerRadian;
    run.height = std::sqrt(g0.c * g0.c + g0.d * g0.d);
    // A font with known widths is still unreliable when guessed-width text came before it on the
    // same line, because its starting position then rests on those guesses.
    run.reliable = font.widths_known && !font.vertical && estimate_extra_ == 0 && s.size != 0;
    run.bbox = kEmptyBox;

    const double y0 = std::min(font.ascent, font.descent), y1 = std::max(font.ascent, font.descent);
    std::vector<GlyphCode> codes;
    for (QPDFObjectHandle element : elements) {
      if (is_number(element)) {
        // Adjustments are thousandths of the font size and are subtracted: -250 at size 12 with no
        // horizontal scaling moves forward by 3.
        advance(-number_value(element) / 1000.0 * s.size * s.h_scale);
        continue;
      }
      if (!element.isString()) continue;
      codes = split_glyph_codes(font, element.getStringValue());
      run.glyphs.reserve(run.glyphs.size() + codes.size());
      for (GlyphCode& glyph : codes) {
        double w = font.default_width;
        if (!font.widths.empty()) {
          if (auto found = font.widths.find(glyph.code); found != font.widths.end()) w = found->second;
        }
        // Word spacing applies to the single-byte code 32 only, so a longer code that contains
        // that byte gets none. This must be worked out before the bytes are moved into the glyph
        // box.
        const bool is_space = glyph.bytes.size() == 1 && glyph.bytes[0] == ' ';
        // Turns the excess from text space back into glyph units, as the box corners go through
        // the glyph matrix. The floor of 1e-9 prevents a division by zero when horizontal scaling
        // is 0.
        const double lead = s.size != 0 ? estimate_extra_ / std::max(std::abs(s.size * s.h_scale), 1e-9) : 0.0;
        const double extent = lead + (font.widths_known ? w : std::max(w, kGuessedMinimumWidth));
        const double x0 = std::min(0.0, extent), x1 = std::max(0.0, extent);

        const Matrix g = glyph_matrix();
        Box box = kEmptyBox;
        include(box, apply(g, x0, y0));
        include(box, apply(g, x1, y0));
        include(box, apply(g, x1, y1));
        include(box, apply(g, x0, y1));
        include(run.bbox, box);
        run.glyphs.push_back(GlyphBox{std::move(glyph.bytes), box, w, glyph.code, is_space});

        if (!font.widths_known) {
          // For guessed widths of 0.5 at size 10, the first box spans 0 to 12 and adds 7 here. The
          // second starts at 5 with a lead of 0.7 and ends at 24, just where two glyphs 1.2 wide
          // would end.
          estimate_extra_ += std::max(kGuessedMinimumWidth - w, 0.0) * std::abs(s.size) * std::abs(s.h_scale);
        }
        // The position advances by the width itself, not the widened one. A space of width 0.5 at
        // size 12, with character spacing 1, word spacing 2 and scaling 0.5, advances (6 + 1 + 2)
        // * 0.5 = 4.5.
        advance((w * s.size + s.char_spacing + (is_space ? s.word_spacing : 0.0)) * s.h_scale);
      }
    }
    // An array of numbers alone gives no run, but its shifts have already been applied to the text
    // that follows.
    if (run.glyphs.empty()) return;
    run.font_name = s.font_name;
    run.font = font_ptr;
    run.op_index = index;
    run.size = s.size;
    run.char_spacing = s.char_spacing;
    run.word_spacing = s.word_spacing;
    run.h_scale = s.h_scale;
    run.fill = s.fill;
    run.render_mode = s.render_mode;
    result_.runs.push_back(std::move(run));
  }

  // Names that cannot be resolved, and subtypes other than Form and Image, leave no trace in the
  // result.
  void draw_xobject(QPDFObjectHandle operand, std::uint64_t index) {
    if (!context_.document) return;
    std::string name = operand.isName() ? operand.getName().substr(1) : std::string();
    std::optional<XObjectRef> xobject;
    try {
      xobject = xobject_by_name(context_.resources, *context_.document, name);
    } catch (...) {
      return;
    }
    if (!xobject) return;
    if (xobject->subtype == "Form") {
      // Stays the identity when /Matrix is absent, malformed or unreadable, so the form is still
      // recorded.
      Matrix form_matrix;
      try {
        QPDFObjectHandle m = xobject->stream.getDict().getKey("/Matrix");
        if (m.isArray() && m.getArrayNItems() == 6) form_matrix = matrix_from_operands(m.getArrayAsVector());
      } catch (...) {
        form_matrix = Matrix{};
      }
      result_.forms.push_back(FormDraw{std::move(name), index, xobject->id, matrix_multiply(form_matrix, state_.ctm)});
    } else if (xobject->subtype == "Image") {
      result_.images.push_back(
          ImageDraw{std::move(name), index, state_.ctm, unit_square_bbox(state_.ctm), xobject->id, false});
    }
  }

  // Keeps the index of the first operator of a path: for re at 4, re at 5 and f at 6, the path is
  // recorded as running from 4 to 6.
  void open_path(std::uint64_t index) {
    if (path_open_) return;
    path_open_ = true;
    path_first_op_ = index;
  }

  void add_point(double x, double y, std::uint64_t index) {
    open_path(index);
    // Points are mapped when they are added, so a later change of the CTM does not move them.
    path_.push_back(apply(state_.ctm, x, y));
  }

  void paint(std::uint64_t index, bool no_paint) {
    if (path_open_ && !path_.empty()) {
      Box points = kEmptyBox;
      for (const Point& p : path_) include(points, p);
      // The margin of 1 gives a purely horizontal or vertical line some area. If no coordinate on
      // an axis was a number, the sides are still infinite and reversed, and the min and max below
      // turn them into a box without bounds on that axis.
      const double xa = points[0] - 1, xb = points[2] + 1, ya = points[1] - 1, yb = points[3] + 1;
      result_.paths.push_back(PathPaint{path_first_op_, index,
                                        Box{std::min(xa, xb), std::min(ya, yb), std::max(xa, xb), std::max(ya, yb)},
                                        clip_pending_ || no_paint});
    }
    // Reset even when nothing was recorded, so a stray W cannot mark the next path as a clip.
    path_.clear();
    path_open_ = false;
    clip_pending_ = false;
  }

  ScanContext& context_;
  GraphicsState state_;
  std::vector<GraphicsState> saved_;
  Matrix text_matrix_, line_matrix_;
  // How much further than the glyphs' own widths the boxes of a font with
  // guessed widths have reached since the text position was last set, in text space.
  double estimate_extra_ = 0;
  std::shared_ptr<const FontWidthModel> no_font_;
  std::vector<Point> path_;
  bool path_open_ = false;
  std::uint64_t path_first_op_ = 0;
  bool clip_pending_ = false;
  ScanResult result_;
};

}  // namespace

ScanResult scan_content(const ContentOps& operations, ScanContext& context, const Matrix& initial) {
  return Scanner(context, initial).run(operations);
}

// Operands that are not numbers are skipped, but numbers past the fourth are still counted, so
// five give black. CMYK 0.2 0 0 0.5 becomes (0.4, 0.5, 0.5). Values are not clamped to 0..1.
Rgb colour_from_operands(const std::vector<QPDFObjectHandle>& operands) {
  double v[4] = {0, 0, 0, 0};
  std::size_t count = 0;
  for (QPDFObjectHandle operand : operands) {
    if (!is_number(operand)) continue;
    if (count < 4) v[count] = number_value(operand);
    ++count;
  }
  switch (count) {
    case 1: return {v[0], v[0], v[0]};
    case 3: return {v[0], v[1], v[2]};
    case 4: return {(1 - v[0]) * (1 - v[3]), (1 - v[1]) * (1 - v[3]), (1 - v[2]) * (1 - v[3])};
    default: return {0, 0, 0};
  }
}

// Returns the image draw, already placed by the form's matrix, with the image's object id. Any
// failure to read the form gives the same empty answer as a form that holds something else.
std::optional<std::pair<ImageDraw, QPDFObjGen>> scan_form_xobject(QPDF& pdf, const FormDraw& form,
                                                                  QPDFObjectHandle resources) {
  try {
    QPDFObjectHandle stream = pdf.getObject(form.id);
    if (!stream.isStream()) return std::nullopt;
    auto operations = stream_content_operations(pdf, form.id);
    if (!operations) return std::nullopt;
    ScanContext context{resources_of(pdf, stream.getDict(), resources), &pdf, {}};
    const ScanResult scanned = scan_content(*operations, context, form.matrix);
    const bool only_clips =
        std::all_of(scanned.paths.begin(), scanned.paths.end(), [](const PathPaint& p) { return p.clip_or_no_paint; });
    // Paths that clip or paint nothing are allowed, as is having no paths. A nested form is turned
    // down without being opened, so this never recurses, and an image drawn twice counts as two.
    if (scanned.images.size() != 1 || !scanned.runs.empty() || !scanned.forms.empty() || !only_clips) {
      return std::nullopt;
    }
    const ImageDraw& image = scanned.images.front();
    // An inline image has no object of its own, so there would be no id to return.
    if (image.is_inline || !image.id) return std::nullopt;
    return std::make_pair(image, *image.id);
  } catch (...) {
    return std::nullopt;
  }
}

}  // namespace norvane::core
