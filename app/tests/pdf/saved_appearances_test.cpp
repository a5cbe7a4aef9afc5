// What a save writes of annotations the person did not touch: PDFium gives markups
// without an appearance one of its own when it draws them; neither a save without a
// change nor the save after a change elsewhere may write those into the file.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include <qpdf/QPDF.hh>

#include "generated_appearances.h"
#include "modes/annotate/annotated_pdf.h"
#include "modes/annotate/markup_jobs.h"
#include "pdf/doc.h"
#include "pdf/doc_calls.h"
#include "pdf/export_jobs.h"
#include "pdf/page_change_jobs.h"
#include "pdf/page_image.h"
#include "saved_untouched.h"
#include "test_support.h"

namespace norvane {
namespace {

// A highlight and a pen drawing without appearance streams (objects 4 and 5), whose
// rectangles PDFium's own appearances would change; with `form`, an empty form too,
// so that the document is never taken as its loaded bytes.
std::vector<std::uint8_t> bare_markups(bool form) {
  std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R" + std::string(form ? " /AcroForm << /Fields [] >>" : "") + " >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Annots [4 0 R 5 0 R] >>",
      "<< /Type /Annot /Subtype /Highlight /Rect [40 240 140 256] /QuadPoints [40 256 140 256 40 240 140 240]"
      " /C [1 1 0] /F 4 /P 3 0 R >>",
      "<< /Type /Annot /Subtype /Ink /Rect [60 150 70 160] /InkList [[40 120 90 190 140 120]] /C [0 0 1]"
      " /BS << /W 3 >> /F 4 /P 3 0 R >>",
  };
  return test::pdf_file(objects);
}

// Each annotation of the first page as its keys and their values, references left out
// (their numbers may change with a rewrite) and an appearance named only by its keys.
using AnnotView = std::map<std::string, std::string>;
std::vector<AnnotView> annotations(const std::vector<std::uint8_t>& bytes) {
  test::QpdfView view(bytes);
  std::vector<AnnotView> out;
  QPDFObjectHandle annots = view.page(0).getKey("/Annots");
  for (QPDFObjectHandle annot : annots.aitems()) {
    AnnotView entry;
    for (auto [key, value] : annot.ditems()) {
      if (value.isIndirect()) {
        entry[key] = "reference";
      } else if (key == "/AP") {
        std::string keys;
        for (auto [k, v] : value.ditems()) keys += k;
        entry[key] = keys;
      } else {
        entry[key] = value.unparse();
      }
    }
    out.push_back(std::move(entry));
  }
  return out;
}

bool holds_mark(const std::vector<std::uint8_t>& bytes) {
  const std::string_view key = core::kGeneratedAppearanceKey;
  return std::search(bytes.begin(), bytes.end(), key.begin(), key.end()) != bytes.end();
}

class SavedAppearances : public ::testing::TestWithParam<bool> {
 protected:
  static void SetUpTestSuite() { worker_ = test::spawn_worker().release(); }
  static void TearDownTestSuite() {
    delete worker_;
    worker_ = nullptr;
  }
  static PdfWorker& w() { return *worker_; }
  static PdfWorker* worker_;
};
PdfWorker* SavedAppearances::worker_ = nullptr;

// Opens the fixture, draws its page (PDFium makes up the appearances), saves.
std::vector<std::uint8_t> drawn_and_saved(PdfWorker& worker, const std::vector<std::uint8_t>& input) {
  DocFile file = test::open_doc(worker, input);
  return worker_call_sync(worker, [&](Engine& e) {
    OpenDoc* doc = *engine_doc(e, file.id);
    EXPECT_TRUE(render_page_image(*doc, 0, 1.0f));
    auto saved = engine_save_bytes(*doc);
    EXPECT_TRUE(saved);
    e.docs.erase(file.id);
    return saved ? *saved : std::vector<std::uint8_t>{};
  });
}

TEST_P(SavedAppearances, SaveWithoutChangeKeepsAnnotationsAsLoaded) {
  const std::vector<std::uint8_t> input = bare_markups(GetParam());
  const std::vector<std::uint8_t> saved = drawn_and_saved(w(), input);
  EXPECT_FALSE(holds_mark(saved));
  EXPECT_EQ(annotations(saved), annotations(input));
  if (!GetParam()) {
    EXPECT_EQ(saved, input);  // nothing changed: the loaded bytes
  }
}

TEST_P(SavedAppearances, HighlightElsewhereLeavesTheOtherAnnotationsAsTheyWere) {
  const std::vector<std::uint8_t> input = bare_markups(GetParam());
  DocFile file = test::open_doc(w(), input);
  const std::vector<std::uint8_t> saved = worker_call_sync(w(), [&](Engine& e) {
    EXPECT_TRUE(render_page_image(**engine_doc(e, file.id), 0, 1.0f));
    Markup highlight;
    highlight.subtype = "Highlight";
    highlight.quad_points = {Quad{40, 60, 200, 60, 40, 44, 200, 44}};
    highlight.rect = {40, 44, 200, 60};
    highlight.colour = Rgb{1, 1, 0};
    highlight.opacity = 0.5f;
    auto changed = markup_change_job(e, file.id, add_markups_edit(0, {highlight}, ""), std::nullopt, 1);
    EXPECT_TRUE(changed);
    OpenDoc* doc = *engine_doc(e, file.id);
    EXPECT_TRUE(render_page_image(*doc, 0, 1.0f));
    auto bytes = engine_save_bytes(*doc);
    EXPECT_TRUE(bytes);
    return bytes ? *bytes : std::vector<std::uint8_t>{};
  });
  EXPECT_FALSE(holds_mark(saved));
  std::vector<AnnotView> after = annotations(saved);
  ASSERT_EQ(after.size(), 3u);
  EXPECT_TRUE(after[2].contains("/AP"));  // the new highlight's own appearance
  after.pop_back();
  EXPECT_EQ(after, annotations(input));
}

TEST_P(SavedAppearances, RecolouredDrawingShowsWholeWhereItsRectangleWasTight) {
  DocFile file = test::open_doc(w(), bare_markups(GetParam()));
  const std::uint64_t red = worker_call_sync(w(), [&](Engine& e) -> std::uint64_t {
    MarkupCache markups = markups_read_job(e, file.id);
    if (markups.empty() || markups[0].size() != 2) return 0;
    Markup ink = markups[0][1];
    ink.colour = Rgb{1, 0, 0};
    if (!markup_change_job(e, file.id, replace_markup_edit(0, ink, true), std::nullopt, 1)) return 0;
    auto picture = render_page_image(**engine_doc(e, file.id), 0, 1.0f);
    if (!picture) return 0;
    // Red pixels outside the old rectangle [60 150 70 160] (rows count from the top).
    std::uint64_t count = 0;
    for (std::uint32_t y = 0; y < picture->height; ++y) {
      for (std::uint32_t x = 0; x < picture->width; ++x) {
        const std::uint8_t* px = &picture->pixels[(std::size_t{y} * picture->width + x) * 3];
        const bool inside_old = x >= 60 && x <= 70 && 300 - y >= 150 && 300 - y <= 160;
        if (!inside_old && px[0] > 200 && px[1] < 80 && px[2] < 80) ++count;
      }
    }
    return count;
  });
  EXPECT_GT(red, 200u);  // strokes some 250 points long, 3 points wide
}

// The blue and green pixels of the first page as drawn at one pixel a point.
std::pair<std::uint64_t, std::uint64_t> blue_and_green(const OpenDoc& doc) {
  auto picture = render_page_image(doc, 0, 1.0f);
  EXPECT_TRUE(picture);
  if (!picture) return {0, 0};
  std::uint64_t blue = 0, green = 0;
  for (std::size_t i = 0; i + 2 < picture->pixels.size(); i += 3) {
    const std::uint8_t r = picture->pixels[i], g = picture->pixels[i + 1], b = picture->pixels[i + 2];
    if (b > 180 && r < 90 && g < 90) ++blue;
    if (g > 180 && r < 90 && b < 90) ++green;
  }
  return {blue, green};
}

TEST_P(SavedAppearances, MarkupOutsideItsRectangleIsDrawnAndFlattenedWhole) {
  // The pen drawing's rectangle misses its strokes; the highlight's lies off the page.
  std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R" + std::string(GetParam() ? " /AcroForm << /Fields [] >>" : "") + " >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Annots [4 0 R 5 0 R] >>",
      "<< /Type /Annot /Subtype /Ink /Rect [60 150 70 160] /InkList [[40 120 90 190 140 120]] /C [0 0 1]"
      " /BS << /W 3 >> /F 4 /P 3 0 R >>",
      "<< /Type /Annot /Subtype /Highlight /Rect [-400 -400 -300 -380] /QuadPoints [40 256 140 256 40 240 140 240]"
      " /C [0 1 0] /F 4 /P 3 0 R >>",
  };
  const std::vector<std::uint8_t> input = test::pdf_file(objects);
  DocFile file = test::open_doc(w(), input);
  worker_call_sync(w(), [&](Engine& e) {
    OpenDoc* doc = *engine_doc(e, file.id);
    // Strokes some 170 points long and 3 wide; a quad of 100 by 16 points.
    const auto [blue, green] = blue_and_green(*doc);
    EXPECT_GT(blue, 300u) << "the drawing is drawn whole, not cut to its rectangle";
    EXPECT_GT(green, 1400u);

    auto flattened = flatten_job(e, file.id);
    ASSERT_TRUE(flattened) << flattened.error();
    auto copy = engine_load_bytes(e.pdfium, std::move(*flattened), std::nullopt);
    ASSERT_TRUE(copy);
    const auto [flat_blue, flat_green] = blue_and_green(**copy);
    EXPECT_GT(flat_blue * 10, blue * 9) << "the flattened copy draws the drawing as the view does";
    EXPECT_GT(flat_green * 10, green * 9) << "the flattened copy draws the highlight where its quads are";

    // What was made up for drawing stays out of the saved file.
    auto saved = engine_save_bytes(*doc);
    ASSERT_TRUE(saved);
    EXPECT_FALSE(holds_mark(*saved));
    EXPECT_EQ(annotations(*saved), annotations(input));
    if (!GetParam()) {
      EXPECT_EQ(*saved, input);
    }
    e.docs.erase(file.id);
  });
}

