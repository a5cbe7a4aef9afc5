/*
 * Runs one scripted editing session on a sample PDF and reports each result as a named check. Ten
 * markups go onto page 2, the document is saved, and the same saved bytes are read by QPDF, then
 * reloaded and rendered by the PDF worker, so that pixel counts can look for drawn colours. The
 * later steps edit the open document instead, each starting from what the one before left.
 * Positions in the batch double as markup indices, so changing its order breaks the numbers used
 * further down. Each way out restores the author setting and closes the document if it was opened.
 */
#include "modes/annotate/annotate_selftest.h"

#include "modes/annotate/annotate_pixels.h"

#include <cmath>
#include <functional>
#include <optional>

#include <fmt/format.h>
#include <qpdf/QPDF.hh>

#include "app/settings_file.h"
#include "base/prefs_extra.h"
#include "documents/save.h"
#include "modes/annotate/appearance.h"
#include "modes/annotate/builders.h"
#include "modes/annotate/changes.h"
#include "modes/annotate/markup_geometry.h"
#include "modes/annotate/markup_read.h"
#include "modes/annotate/markup_text.h"
#include "modes/annotate/markup_write.h"
#include "pdf/doc_calls.h"
#include "sample_engine.h"
#include "selftest/selftest.h"
#include "view/view_select.h"

