// Markup changes on a real PDF thread without a window: each change one undo step,
// what other readers see of the written markups, and markups of other programs kept.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "app/app_state.h"
#include "base/prefs_extra.h"
#include "modes/annotate/annotated_pdf.h"
#include "modes/annotate/changes.h"
#include "modes/annotate/markup_read.h"
#include "modes/annotate/tools.h"
#include "pdf/annotate_test_jobs.h"
#include "pdf/doc_calls.h"
#include "test_support.h"

namespace norvane {
namespace {

namespace fs = std::filesystem;
using test::annotated_pdf;
using test::QpdfView;

// Fixture for the tests below. SetUp starts a new worker for each test, open() hands it a document
// and keeps the returned handle in doc, the tests change that document through app and doc
// together, and bytes() fetches the resulting file so that qpdf, Poppler or PDFium can read it
// independently. gtest builds a new fixture object per test, so no document, undo list or
// preference carries over.
class MarkupChanges : public ::testing::Test {
 protected:
  void SetUp() override { app.worker = test::spawn_worker(); }

  // Opens the bytes as the document under test.
  void open(std::vector<std::uint8_t> bytes) {
    // The bytes are moved into the worker, so a test that needs the original later keeps its own
    // copy. A failed ASSERT_TRUE returns from open() alone, not from the test that called it.
    auto file = worker_open(*app.worker, std::move(bytes), std::nullopt, "annotated.pdf", std::nullopt);
    ASSERT_TRUE(file) << debug_text(file.error());
    doc.file = std::move(*file);
  }

  // Saves the document as it stands now, with the changes made so far. It uses EXPECT_TRUE because
  // ASSERT_TRUE can't be used in a function that returns a value; a failed save is reported and
  // gives an empty vector.
  std::vector<std::uint8_t> bytes() {
    auto got = worker_save_bytes(*app.worker, doc.file.id);
    EXPECT_TRUE(got) << got.error();
    return got ? *got : std::vector<std::uint8_t>{};
  }

  // Labels run from the oldest step to the newest, so front() of the undo list holds the file as
  // it was before the first change.
  std::vector<std::string> undo_labels() const {
    std::vector<std::string> labels;
    for (const UndoEntry& e : doc.file.undo) labels.push_back(e.label);
    return labels;
  }