// A page whose /Annots holds three annotations within itself (no objects of their own)
// and one of its own (object 6), every rectangle's corners given top first; only one
// has an appearance stream. A second page without annotations.
std::vector<std::uint8_t> inline_markups(bool form) {
  std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R" + std::string(form ? " /AcroForm << /Fields [] >>" : "") + " >>",
      "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Annots ["
      "<< /Type /Annot /Subtype /Text /Rect [170.08 285.2 172.91 282.36] /Contents (note) /F 4 >> "
      "<< /Type /Annot /Subtype /Highlight /Rect [176.16 219.36 254.92 176.16]"
      " /QuadPoints [28.35 219.36 107.11 219.36 28.35 176.16 107.11 176.16] /C [1 1 0] /F 4 >> "
      "<< /Type /Annot /Subtype /Square /Rect [120.5 100.25 20.75 40.125] /C [1 0 0] /F 4 /AP << /N 5 0 R >> >> "
      "6 0 R] >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] >>",
      test::pdf_stream("/Type /XObject /Subtype /Form /BBox [0 0 99.75 59.875]", "0 0 99.75 59.875 re S"),
      "<< /Type /Annot /Subtype /Ink /Rect [60.5 160.25 50.75 150.125] /InkList [[40 120 90 190 140 120]]"
      " /C [0 0 1] /BS << /W 3 >> /F 4 /P 3 0 R >>",
  };
  return test::pdf_file(objects);
}