namespace norvane {

namespace {

const char* const kTestAuthor = "Mara Velde";
// The line break has to survive saving and reading back, since the text is compared whole.
const char* const kTextBoxText = "Hello there\nSecond line";
const char* const kNoteText = "A note";
const char* const kWinAnsiText = "Café – “ok” ✓";
// WinAnsi has one byte each for é (E9), the en dash (96) and the curly quotes (93, 94), but none
// for the check mark, which is expected as a question mark (3F). Letters are escaped too, because
// a \x escape swallows any hex digits that follow it.
const std::string kWinAnsiExpected = "\x43\x61\x66\xE9\x20\x96\x20\x93\x6F\x6B\x94\x20\x3F";

using Rect4 = std::array<float, 4>;
using PixelTest = std::function<bool(std::uint8_t, std::uint8_t, std::uint8_t)>;

// Page y runs upwards and image rows run downwards, so top and bottom swap: in an image 800 pixels
// high, a rectangle from y 300 to 380 covers rows 420 to 500. Both ends are counted, and fractions
// are cut off.
float share(const PagePixels& img, const Rect4& r, const PixelTest& test) {
  // Guards the subtractions below as well: width - 1 on an unsigned zero would wrap to a huge
  // number.
  if (img.width == 0 || img.height == 0) return 0;
  // Negative coordinates become 0 first, because converting a negative double to an unsigned
  // integer is undefined.
  const auto whole = [](double v) { return v < 0 ? std::uint64_t{0} : static_cast<std::uint64_t>(v); };
  const double h = static_cast<double>(img.height);
  const std::uint64_t c0 = whole(r[0]), c1 = std::min(whole(r[2]), img.width - 1);
  const std::uint64_t r0 = whole(h - r[3]), r1 = std::min(whole(h - r[1]), img.height - 1);
  // A rectangle lying wholly outside the image ends up with its first column or row past its last
  // one, and counts as 0.
  if (c1 < c0 || r1 < r0 || c0 >= img.width || r0 >= img.height) return 0;
  std::uint64_t hits = 0, total = 0;
  for (std::uint64_t y = r0; y <= r1; ++y) {
    for (std::uint64_t x = c0; x <= c1; ++x) {
      // Four bytes per pixel, rows packed without padding; the fourth byte is not looked at.
      const std::size_t i = static_cast<std::size_t>((y * img.width + x) * 4);
      hits += test(img.rgba[i], img.rgba[i + 1], img.rgba[i + 2]) ? 1 : 0;
      ++total;
    }
  }
  return total == 0 ? 0.0f : static_cast<float>(hits) / static_cast<float>(total);
}

// The sums are made in int, so adding 50 cannot wrap at 255. The palette green 0.3, 0.8, 0.35 is
// about 77, 204, 89 and passes with room for blending at the edges.
bool green(std::uint8_t r, std::uint8_t g, std::uint8_t b) { return g >= 151 && r + 50 < g && b + 50 < g; }
bool blue(std::uint8_t r, std::uint8_t, std::uint8_t b) { return b >= 151 && r + 80 < b; }
// Each channel has to be under the limit, so a strong colour with one bright channel does not
// count as dark.
bool dark_below(std::uint8_t r, std::uint8_t g, std::uint8_t b, int limit) {
  return r < limit && g < limit && b < limit;
}

// A number with at least one decimal.
std::string one_decimal(float v) {
  // Whole values come back without a point, so 72 becomes "72.0" while 72.5 stays as it is.
  std::string t = markup_real_text(v);
  if (t.find_first_of(".e") == std::string::npos) t += ".0";
  return t;
}
std::string rect_text(const Rect4& r) {
  return fmt::format("[{}, {}, {}, {}]", one_decimal(r[0]), one_decimal(r[1]), one_decimal(r[2]), one_decimal(r[3]));
}

std::string percent(float s, int decimals) { return fmt::format("{:.{}f} %", s * 100, decimals); }

std::string colour_text(const std::optional<Rgb>& c) {
  if (!c) return "None";
  return fmt::format("Some([{}, {}, {}])", markup_real_text((*c)[0]), markup_real_text((*c)[1]),
                     markup_real_text((*c)[2]));
}

// Compares exactly, with no tolerance: a component that came back from the file even one rounding
// step off fails. Positions and widths go through near instead.
bool colour_is(const std::optional<Rgb>& c, float r, float g, float b) {
  return c && (*c)[0] == r && (*c)[1] == g && (*c)[2] == b;
}
bool near(float a, float b, float d) { return std::fabs(a - b) < d; }

std::string quoted_list(const std::vector<std::string>& items) {
  std::string out = "[";
  for (std::size_t i = 0; i < items.size(); ++i) out += (i ? ", " : "") + debug_quoted(items[i]);
  return out + "]";
}

// Names the newest undo step, the one at the back of the list.
std::string label_of(const DocFile& file) {
  return file.undo.empty() ? std::string("None") : "Some(" + debug_quoted(file.undo.back().label) + ")";
}

std::optional<Markup> markup_at(AppShared& app, Doc& doc, std::uint64_t page, std::uint64_t index) {
  return markup_get(app, doc, page, index);
}

// A page beyond the cached list counts as having no markups. The local reference keeps the list
// alive while it is read.
std::size_t page_count_of(AppShared& app, Doc& doc, std::uint64_t page) {
  const MarkupCacheRef cache = doc_markups(app, doc);
  return page < cache->size() ? (*cache)[page].size() : 0;
}

// Every annotation of page 2 printable, dated, with a form appearance that has a
// bounding box; none when an entry is missing or of another type.
std::optional<bool> annotation_verdict(QPDF& pdf) {
  // Two kinds of failure are kept apart: a missing or mistyped entry ends the walk with none,
  // while a wrong value turns the verdict false and the walk goes on.
  try {
    // Pages are counted from 0 here, so 1 is page 2.
    Expected<QPDFObjGen> id = page_object_id(pdf, 1);
    if (!id) return std::nullopt;
    QPDFObjectHandle annots = pdf.getObject(*id).getKey("/Annots");
    if (!annots.isArray() || annots.isIndirect()) return std::nullopt;
    bool good = true;
    for (QPDFObjectHandle ref : annots.aitems()) {
      if (!ref.isIndirect() || !ref.isDictionary()) return std::nullopt;
      QPDFObjectHandle f = ref.getKey("/F"), m = ref.getKey("/M"), ap = ref.getKey("/AP");
      if (!f.isInteger() || !m.isString() || !ap.isDictionary()) return std::nullopt;
      QPDFObjectHandle n = ap.getKey("/N");
      if (!n.isIndirect() || !n.isStream()) return std::nullopt;
      QPDFObjectHandle bbox = n.getDict().getKey("/BBox");
      if (!bbox.isArray()) return std::nullopt;
      const std::string date = m.getStringValue();
      // The value 4 in /F is the Print flag, so flags of 4 or 6 pass and 2 does not. The stream is
      // decoded to prove it holds something.
      const bool ok = (f.getIntValue() & 4) != 0 && date.size() >= 4 && date.starts_with("D:20") &&
                      bbox.getArrayNItems() == 4 && n.getStreamData(qpdf_dl_generalized)->getSize() != 0;
      good = good && ok;
    }
    return good;
  } catch (const std::exception&) {
    // QPDF reports damage such as a stream it cannot decode by throwing, which counts here as a
    // missing entry.
    return std::nullopt;
  }
}

}  // namespace

// The limits fit both a solid and a blended yellow. The palette yellow 1, 0.83, 0 multiplied over
// white at opacity 0.55 gives about 255, 231, 115: red is over 200, green over 170, and 115 + 60
// is still below 255.
float count_highlight_pixels(const PagePixels& image, const std::array<float, 4>& rect) {
  return share(image, rect,
               [](std::uint8_t r, std::uint8_t g, std::uint8_t b) { return r > 200 && g > 170 && b + 60 < r; });
}

// The palette red 0.9, 0.2, 0.18 is about 230, 51, 46, so green and blue both lie more than 90
// below red.
float count_red_pixels(const PagePixels& image, const std::array<float, 4>& rect) {
  return share(image, rect,
               [](std::uint8_t r, std::uint8_t g, std::uint8_t b) { return r > 170 && g + 90 < r && b + 90 < r; });
}

std::vector<std::string> markup_subtype_names(const std::vector<Markup>& markups) {
  std::vector<std::string> names;
  for (const Markup& m : markups) names.push_back(m.subtype);
  return names;
}

void annotate_self_test(SelfTestContext& ctx) {
  selftest_start_group(ctx, "Annotate");
  AppShared& app = ctx.app;
  PdfWorker& worker = *app.worker;
  auto check = [&](std::string_view name, bool ok, std::string detail) {
    selftest_check(ctx, name, ok, std::move(detail));
  };

  // 2, 3. The test author, and the fixture.
  const std::optional<nlohmann::json> old_author =
      app.prefs.extra.count("author") ? std::optional(app.prefs.extra["author"]) : std::nullopt;
  // The old value is taken before this line overwrites it, and the new one has to be in place
  // before any markup is made, since the saved markups are checked for this name.
  set_extra_text(app.prefs, "author", kTestAuthor);
  Doc doc;
  bool is_open = false;
  // Has to run before each return once the author is replaced. It captures by reference, so it
  // sees the document and flag as they are when it is called; with the fixture not opened it
  // restores the setting and closes nothing. A user who had no author gets the entry removed, not
  // left empty.
  auto finish = [&] {
    if (old_author)
      app.prefs.extra["author"] = *old_author;
    else
      app.prefs.extra.erase("author");
    save_prefs(app.prefs);
    if (is_open) worker_close(worker, doc.file.id);
  };
  const std::string sample = core::build_sample_pdf();
  auto opened =
      selftest_open_fixture(ctx, std::vector<std::uint8_t>(sample.begin(), sample.end()), "engine-sample.pdf");
  if (!opened) {
    check("annotate: open sample", false, "couldn't open");
    finish();
    return;
  }
  // Takes just the file out of the result; the status beside it is still needed for saving.
  doc.file = std::move(opened->file);
  is_open = true;

  // 4. The first line of page 2.
  const std::size_t undo_at_open = doc.file.undo.size();
  PageCharsRef chars = worker_page_chars(worker, doc.file, 1);
  // The whole character range is selected, which gives one rectangle per line of text. A page
  // whose characters could not be read gives an empty list and ends the test at the next check.
  const std::vector<LineRect> lines = chars ? selection_rects(*chars, 0, chars->size()) : std::vector<LineRect>{};
  check("annotate: page 2 has text to mark", !lines.empty(), chars ? page_chars_text(*chars) : std::string());
  if (lines.empty()) {
    finish();
    return;
  }
  // The text markups and the pixel areas looked at later are all placed from this one line.
  const LineRect L = lines.front();

  // 5, 6. One markup of every kind, added as one step.
  std::vector<Markup> batch;
  // The expected values of indices 0, 1, 4 and 5 are written out again in the colour checks below,
  // so a palette change has to be made in both places.
  const Rgb yellow = MarkupPalette::colour(0), green_c = MarkupPalette::colour(1), blue_c = MarkupPalette::colour(2),
            red = MarkupPalette::colour(4), black = MarkupPalette::colour(5);
  // The order here and in the list of makers fixes the indices used later: 0 highlight, 1
  // underline, 2 strike, 3 ink, 4 rectangle, 5 oval, 6 line, 7 arrow, 8 text box, 9 note. The
  // underline sits 100 points below the text, so its pixels are looked for away from the
  // highlight.
  for (const auto& [tool, rect, colour] :
       {std::tuple{MarkupTool::Highlight, PageRect{L.x0, L.y0, L.x1, L.y1}, yellow},
        std::tuple{MarkupTool::Underline, PageRect{L.x0, L.y0 - 100, L.x1, L.y1 - 100}, green_c},
        std::tuple{MarkupTool::Strike, PageRect{L.x0, 640, L.x1, 660}, red}}) {
    const PageRect one[1] = {rect};
    for (Markup& m : make_text_markups(tool, one, colour)) batch.push_back(std::move(m));
  }
  std::vector<MarkupPoint> stroke;
  // A shallow wave of 41 points, from x 100 to 300 and within 4 points of y 420. The pixel check
  // for the pen looks at a stretch inside it.
  for (int i = 0; i <= 40; ++i)
    stroke.push_back({100.0f + 5.0f * static_cast<float>(i), 420.0f + 4.0f * std::sin(0.3f * static_cast<float>(i))});
  const std::optional<Markup> made[] = {make_ink_markup(stroke, blue_c, 3),
                                        make_shape_markup(ShapeKind::Rect, {350, 300}, {450, 380}, red, 3),
                                        make_shape_markup(ShapeKind::Oval, {470, 300}, {560, 380}, green_c, 3),
                                        make_shape_markup(ShapeKind::Line, {100, 300}, {250, 300}, black, 1),
                                        make_shape_markup(ShapeKind::Arrow, {100, 200}, {250, 250}, red, 3),
                                        make_free_text_markup(kTextBoxText, {350, 220}, 14, black),
                                        make_note_markup({520, 700}, yellow, kNoteText)};
  for (const auto& m : made) {
    // A maker that returns none leaves the batch short and shifts the later indices; the check for
    // a size of 10 shows this.
    if (m) batch.push_back(*m);
  }
  const auto added = markups_add_now(app, doc, 1, batch, "Markup");
  std::string added_text;
  if (added) {
    std::vector<std::string> nums;
    for (std::uint64_t i : *added) nums.push_back(std::to_string(i));
    added_text = "Ok([" + fmt::format("{}", fmt::join(nums, ", ")) + "])";
  } else {
    added_text = "Err(" + debug_quoted(added.error()) + ")";
  }
  check("annotate: add every kind", added && added->size() == 10 && batch.size() == 10, added_text);
  // The history must be empty at opening, so the step found at its end can only come from the
  // adding above.
  check("annotate: adding is undoable",
        undo_at_open == 0 && !doc.file.undo.empty() && doc.file.undo.back().label == "Markup", label_of(doc.file));

  // 7, 8. Saved and read back by QPDF.
  const std::filesystem::path path = ctx.folder / "annotate.pdf";
  const bool saved = save_doc_to(app, doc.file, opened->status, path);
  const std::vector<std::uint8_t> bytes = selftest_read_file(path);
  check("annotate: saves", saved && !bytes.empty(), path.string());
  QPDF pdf;
  std::optional<std::string> load_error;
  try {
    pdf.setSuppressWarnings(true);
    // QPDF reads from this memory without copying it, so the bytes must outlive the QPDF object;
    // they do, being declared before it. An empty or broken file throws and ends the test here.
    pdf.processMemoryFile("annotate.pdf", reinterpret_cast<const char*>(bytes.data()), bytes.size());
  } catch (const std::exception& e) {
    load_error = e.what();
  }
  check("annotate: QPDF reads the saved file", !load_error,
        load_error ? "Some(" + debug_quoted(*load_error) + ")" : std::string("None"));
  if (load_error) {
    finish();
    return;
  }

  // 9. What the saved file holds.
  const PageMarkups read = read_markups(pdf);
  // A file with fewer than two pages gives an empty list, so the checks below fail instead of
  // reading past the end.
  const std::vector<Markup> R = read.size() >= 2 ? read[1] : std::vector<Markup>{};
  // Gives a null pointer for an index that is not there, which is why the checks test the pointer
  // before reading through it.
  auto at = [&](std::size_t k) -> const Markup* { return k < R.size() ? &R[k] : nullptr; };
  const std::vector<std::string> names = markup_subtype_names(R);
  check("annotate: subtypes",
        names == std::vector<std::string>{"Highlight", "Underline", "StrikeOut", "Ink", "Square", "Circle", "Line",
                                          "Line", "FreeText", "Text"},
        quoted_list(names));
  // This test holds for an empty list as well, so missing markups show up in the subtype check
  // above.
  check("annotate: every annotation has an appearance",
        std::all_of(R.begin(), R.end(), [](const Markup& m) { return m.has_appearance; }), "");
  std::vector<std::string> authors;
  for (const Markup& m : R) authors.push_back(m.author);
  check("annotate: author set",
        std::all_of(R.begin(), R.end(), [](const Markup& m) { return m.author == kTestAuthor; }), quoted_list(authors));
  {
    const Markup* h = at(0);
    std::string quads = "[";
    if (h) {
      for (std::size_t i = 0; i < h->quad_points.size(); ++i) {
        std::vector<std::string> n;
        for (float v : h->quad_points[i]) n.push_back(markup_real_text(v));
        quads += (i ? ", [" : "[") + fmt::format("{}", fmt::join(n, ", ")) + "]";
      }
    }
    quads += "]";
    // A quad starts with its upper left corner and ends with its lower right one, so items 0 and 1
    // are compared with the line's left and top, and item 7 with its bottom.
    const bool ok = h && h->quad_points.size() == 1 && near(h->quad_points[0][0], L.x0, 0.01f) &&
                    near(h->quad_points[0][1], L.y1, 0.01f) && near(h->quad_points[0][7], L.y0, 0.01f);
    check("annotate: highlight quad points", ok, fmt::format("{} vs {}", quads, rect_text({L.x0, L.y0, L.x1, L.y1})));
    check("annotate: highlight colour and opacity",
          h && colour_is(h->colour, 1, 0.83f, 0) && near(h->opacity, 0.55f, 0.01f),
          h ? colour_text(h->colour) + " " + markup_real_text(h->opacity) : std::string("None 0"));
  }
  check("annotate: colours (/C, FreeText /DA)",
        at(1) && colour_is(at(1)->colour, 0.3f, 0.8f, 0.35f) && at(4) && colour_is(at(4)->colour, 0.9f, 0.2f, 0.18f) &&
            at(8) && colour_is(at(8)->colour, 0.1f, 0.1f, 0.12f),
        "");
  // The stroke went in with 41 points; asking for more than 20 still passes if some were thinned
  // out on the way.
  check("annotate: ink list kept",
        at(3) && at(3)->ink_list.size() == 1 && at(3)->ink_list[0].size() > 20 && near(at(3)->width, 3, 0.01f), "");
  // Line and arrow share the subtype "Line" and differ in the arrow flag, so both are looked at.
  check("annotate: arrow is a line with an arrow end", at(7) && at(7)->line && at(7)->arrow && at(6) && !at(6)->arrow,
        "");
  check("annotate: text box and note text",
        at(8) && at(8)->contents == kTextBoxText && near(at(8)->text_size, 14, 0.01f) && at(9) &&
            at(9)->contents == kNoteText,
        "");

  // 10. The annotation dictionaries.
  const std::optional<bool> verdict = annotation_verdict(pdf);
  check("annotate: print flag, /M date, /AP form with /BBox", verdict.value_or(false),
        verdict ? "Some(false)" : "None");

  // 11. PDFium reads them again.
  const auto reread = worker_annotate_test_reload(worker, bytes, 1);
  {
    const bool ok = reread && reread->size() == 10 && (*reread)[0] == "Highlight" && (*reread)[3] == "Ink" &&
                    (*reread)[8] == "FreeText" && (*reread)[9] == "Text";
    check("annotate: PDFium re-reads the annotations", ok,
          reread ? "Ok(" + quoted_list(*reread) + ")" : "Err(" + debug_quoted(reread.error()) + ")");
  }

  // 12, 13. The rendered page.
  const auto image = worker_annotate_test_render(worker, bytes, 1);
  if (!image) {
    check("annotate: render the saved page", false, image.error());
  } else {
    const PagePixels& img = *image;
    const Rect4 line{L.x0, L.y0, L.x1, L.y1};
    const float yellow_share = count_highlight_pixels(img, line);
    check("annotate: highlight drawn (yellow over the line)", yellow_share > 0.3f, percent(yellow_share, 0));
    // Shows that the highlight is multiplied and not simply laid over the text. At opacity 0.55 a
    // plain overlay would lift black text to about 140 in red, over the limit of 90, while
    // multiplying leaves it black.
    const float dark = share(img, line, [](auto r, auto g, auto b) { return dark_below(r, g, b, 90); });
    check("annotate: text still dark under the highlight", dark > 0.02f, percent(dark, 1));
    const float under = share(img, {L.x0, L.y0 - 101, L.x1, L.y0 - 97}, green);
    check("annotate: underline drawn", under > 0.2f, percent(under, 0));
    // A stroke 3 points wide fills at most about a seventh of this area, some 20 points high, so 5
    // % is enough.
    const float pen = share(img, {140, 410, 260, 430}, blue);
    check("annotate: pen stroke drawn", pen > 0.05f, percent(pen, 0));
    // The first strip is six pixel columns wide around the left edge, and a stroke of 3 points
    // fills about half of it. The second lies well inside the outline, so a filled rectangle would
    // fail.
    const float edge = count_red_pixels(img, {349, 320, 354, 360}),
                inside = count_red_pixels(img, {370, 320, 430, 360});
    check("annotate: rectangle outline drawn", edge > 0.4f && inside < 0.01f,
          fmt::format("{:.0f} % / {:.0f} %", edge * 100, inside * 100));
    // A 3 point square centred on the shaft 10 points back from the tip. The shaft runs from 100,
    // 200 to 250, 250, a direction of about 0.949, 0.316, which puts the centre at 240.513,
    // 246.838. The head is 15 points long at width 3, so the square lies within it.
    const float head = count_red_pixels(img, {239.013f, 245.338f, 242.013f, 248.338f});
    check("annotate: arrow head filled", head > 0.5f, percent(head, 0));
    // Without a text box the rectangle is all zeros, whose first row lies just below the image;
    // the share is then 0 and the check fails.
    const Rect4 box = at(8) ? at(8)->rect : Rect4{0, 0, 0, 0};
    const float text = share(img, box, [](auto r, auto g, auto b) { return dark_below(r, g, b, 100); });
    check("annotate: text box drawn", text > 0.03f, fmt::format("{:.1f} % in {}", text * 100, rect_text(box)));
    // Grey text lines cross the yellow icon, so less than a full share is asked for.
    const float note = count_highlight_pixels(img, {514, 702, 526, 708});
    check("annotate: note icon drawn", note > 0.3f, percent(note, 0));
  }

  // 14, 15. Move and resize the rectangle.
  const std::optional<Markup> S0 = markup_at(app, doc, 1, 4);
  std::optional<Markup> S1, S2;
  {
    // Starts as an error, so a rectangle that was not found is reported as a failed check.
    Expected<Done> moved = unexpected(std::string("no rectangle"));
    if (S0)
      moved = markup_replace_now(app, doc, 1, markup_drag(*S0, DragMode::Move, 0, {0, 0}, {20, -10}), false,
                                 "Move Rectangle");
    // Fetched again because the markup held before the change does not follow it.
    S1 = markup_at(app, doc, 1, 4);
    const bool ok = moved && S0 && S1 && near(S1->rect[0], S0->rect[0] + 20, 0.01f) &&
                    near(S1->rect[1], S0->rect[1] - 10, 0.01f) && S1->has_appearance;
    check("annotate: move", ok,
          fmt::format("{} → {}", S0 ? rect_text(S0->rect) : "None", S1 ? rect_text(S1->rect) : "None"));
  }
  {
    Expected<Done> resized = unexpected(std::string("no rectangle"));
    if (S1)
      resized = markup_replace_now(
          app, doc, 1,
          markup_drag(*S1, DragMode::Resize, 2, {S1->rect[2], S1->rect[3]}, {S1->rect[2] + 30, S1->rect[3] + 20}), true,
          "Resize Rectangle");
    S2 = markup_at(app, doc, 1, 4);
    // Handle 2 is grabbed at the upper right corner, so the right and top edges move by 30 and 20
    // while the left edge stays.
    const bool ok = resized && S1 && S2 && near(S2->rect[2], S1->rect[2] + 30, 0.01f) &&
                    near(S2->rect[3], S1->rect[3] + 20, 0.01f) && near(S2->rect[0], S1->rect[0], 0.01f);
    check("annotate: resize from a corner", ok, S2 ? rect_text(S2->rect) : "None");
  }

  // 16. A drawing's strokes scale with it.
  {
    const std::optional<Markup> I0 = markup_at(app, doc, 1, 3);
    std::optional<Markup> I1;
    // The scaled drawing is examined in memory and never written to the document, so it adds no
    // undo step.
    if (I0)
      I1 = markup_drag(*I0, DragMode::Resize, 2, {I0->rect[2], I0->rect[3]}, {I0->rect[2] + 50, I0->rect[3] + 20});
    float m = 0;
    if (I1 && !I1->ink_list.empty()) {
      for (const MarkupPoint& p : I1->ink_list[0]) m = std::max(m, p.x);
    }
    // The rightmost point is expected the width plus 2 points inside the rectangle. At width 3
    // that is 5 points: with the right edge at 355 it should be near 350. Points left unscaled
    // would stay near 300 while the edge moved on by 50.
    const bool ok = I1 && !I1->ink_list.empty() && near(m, I1->rect[2] - I1->width - 2, 0.6f);
    check("annotate: resizing a drawing scales its strokes", ok,
          fmt::format("{} in {}", markup_real_text(m), I1 ? rect_text(I1->rect) : "None"));
  }

  // 17. Recolour and thicken.
  {
    Expected<Done> written = unexpected(std::string("no rectangle"));
    if (S2) {
      // The copy carries its own index, which is how the replacing call knows the markup to
      // overwrite: it is given a page but no index.
      Markup c = markup_clone(*S2);
      c.colour = Rgb{0.16f, 0.47f, 0.96f};
      c.width = 6;
      written = markup_replace_now(app, doc, 1, c, true, "Change Colour");
    }
    const std::optional<Markup> S3 = markup_at(app, doc, 1, 4);
    check("annotate: recolour and thickness",
          written && S3 && colour_is(S3->colour, 0.16f, 0.47f, 0.96f) && near(S3->width, 6, 0.01f),
          S3 ? colour_text(S3->colour) + " " + markup_real_text(S3->width) : std::string("None 0"));
  }

  // 18 to 21. Delete, undo, redo, undo all.
  const std::size_t before = page_count_of(app, doc, 1);
  const Expected<Done> deleted = markup_delete_now(app, doc, 1, 4);
  const std::size_t after = page_count_of(app, doc, 1);
  // Adding 1 to the smaller count avoids subtracting from an unsigned count that might be 0.
  check("annotate: delete",
        deleted && after + 1 == before && !doc.file.undo.empty() && doc.file.undo.back().label == "Delete Rectangle",
        fmt::format("{} → {}, {}", before, after, label_of(doc.file)));
  (void)worker_swap_bytes(worker, doc.file, false);
  {
    // Undo has to bring back the rectangle as it was just before the delete, so the new colour is
    // expected, not the red it was made with.
    const std::optional<Markup> back = markup_at(app, doc, 1, 4);
    check("annotate: undo brings it back",
          page_count_of(app, doc, 1) == before && back && back->subtype == "Square" &&
              colour_is(back->colour, 0.16f, 0.47f, 0.96f),
          std::to_string(page_count_of(app, doc, 1)));
  }
  (void)worker_swap_bytes(worker, doc.file, true);
  check("annotate: redo removes it again", page_count_of(app, doc, 1) == after, "");
  // After the redo the history holds the adding, move, resize, recolour and delete, if each
  // worked. The break matters: a swap that fails may leave the list as long as it was, and the
  // loop would not end.
  while (!doc.file.undo.empty()) {
    const auto undone = worker_swap_bytes(worker, doc.file, false);
    if (!undone || !*undone) break;
  }
  // Back at the opened file, page 2 has no markups of its own, so the count is 0.
  check("annotate: undo all", page_count_of(app, doc, 1) == 0, "");

  // 22. A highlight that was already in the file.
  std::optional<Markup> H0;
  {
    const MarkupCacheRef cache = doc_markups(app, doc);
    if (!cache->empty()) {
      for (const Markup& m : (*cache)[0]) {
        if (m.subtype == "Highlight") {
          // Keeps a copy of its own, because the position before the move is compared with the one
          // after it.
          H0 = markup_clone(m);
          break;
        }
      }
    }
  }
  check("annotate: finds markup already in the PDF", H0.has_value(), "");
  if (H0) {
    const Expected<Done> moved =
        markup_replace_now(app, doc, 0, markup_drag(*H0, DragMode::Move, 0, {0, 0}, {5, 5}), false, "Move Highlight");
    // Looked up by the index stored in the markup, not by its place in the loop.
    const std::optional<Markup> H1 = markup_at(app, doc, 0, H0->index);
    check("annotate: moves markup already in the PDF", moved && H1 && near(H1->rect[0], H0->rect[0] + 5, 0.01f),
          H1 ? rect_text(H1->rect) : "None");
  }

  // 23, 24. Dates and WinAnsi text.
  const std::string date = pdf_date_now();
  // Two characters for "D:", fourteen digits from year to second and the closing Z make 17.
  check("annotate: PDF date", date.size() == 17 && date.starts_with("D:20") && date.ends_with("Z"), date);
  check("annotate: WinAnsi text", winansi_bytes(kWinAnsiText) == kWinAnsiExpected, "");

  finish();
}

}  // namespace norvane