  AppShared app;
  Doc doc;
  fs::path dir = test::temp_folder("norvane-markups");
};

// Builds a highlight of one quad that isn't in a file yet, which NEW_MARKUP marks. The corners are
// the lower left and upper right in page space, where y grows upwards.
Markup highlight_over(float x0, float y0, float x1, float y1) {
  Markup m;
  m.subtype = "Highlight";
  m.index = NEW_MARKUP;
  m.rect = {x0, y0, x1, y1};
  // Quad order is upper left, upper right, lower left, lower right, not a walk around the edge.
  // For (50, 100, 150, 112) it is 50 112, 150 112, 50 100, 150 100.
  m.quad_points = {{x0, y1, x1, y1, x0, y0, x1, y0}};
  m.colour = MarkupPalette::colour(0);
  m.opacity = 0.55f;
  return m;
}

// A pixel of a binary PPM (P6) file as pdftoppm writes it.
struct Ppm {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgb;
  // Row 0 is the top of the image and each pixel takes three bytes: (100, 94) in an image 200 wide
  // starts at (94 * 200 + 100) * 3 = 56700. The indexes aren't checked, so callers test the size
  // first.
  std::array<int, 3> at(int x, int y) const {
    const std::size_t i = (static_cast<std::size_t>(y) * width + x) * 3;
    return {rgb[i], rgb[i + 1], rgb[i + 2]};
  }
};

// A file that doesn't start with P6 leaves the width at 0, which the caller's width check catches.
Ppm read_ppm(const fs::path& path) {
  const std::vector<std::uint8_t> data = test::read_file(path);
  Ppm ppm;
  int maxval = 0, consumed = 0;
  // sscanf needs a terminated string and the file data has no terminator, so the first 64 bytes,
  // or fewer in a shorter file, are copied into one.
  const std::string head(data.begin(), data.begin() + std::min<std::size_t>(data.size(), 64));
  // %n stores how many characters were read but doesn't count as a conversion, so a full header
  // returns 3, not 4.
  if (std::sscanf(head.c_str(), "P6 %d %d %d%n", &ppm.width, &ppm.height, &maxval, &consumed) != 3) return ppm;
  // Exactly one whitespace byte separates the header from the pixels. Skipping more would be
  // wrong, as a pixel byte can have the value of a space or newline.
  ppm.rgb.assign(data.begin() + consumed + 1, data.end());
  return ppm;
}

// The standard output of a command line without user input in it.
std::string output_of(const std::string& command) {
  // Collects the output in blocks until fread returns 0. A pipe that can't be opened gives an
  // empty string, and the exit status of the command isn't looked at.
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return out;
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
  ::pclose(pipe);
  return out;
}

TEST_F(MarkupChanges, AddedHighlightIsAStandardAnnotationEveryReaderShows) {
  open(annotated_pdf("[]"));
  // The spaces around the name must not reach the file: /T is expected to be just the name.
  set_extra_text(app.prefs, "author", "  Ann Smith ");
  auto added = markups_add_now(app, doc, 0, {highlight_over(50, 100, 150, 112)}, "Highlight");
  ASSERT_TRUE(added) << added.error();
  // The returned numbers are positions in the page's Annots array, so the first markup on an empty
  // page is 0.
  EXPECT_EQ(*added, std::vector<std::uint64_t>{0});
  EXPECT_EQ(undo_labels(), std::vector<std::string>{"Highlight"});
  EXPECT_TRUE(doc.file.modified);

  const fs::path file = dir / "highlight.pdf";
  test::write_file(file, bytes());
  // qpdf exits with 0 only if it finds neither errors nor warnings, so this also rejects a file
  // that qpdf would have to repair.
  EXPECT_EQ(test::run_program({"qpdf", "--check", file.string()}), 0);

  // The dictionary as qpdf's JSON shows it.
  const nlohmann::json json = nlohmann::json::parse(output_of("qpdf --json=2 --json-key=qpdf '" + file.string() + "'"));
  const nlohmann::json* annot = nullptr;
  // In qpdf's JSON version 2, element 0 of "qpdf" is a header and element 1 maps object names to
  // objects. Streams have "stream" in place of "value", so both the key and its type are checked
  // before Subtype is read.
  for (const auto& [key, value] : json["qpdf"][1].items()) {
    if (value.contains("value") && value["value"].is_object() && value["value"].value("/Subtype", "") == "/Highlight")
      annot = &value["value"];
  }
  ASSERT_NE(annot, nullptr);
  // The opacity is stored as a float and read back as a double, so an exact comparison with 0.55
  // could fail.
  EXPECT_NEAR((*annot)["/CA"].get<double>(), 0.55, 1e-6);
  // 4 is the Print flag alone; without it a reader leaves the markup out when printing.
  EXPECT_EQ((*annot)["/F"], 4);
  EXPECT_EQ((*annot)["/M"].get<std::string>().size(), 2u + 17u);  // "u:" and the date
  EXPECT_EQ((*annot)["/T"], "u:Ann Smith");
  // The number at the end of the name is the markup's place within one add call, here the first.
  EXPECT_TRUE((*annot)["/NM"].get<std::string>().ends_with("-0"));

  // Poppler draws the appearance: yellow multiplied inside the quad, white outside.
  ASSERT_EQ(test::run_program({"pdftoppm", "-r", "72", "-singlefile", file.string(), (dir / "poppler").string()}), 0);
  const Ppm ppm = read_ppm(dir / "poppler.ppm");
  ASSERT_EQ(ppm.width, 200);
  // At 72 dpi a pixel is a point, but image rows run down while page y runs up. Row 200 - 106 is
  // the middle of the quad, which spans 100 to 112; row 200 - 130 lies 18 points above it.
  const auto inside = ppm.at(100, 200 - 106);
  EXPECT_GE(inside[0], 245);
  // Multiply at opacity 0.55 over white gives 1 - 0.55 * (1 - c) per channel. Green 0.83 becomes
  // 0.9065, about 231 of 255; blue 0 becomes 0.45, about 115; red 1 stays full.
  EXPECT_NEAR(inside[1], 255 - 0.55 * 0.17 * 255, 8);
  EXPECT_NEAR(inside[2], 255 * 0.45, 8);
  EXPECT_EQ(ppm.at(100, 200 - 130), (std::array<int, 3>{255, 255, 255}));

  // PDFium too.
  auto pixels = worker_annotate_test_render(*app.worker, test::read_file(file), 0);
  ASSERT_TRUE(pixels) << pixels.error();
  // This buffer has four bytes per pixel, so the offset is multiplied by 4 and + 2 picks blue, the
  // channel yellow changes most.
  const std::size_t in = ((200 - 106) * 200 + 100) * 4, out = ((200 - 130) * 200 + 100) * 4;
  EXPECT_GE(pixels->rgba[in], 245);
  EXPECT_NEAR(pixels->rgba[in + 2], 255 * 0.45, 8);
  EXPECT_EQ(pixels->rgba[out + 2], 255);
  EXPECT_EQ(worker_annotate_test_reload(*app.worker, test::read_file(file), 0).value(),
            std::vector<std::string>{"Highlight"});
}

TEST_F(MarkupChanges, EachAddIsOneUndoStepAndUndoRestoresTheFile) {
  // The link takes position 0, so the two highlights become 1 and 2: markup indexes count the
  // other annotations on the page too.
  const std::vector<std::uint8_t> original =
      annotated_pdf("[4 0 R]", {"<< /Type /Annot /Subtype /Link /Rect [0 0 10 10] >>"});
  open(original);
  // Adding nothing succeeds, returns no indexes and leaves no undo step behind.
  EXPECT_EQ(*markups_add_now(app, doc, 0, {}, "Markup"), std::vector<std::uint64_t>{});
  EXPECT_TRUE(doc.file.undo.empty());

  // Two markups in one call share a single undo step, as the label list further down shows.
  auto two =
      markups_add_now(app, doc, 0, {highlight_over(10, 10, 90, 20), highlight_over(10, 30, 90, 40)}, "Highlight");
  ASSERT_TRUE(two) << two.error();
  EXPECT_EQ(*two, (std::vector<std::uint64_t>{1, 2}));
  std::string nm1, nm2;
  {
    // A view parses the bytes it was given and doesn't follow later changes, so each check after
    // an edit opens a new one.
    QpdfView view(bytes());
    nm1 = view.annot(0, 1).getKey("/NM").getStringValue();
    nm2 = view.annot(0, 2).getKey("/NM").getStringValue();
    EXPECT_TRUE(nm1.starts_with("norva-") && nm1.ends_with("-0")) << nm1;
    EXPECT_TRUE(nm2.starts_with("norva-") && nm2.ends_with("-1")) << nm2;
    EXPECT_FALSE(view.annot(0, 1).hasKey("/T"));  // no author name set
    // Compares object numbers: /P must refer to the page object itself, not to a copy of it.
    EXPECT_EQ(view.annot(0, 1).getKey("/P").getObjGen(), view.page(0).getObjGen());
  }
  Markup note;
  note.subtype = "Text";
  note.index = NEW_MARKUP;
  note.rect = {20, 150, 40, 170};
  note.colour = MarkupPalette::colour(0);
  note.contents = "Look";
  ASSERT_TRUE(markups_add_now(app, doc, 0, {note}, "Note"));
  EXPECT_EQ(undo_labels(), (std::vector<std::string>{"Highlight", "Note"}));
  MarkupCacheRef cache = doc_markups(app, doc);
  // The link, the two highlights and the note.
  ASSERT_EQ((*cache)[0].size(), 4u);
  EXPECT_EQ((*cache)[0][3].contents, "Look");
  EXPECT_TRUE((*cache)[0][3].has_appearance);
  // Compares the references themselves, not the lists: a second call at the same revision has to
  // hand back the same cache.
  EXPECT_EQ(doc_markups(app, doc), cache);  // read once per revision
  {
    QpdfView view(bytes());
    QPDFObjectHandle n = view.annot(0, 3);
    // 28 is Print 4 + NoZoom 8 + NoRotate 16, so the note's icon keeps its size and stays upright
    // however the page is shown.
    EXPECT_EQ(n.getKey("/F").getIntValue(), 28);
    EXPECT_EQ(n.getKey("/Name").unparse(), "/Comment");
    EXPECT_EQ(n.getKey("/Open").unparse(), "false");
    EXPECT_FALSE(view.annot(0, 1).hasKey("/Name"));
  }

  // Undo and redo swap whole files; the cache follows the revision.
  EXPECT_EQ(QpdfView(doc.file.undo.front().snapshot->bytes).page(0).getKey("/Annots").unparse(),
            QpdfView(original).page(0).getKey("/Annots").unparse());
  // Position 3 is the note, which the first undo removes, so the selection would point at nothing.
  doc.annotate.selected = std::pair<std::uint64_t, std::uint64_t>{0, 3};
  // false undoes and true redoes. Two undos take back the note and then both highlights, leaving
  // the link; the single redo further down returns the highlights but not the note, which makes 3.
  ASSERT_TRUE(worker_swap_bytes(*app.worker, doc.file, false).value());
  ASSERT_TRUE(worker_swap_bytes(*app.worker, doc.file, false).value());
  // The swap is given only doc.file, so the selection in doc.annotate is brought up to date by
  // this separate call.
  annotate_sync_revision(doc);
  EXPECT_FALSE(doc.annotate.selected);
  EXPECT_EQ(QpdfView(bytes()).page(0).getKey("/Annots").getArrayNItems(), 1);
  EXPECT_EQ((*doc_markups(app, doc))[0].size(), 1u);
  ASSERT_TRUE(worker_swap_bytes(*app.worker, doc.file, true).value());
  EXPECT_EQ((*doc_markups(app, doc))[0].size(), 3u);
  QpdfView redone(bytes());
  // Redo restores the saved file rather than adding the markups again, so their names must be the
  // ones noted before.
  EXPECT_EQ(redone.annot(0, 1).getKey("/NM").getStringValue(), nm1);
  EXPECT_EQ(redone.annot(0, 2).getKey("/NM").getStringValue(), nm2);
}

TEST_F(MarkupChanges, DeletingANoteTakesItsPopupsInOneStep) {
  // The popup comes before its note; a second popup names the note as its parent only.
  open(annotated_pdf("4 0 R",
                     {"[5 0 R 6 0 R 7 0 R 8 0 R]", "<< /Type /Annot /Subtype /Popup /Rect [0 0 9 9] /Parent 6 0 R >>",
                      "<< /Type /Annot /Subtype /Text /Rect [0 0 20 20] /Popup 5 0 R /Contents (x) >>",
                      "<< /Type /Annot /Subtype /Popup /Rect [0 0 9 9] /Parent 6 0 R >>",
                      "<< /Type /Annot /Subtype /Square /Rect [50 50 90 90] >>"}));
  // Object 4 is the Annots array itself. The note is at position 1, between its popups at 0 and 2,
  // and the square is at 3.
  doc.annotate.selected = std::pair<std::uint64_t, std::uint64_t>{0, 1};
  // The popup at 0 is named by the note's /Popup, the one at 2 is found through its own /Parent.
  // Removing an entry before the note shifts the positions, so the three have to be worked out
  // together.
  ASSERT_TRUE(markup_delete_now(app, doc, 0, 1));
  EXPECT_EQ(undo_labels(), std::vector<std::string>{"Delete Note"});
  // Deleting clears the selection by itself, without a call to annotate_sync_revision.
  EXPECT_FALSE(doc.annotate.selected);
  const MarkupCacheRef cache = doc_markups(app, doc);
  ASSERT_EQ((*cache)[0].size(), 1u);
  EXPECT_EQ((*cache)[0][0].subtype, "Square");
  EXPECT_EQ(worker_annotate_test_reload(*app.worker, bytes(), 0).value(), std::vector<std::string>{"Square"});

  // The last markup leaves an empty, direct Annots array.
  ASSERT_TRUE(markup_delete_now(app, doc, 0, 0));
  EXPECT_EQ(undo_labels(), (std::vector<std::string>{"Delete Note", "Delete Rectangle"}));
  QpdfView view(bytes());
  EXPECT_EQ(view.page(0).getKey("/Annots").unparse(), "[ ]");
}

TEST_F(MarkupChanges, AnIndexThatIsGoneChangesNothing) {
  open(annotated_pdf("[4 0 R]", {"<< /Type /Annot /Subtype /Square /Rect [50 50 90 90] >>"}));
  const std::uint64_t version = doc.file.version;
  Markup gone;
  gone.subtype = "Square";
  // The page has one markup, at 0. Index 1 is just past the end, 5 is well past it, and NEW_MARKUP
  // is the largest 64-bit value, which a bounds check that adds one would wrap to 0.
  for (std::uint64_t index : {std::uint64_t{1}, std::uint64_t{5}, NEW_MARKUP}) {
    gone.index = index;
    EXPECT_EQ(markup_replace_now(app, doc, 0, gone, true, "Resize Rectangle").error(), "That markup is gone.");
    EXPECT_EQ(markup_delete_now(app, doc, 0, index).error(), "That markup is gone.");
  }
  // Pages count from 0 in calls and from 1 in messages, so page 3 is reported as page 4.
  EXPECT_EQ(markups_add_now(app, doc, 3, {highlight_over(1, 1, 2, 2)}, "Highlight").error(), "There's no page 4.");
  EXPECT_TRUE(doc.file.undo.empty());
  // A refused change must not raise the version either, since caches and open editors are tied to
  // it.
  EXPECT_EQ(doc.file.version, version);

  // The colour change shows its failure in the notice.
  markup_set_colour(app, doc, 0, gone, 2);
  ASSERT_TRUE(app.error_notice);
  EXPECT_EQ(app.error_notice->title, "The markup couldn’t be changed");
  EXPECT_EQ(app.error_notice->detail, "That markup is gone.");
}

TEST_F(MarkupChanges, MovingMarkupsOfOtherProgramsKeepsTheirTextAndStyle) {
  // A note whose text is PDFDocEncoded, a dashed square in CMYK with a fill, a polygon
  // and a stamp, none made here; the page's Annots is a reference to an array.
  open(
      annotated_pdf("4 0 R", {"[5 0 R 6 0 R 7 0 R 8 0 R]",
                              "<< /Type /Annot /Subtype /Text /Rect [10 10 30 30] /Contents <A0352085208D6F6B8E> "
                              "/NM (other-1) >>",
                              "<< /Type /Annot /Subtype /Square /Rect [40 40 80 80] /C [0 0 0 1] /IC [1 0 0] /BS << "
                              "/W 2 /S /D /D [3 2] >> /AP << /N 9 0 R >> >>",
                              "<< /Type /Annot /Subtype /Polygon /Rect [100 100 150 150] /Vertices [100 100 150 100 "
                              "125 150] /C [0 0 1] >>",
                              "<< /Type /Annot /Subtype /Stamp /Rect [0 150 40 190] /AP << /N 9 0 R >> >>",
                              test::pdf_stream("/Type /XObject /Subtype /Form /BBox [0 0 40 40]", "0 0 m 40 40 l S")}));
  MarkupCacheRef cache = doc_markups(app, doc);
  ASSERT_EQ((*cache)[0].size(), 4u);
  EXPECT_EQ((*cache)[0][0].contents, "€5 – “ok”");

  // Each markup is read again just before its change, since the replacement before it has made a
  // new revision.
  Markup note = *markup_get(app, doc, 0, 0);
  note.rect = {60, 110, 80, 130};
  // The false asks for the existing appearance to be kept; true would have it rebuilt.
  ASSERT_TRUE(markup_replace_now(app, doc, 0, note, false, "Move Note"));
  Markup square = *markup_get(app, doc, 0, 1);
  // Adding 5 to the four sides shifts the square without changing its size, from 40 40 80 80 to 45
  // 45 85 85.
  for (float& v : square.rect) v += 5;
  ASSERT_TRUE(markup_replace_now(app, doc, 0, square, false, "Move Rectangle"));
  Markup polygon = *markup_get(app, doc, 0, 2);
  // The rectangle moves by -10 and -20 from 100 100 150 150, and the vertices must follow by the
  // same amount: 125 150 becomes 115 130.
  polygon.rect = {90, 80, 140, 130};
  ASSERT_TRUE(markup_replace_now(app, doc, 0, polygon, false, "Move Markup"));
  EXPECT_EQ(undo_labels(), (std::vector<std::string>{"Move Note", "Move Rectangle", "Move Markup"}));

  EXPECT_EQ((*doc_markups(app, doc))[0][0].contents, "€5 – “ok”");
  QpdfView view(bytes());
  // The array was an object of its own; after a change the page holds it directly.
  EXPECT_FALSE(view.page(0).getKey("/Annots").isIndirect());
  QPDFObjectHandle n = view.annot(0, 0);
  EXPECT_EQ(n.getKey("/Rect").unparse(), "[ 60 110 80 130 ]");
  EXPECT_EQ(decode_pdf_text(n.getKey("/Contents").getStringValue()), "€5 – “ok”");
  EXPECT_EQ(n.getKey("/M").getStringValue().size(), 17u);
  // The note came without a colour, and moving it must not write one.
  EXPECT_FALSE(n.hasKey("/C"));
  QPDFObjectHandle s = view.annot(0, 1);
  EXPECT_EQ(s.getKey("/Rect").unparse(), "[ 45 45 85 85 ]");
  // qpdf prints dictionary keys in sorted order, so D comes first here although the source has W
  // first.
  EXPECT_EQ(s.getKey("/BS").unparse(), "<< /D [ 3 2 ] /S /D /W 2 >>");
  // Four numbers mean CMYK. Writing the colour back as RGB would change the other program's data
  // on a mere move.
  EXPECT_EQ(s.getKey("/C").unparse(), "[ 0 0 0 1 ]");
  EXPECT_EQ(s.getKey("/IC").unparse(), "[ 1 0 0 ]");
  EXPECT_TRUE(s.getKey("/AP").getKey("/N").isStream());
  QPDFObjectHandle p = view.annot(0, 2);
  EXPECT_EQ(p.getKey("/Vertices").unparse(), "[ 90 80 140 80 115 130 ]");
  EXPECT_EQ(p.getKey("/C").unparse(), "[ 0 0 1 ]");

  // Recolouring a stamp writes only Rect, M and C; its appearance stays.
  Markup stamp = *markup_get(app, doc, 0, 3);
  markup_set_colour(app, doc, 0, stamp, 4);
  EXPECT_FALSE(app.error_notice);
  EXPECT_EQ(undo_labels().back(), "Change Colour");
  QpdfView after(bytes());
  QPDFObjectHandle st = after.annot(0, 3);
  QPDFObjectHandle c = st.getKey("/C");
  ASSERT_EQ(c.getArrayNItems(), 3);
  EXPECT_NEAR(c.getArrayItem(0).getNumericValue(), 0.9, 1e-6);
  EXPECT_NEAR(c.getArrayItem(1).getNumericValue(), 0.2, 1e-6);
  EXPECT_NEAR(c.getArrayItem(2).getNumericValue(), 0.18, 1e-6);
  EXPECT_EQ(st.getKey("/Rect").unparse(), "[ 0 150 40 190 ]");
  EXPECT_TRUE(st.getKey("/AP").getKey("/N").isStream());
}

TEST_F(MarkupChanges, OwnMarkupsAreRewrittenOnResizeAndKeepTheirAppearanceOnMove) {
  open(annotated_pdf("[]"));
  ASSERT_TRUE(markups_add_now(app, doc, 0, {highlight_over(10, 10, 90, 20)}, "Highlight"));
  // The object number of the appearance stream tells whether a later change kept the stream or
  // wrote a new one.
  const QPDFObjGen first_ap = QpdfView(bytes()).annot(0, 0).getKey("/AP").getKey("/N").getObjGen();
  Markup moved = *markup_get(app, doc, 0, 0);
  moved.rect = {20, 30, 100, 40};
  moved.quad_points = {{20, 40, 100, 40, 20, 30, 100, 30}};
  // The kept stream still draws at the old coordinates. That works for a move because readers map
  // the form's bounding box onto Rect.
  ASSERT_TRUE(markup_replace_now(app, doc, 0, moved, false, "Move Highlight"));
  {
    QpdfView view(bytes());
    EXPECT_EQ(view.annot(0, 0).getKey("/QuadPoints").unparse(), "[ 20 40 100 40 20 30 100 30 ]");
    EXPECT_EQ(view.annot(0, 0).getKey("/AP").getKey("/N").getObjGen(), first_ap);
  }
  Markup resized = moved;
  resized.rect = {20, 30, 120, 40};
  resized.quad_points = {{20, 40, 120, 40, 20, 30, 120, 30}};
  // With a new size that mapping would stretch the drawing, so this change asks for a rebuilt
  // appearance.
  ASSERT_TRUE(markup_replace_now(app, doc, 0, resized, true, "Resize Highlight"));
  QpdfView view(bytes());
  QPDFObjectHandle form = view.annot(0, 0).getKey("/AP").getKey("/N");
  EXPECT_EQ(form.getDict().getKey("/BBox").unparse(), "[ 20 30 120 40 ]");
  // The path runs around the quad: lower left, lower right, upper right, upper left. Following the
  // stored corner order would cross itself and fill two triangles.
  EXPECT_EQ(test::stream_text(form), "/GS0 gs 1 0.83 0 rg\n20 30 m 120 30 l 120 40 l 20 40 l h f\n");
}

TEST_F(MarkupChanges, ANewTextBoxOutlivesARevisionItDidNotMake) {
  open(annotated_pdf("[]"));
  // Marks the current version as already seen, so that the first sync below finds nothing new.
  doc.annotate.synced_revision = doc.file.version;
  doc.annotate.text_box = TextBoxEditor{0, NEW_MARKUP, {}, 0};
  doc.annotate.note = NoteEditor{0, 0, "typed", "", 0};
  doc.annotate.gesture = MarkupGesture{};
  annotate_sync_revision(doc);
  EXPECT_TRUE(doc.annotate.note);  // same revision: nothing changes
  ++doc.file.version;
  annotate_sync_revision(doc);
  // A new box isn't in the file yet, so a changed file can't make its index wrong and the typed
  // text is kept. The note editor and the gesture refer to what was on the page before and are
  // dropped.
  EXPECT_TRUE(doc.annotate.text_box);
  EXPECT_FALSE(doc.annotate.note);
  EXPECT_FALSE(doc.annotate.gesture);
  // With a real index the box edits an existing markup, which may have moved or gone in the new
  // revision, so it's dropped as well.
  doc.annotate.text_box->index = 0;
  ++doc.file.version;
  annotate_sync_revision(doc);
  EXPECT_FALSE(doc.annotate.text_box);
}

}  // namespace
}  // namespace norvane