TEST_P(SavedAppearances, TurningPagesKeepsTheAnnotationsAsLoaded) {
  const std::vector<std::uint8_t> input = inline_markups(GetParam());
  struct Case {
    std::uint64_t page;
    std::vector<std::int32_t> turns;  // quarter turns, one page change each
    std::int64_t rotate;              // the turned page's /Rotate after them
  };
  const std::vector<Case> cases = {{0, {1}, 90}, {0, {1, -1}, 0}, {0, {-1, -1}, 180}, {1, {1}, 90}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "page " << c.page + 1 << ", " << c.turns.size() << " turns");
    DocFile file = test::open_doc(w(), input);
    const std::vector<std::uint8_t> saved = worker_call_sync(w(), [&](Engine& e) {
      for (std::int32_t turn : c.turns) {
        // Drawn first: PDFium reads the annotations and makes up their appearances.
        EXPECT_TRUE(render_page_image(**engine_doc(e, file.id), 0, 1.0f));
        auto turned = RotatePagesJob{{c.page}, turn, file.id}(e);
        EXPECT_TRUE(turned && !turned->message);
      }
      auto bytes = engine_save_bytes(**engine_doc(e, file.id));
      EXPECT_TRUE(bytes);
      e.docs.erase(file.id);
      return bytes ? *bytes : std::vector<std::uint8_t>{};
    });
    EXPECT_FALSE(holds_mark(saved));
    EXPECT_EQ(annotations(saved), annotations(input));
    test::QpdfView view(saved);
    QPDFObjectHandle annots = view.page(0).getKey("/Annots");
    ASSERT_TRUE(annots.isArray());
    for (int i = 0; i < annots.getArrayNItems(); ++i) {
      EXPECT_EQ(annots.getArrayItem(i).isIndirect(), i == 3) << "annotation " << i << " stays where it was";
    }
    EXPECT_TRUE(annots.getArrayItem(2).getKey("/AP").getKey("/N").isStream());
    QPDFObjectHandle rotate = view.page(c.page).getKey("/Rotate");
    EXPECT_EQ(rotate.isInteger() ? rotate.getIntValue() : 0, c.rotate);
  }
}

INSTANTIATE_TEST_SUITE_P(WithAndWithoutForm, SavedAppearances, ::testing::Bool());

TEST(RestoreGeneratedAppearances, OnlyWhatTheSaveAddedGoesBack) {
  // Object 4 was marked in the file already, 5 is marked by the save, 6 is new in the
  // save (no original to go back to), 7 is unmarked.
  const std::string ap = "/AP << /N 8 0 R >> /PDFIUM_HasGeneratedAP true";
  const std::vector<std::string> stream = {test::pdf_stream("/Type /XObject /Subtype /Form /BBox [0 0 10 10]", "")};
  const std::vector<std::uint8_t> original = test::annotated_pdf(
      "[4 0 R 5 0 R 7 0 R]", {"<< /Type /Annot /Subtype /Square /Rect [0 0 10 10] " + ap + " >>",
                              "<< /Type /Annot /Subtype /Ink /Rect [0 0 5 5] /InkList [[1 1 9 9]] >>", "null",
                              "<< /Type /Annot /Subtype /Circle /Rect [0 0 10 10] /AP << /N 8 0 R >> >>", stream[0]});
  const std::vector<std::uint8_t> saved =
      test::annotated_pdf("[4 0 R 5 0 R 6 0 R 7 0 R]",
                          {"<< /Type /Annot /Subtype /Square /Rect [0 0 10 10] " + ap + " >>",
                           "<< /Type /Annot /Subtype /Ink /Rect [-2 -2 12 12] /InkList [[1 1 9 9]] " + ap + " >>",
                           "<< /Type /Annot /Subtype /Text /Rect [0 0 20 20] " + ap + " >>",
                           "<< /Type /Annot /Subtype /Circle /Rect [0 0 10 10] /AP << /N 8 0 R >> >>", stream[0]});
  auto restored = core::restore_untouched(saved, original);
  ASSERT_TRUE(restored);
  const std::vector<AnnotView> got = annotations(*restored);
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(got[0].at("/AP"), "/N");  // came with the file
  EXPECT_TRUE(got[0].contains("/PDFIUM_HasGeneratedAP"));
  EXPECT_EQ(got[1], annotations(original)[1]);  // as loaded, rectangle included
  EXPECT_FALSE(got[2].contains("/AP"));         // no original: only the made-up parts go
  EXPECT_FALSE(got[2].contains("/PDFIUM_HasGeneratedAP"));
  EXPECT_EQ(got[2].at("/Rect"), "[ 0 0 20 20 ]");
  EXPECT_EQ(got[3].at("/AP"), "/N");
  EXPECT_FALSE(core::restore_untouched(original, original));       // nothing the save added
  EXPECT_FALSE(core::restore_untouched(bare_markups(false), {}));  // no mark at all
}

TEST(RestoreDirectAnnotations, OnlyMarkupTheSaveTookOutOfItsPageGoesBack) {
  // The original holds a note and a widget within the page; the save wrote them as
  // objects 5 and 6, the note with a made-up rectangle and appearance.
  const std::vector<std::string> originals = {
      "<< /Type /Annot /Subtype /Square /Rect [0 0 10 10] >>",
      test::pdf_stream("/Type /XObject /Subtype /Form /BBox [0 0 20 20]", ""),
  };
  const std::vector<std::uint8_t> original = test::annotated_pdf(
      "[<< /Type /Annot /Subtype /Text /Rect [1.5 24.25 3.5 22.75] /AP << /N 5 0 R >> >>"
      " << /Type /Annot /Subtype /Widget /Rect [0 0 5 5] >> 4 0 R]",
      originals);
  const std::vector<std::uint8_t> saved = test::annotated_pdf(
      "[6 0 R 7 0 R 4 0 R]", {originals[0], originals[1],
                              "<< /Type /Annot /Subtype /Text /Rect [1.5 24.25 21.5 44.25] /AP << /N 8 0 R >> "
                              "/PDFIUM_HasGeneratedAP true >>",
                              "<< /Type /Annot /Subtype /Widget /Rect [0 0 5 5] /AS /On >>",
                              test::pdf_stream("/Type /XObject /Subtype /Form /BBox [0 0 20 20]", "0 g")});
  auto restored = core::restore_untouched(saved, original);
  ASSERT_TRUE(restored);
  test::QpdfView view(*restored);
  QPDFObjectHandle annots = view.page(0).getKey("/Annots");
  ASSERT_EQ(annots.getArrayNItems(), 3);
  QPDFObjectHandle note = annots.getArrayItem(0);
  EXPECT_FALSE(note.isIndirect());  // back within the page, as loaded
  EXPECT_EQ(note.getKey("/Rect").unparse(), "[ 1.5 24.25 3.5 22.75 ]");
  EXPECT_EQ(test::stream_text(note.getKey("/AP").getKey("/N")), "");  // its own appearance, not the made-up one
  EXPECT_FALSE(note.hasKey("/PDFIUM_HasGeneratedAP"));
  EXPECT_TRUE(annots.getArrayItem(1).isIndirect());  // a widget stays as filled
  EXPECT_EQ(annots.getArrayItem(1).getKey("/AS").unparse(), "/On");
  EXPECT_EQ(annots.getArrayItem(2).getKey("/Subtype").unparse(), "/Square");
}

TEST(RestoreUnchangedWidgets, OnlyAFieldWhoseValueChangedKeepsItsNewAppearance) {
  // A check box (4, its states 5 and 6), a text field (7, drawn by 8) and a text field
  // kid whose value its parent (9) holds (10, drawn by 11). The save gave the box a /D
  // set (12, 13) and drew the fields anew in their own streams; the parent's value
  // changed.
  const auto form = [](const std::string& box_ap, const std::string& text_data, const std::string& kid_value,
                       const std::string& kid_data) {
    return test::annotated_pdf(
        "[4 0 R 7 0 R 10 0 R]",
        {"<< /Type /Annot /Subtype /Widget /FT /Btn /Rect [0 0 18 18] /V /Off /AS /Off /AP " + box_ap + " >>",
         test::pdf_stream("/Type /XObject /Subtype /Form /BBox [0 0 18 18]", "0 g"),
         test::pdf_stream("/Type /XObject /Subtype /Form /BBox [0 0 18 18]", "1 g"),
         "<< /Type /Annot /Subtype /Widget /FT /Tx /Rect [20 0 90 18] /V (same) /AP << /N 8 0 R >> >>",
         test::pdf_stream("/Type /XObject /Subtype /Form /BBox [0 0 70 18]", text_data),
         "<< /FT /Tx /T (kid) /V (" + kid_value + ") /Kids [10 0 R] >>",
         "<< /Type /Annot /Subtype /Widget /Parent 9 0 R /Rect [20 20 90 38] /AP << /N 11 0 R >> >>",
         test::pdf_stream("/Type /XObject /Subtype /Form /BBox [0 0 70 18]", kid_data),
         test::pdf_stream("/Type /XObject /Subtype /Form /BBox [0 0 18 18]", "0.5 g"),
         test::pdf_stream("/Type /XObject /Subtype /Form /BBox [0 0 18 18]", "0.7 g")});
  };
  const std::string states = "<< /N << /Off 5 0 R /On 6 0 R >> >>";
  const std::vector<std::uint8_t> original = form(states, "/Tx BMC EMC", "old", "/Tx BMC EMC");
  const std::vector<std::uint8_t> saved = form("<< /D << /Off 12 0 R /On 13 0 R >> /N << /Off 5 0 R /On 6 0 R >> >>",
                                               "/Tx BMC BT (same) Tj ET EMC", "new", "/Tx BMC BT (new) Tj ET EMC");
  auto restored = core::restore_untouched(saved, original);
  ASSERT_TRUE(restored);
  test::QpdfView view(*restored);
  QPDFObjectHandle annots = view.page(0).getKey("/Annots");
  ASSERT_EQ(annots.getArrayNItems(), 3);
  EXPECT_EQ(annots.getArrayItem(0).getKey("/AP").getKey("/D").isNull(), true);                     // no /D set added
  EXPECT_EQ(test::stream_text(annots.getArrayItem(1).getKey("/AP").getKey("/N")), "/Tx BMC EMC");  // as loaded
  EXPECT_EQ(test::stream_text(annots.getArrayItem(2).getKey("/AP").getKey("/N")),
            "/Tx BMC BT (new) Tj ET EMC");  // its value changed: drawn with it
  EXPECT_FALSE(core::restore_untouched(original, original));
}

}  // namespace
}  // namespace norvane
