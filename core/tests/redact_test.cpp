/*
 * Checks that redaction takes covered content out of a saved PDF, not merely out of sight. Small
 * documents are built in memory, turned into bytes and sent through a batch of JSON operations,
 * and the saved result is then read back with qpdf and external PDF tools. One table of fixtures
 * drives two audits, plain and encrypted, which search the whole output for the covered word and
 * the original pixels. The other tests pin exact results: rewritten operators, counts in the
 * reply, blanked pixel ranges, and what happens to forms, annotations and resources. Several of
 * them skip the batch and call the redaction functions directly, to fix the geometry with
 * hand-worked numbers.
 */
#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

#include <gtest/gtest.h>

#include "content.h"
#include "edits.h"
#include "ops_document.h"
#include "redact.h"
#include "redact_fixtures.h"

namespace norvane::core {
namespace {

using nlohmann::json;
using test::Builder;
using test::Bytes;
using test::parse;

// The text goes into a PDF literal string unescaped, so it must not hold a backslash or an
// unbalanced parenthesis. The line starts at x 72 with its baseline at y.
std::string line_content(const std::string& text, double y = 720) {
  return "BT /F1 12 Tf 72 " + format_number(y) + " Td (" + text + ") Tj ET\n";
}

// The first argument is one or more bracketed boxes separated by commas. The second is spliced in
// after the list, so it must begin with a comma, as in (, "fill": null).
std::string redact_op(const std::string& rects, const std::string& extra = "") {
  return R"([{"op": "redact", "page": 0, "rects": [)" + rects + "]" + extra + "}]";
}

// The handle refers to an object of the document, so the caller has to keep the shared pointer
// alive while using it.
QPDFObjectHandle page0(const std::shared_ptr<QPDF>& pdf) {
  QPDFObjectHandle page = pdf->getAllPages().at(0);
  return page;
}

// The content of the first page of a saved file, decoded.
std::string first_page_content(const Bytes& bytes) {
  auto pdf = test::load(bytes);
  auto joined = page_contents_joined(*pdf, pdf->getAllPages().at(0).getObjGen());
  // Failure gives an empty string, so a test that only looks for something missing should also
  // check that something is present.
  if (!joined.ok()) return {};
  std::string text = joined.value();
  if (!text.empty() && text.back() == '\n') text.pop_back();  // the joining line feed
  return text;
}

// ---- fixtures of the audit: each puts the word "Secret" under the box ----

Bytes plain_text_page() {
  Builder b;
  b.page(line_content(test::kLine), b.font_resources());
  return b.bytes();
}

// The line is drawn by a form that has no resources of its own; the page has
// none either and inherits them, with the form, from the page tree.
Bytes form_under_inherited_resources() {
  Builder b;
  QPDFObjectHandle form =
      b.stream(line_content(test::kLine), "<< /Type /XObject /Subtype /Form /BBox [0 0 612 792] >>");
  b.page("q /Fm1 Do Q\n");
  QPDFObjectHandle resources = b.font_resources();
  resources.replaceKey("/XObject", QPDFObjectHandle::newDictionary());
  resources.getKey("/XObject").replaceKey("/Fm1", form);
  // Both the font and the form are found only through this dictionary on the root of the page
  // tree, so the redaction has to resolve inherited resources to see the text at all.
  b.pdf.getRoot().getKey("/Pages").replaceKey("/Resources", resources);
  return b.bytes();
}

// The word also stands in the spans' ActualText and Alt (inline and named
// properties) and in the structure elements that hold the spans.
Bytes actual_text_spans() {
  Builder b;
  QPDFObjectHandle resources = b.font_resources();
  // The MCID values tie the two halves together: 0 in the inline properties matches /K 0 of the
  // span element, and 1 here matches the marked-content reference of the paragraph element.
  resources.replaceKey("/Properties", parse("<< /P1 << /Alt (Secret) /MCID 1 >> >>"));
  QPDFObjectHandle page =
      b.page("/Span << /ActualText (Alpha Secret Omega) /MCID 0 >> BDC\n" + line_content(test::kLine) +
                 "EMC\n/P /P1 BDC\n" + line_content("Alpha Secret", 700) + "EMC\n",
             resources);
  page.replaceKey("/StructParents", parse("0"));
  QPDFObjectHandle root = b.pdf.makeIndirectObject(parse("<< /Type /StructTreeRoot >>"));
  QPDFObjectHandle doc = b.pdf.makeIndirectObject(parse("<< /Type /StructElem /S /Document >>"));
  QPDFObjectHandle span = b.pdf.makeIndirectObject(parse("<< /Type /StructElem /S /Span /ActualText (Secret) /K 0 >>"));
  // The paragraph carries the word in /E, the expansion text, so a third key besides ActualText
  // and Alt is exercised.
  QPDFObjectHandle para =
      b.pdf.makeIndirectObject(parse("<< /Type /StructElem /S /P /E (Secret) /K << /Type /MCR /MCID 1 >> >>"));
  // The loop variable is a copy of a handle, but both copies refer to the same indirect object, so
  // the keys land in span and para themselves.
  for (QPDFObjectHandle e : {span, para}) {
    e.replaceKey("/P", doc);
    e.replaceKey("/Pg", page);
  }
  doc.replaceKey("/P", root);
  doc.replaceKey("/K", QPDFObjectHandle::newArray({span, para}));
  root.replaceKey("/K", doc);
  b.pdf.getRoot().replaceKey("/StructTreeRoot", root);
  return b.bytes();
}

// A text note (with its pop-up) and a text field's widget over the box; their
// contents and value hold the word. A link outside the box stays.
Bytes annotations_over_the_box() {
  // The page text is only "Alpha", so the word reaches the file through the annotations alone.
  // With the box [104, 690, 142, 735], the note and the widget overlap it, while the pop-up, the
  // link and the reply lie elsewhere.
  Builder b;
  QPDFObjectHandle page = b.page(line_content("Alpha"), b.font_resources());
  QPDFObjectHandle note = b.pdf.makeIndirectObject(
      parse("<< /Type /Annot /Subtype /Text /Rect [120 715 140 735] /Contents (Secret note) >>"));
  QPDFObjectHandle popup =
      b.pdf.makeIndirectObject(parse("<< /Type /Annot /Subtype /Popup /Rect [300 300 400 400] >>"));
  popup.replaceKey("/Parent", note);
  // Note and pop-up point at each other. Removing only the note from the page would leave its
  // contents reachable through the pop-up's /Parent.
  note.replaceKey("/Popup", popup);
  QPDFObjectHandle widget = b.pdf.makeIndirectObject(
      parse("<< /Type /Annot /Subtype /Widget /FT /Tx /T (name) /V (Secret value) /Rect [100 700 150 712] >>"));
  QPDFObjectHandle link = b.pdf.makeIndirectObject(parse("<< /Type /Annot /Subtype /Link /Rect [10 10 50 50] >>"));
  QPDFObjectHandle reply =
      b.pdf.makeIndirectObject(parse("<< /Type /Annot /Subtype /Text /Rect [500 500 520 520] /Contents (Agreed) >>"));
  // The reply is kept but refers to the note, which makes it another path by which the removed
  // contents could stay in the file.
  reply.replaceKey("/IRT", note);
  page.replaceKey("/Annots", QPDFObjectHandle::newArray({note, popup, widget, link, reply}));
  QPDFObjectHandle form = b.pdf.makeIndirectObject(QPDFObjectHandle::newDictionary());
  // The widget is also its own field, so it is listed in /Fields and in the calculation order /CO
  // as well as on the page. All three references have to go for its value to leave.
  form.replaceKey("/Fields", QPDFObjectHandle::newArray({widget}));
  form.replaceKey("/CO", QPDFObjectHandle::newArray({widget}));
  b.pdf.getRoot().replaceKey("/AcroForm", form);
  return b.bytes();
}

// Gray pixels 1..255 (never 0, so blanked pixels can be counted), distinct enough
// that the original data can be searched for in a file.
std::string gray_pixels(std::size_t count, std::uint32_t seed = 12345) {
  // A linear congruential generator on 32-bit unsigned arithmetic, where overflow wraps by
  // definition. The upper half of the state modulo 255 gives 0..254, and adding 1 gives 1..255.
  // The same seed repeats the same bytes, which lets a test regenerate the original instead of
  // storing it; a shorter result is the beginning of a longer one.
  std::string data(count, '\0');
  std::uint32_t state = seed;
  for (char& c : data) {
    state = state * 1103515245u + 12345u;
    c = static_cast<char>(1 + (state >> 16) % 255);
  }
  return data;
}

// A 100 × 50 gray image drawn 200 × 100 points at (50, 700), with "Secret"
// written across it.
Bytes image_page() {
  Builder b;
  QPDFObjectHandle image = b.stream(
      gray_pixels(100 * 50),
      "<< /Type /XObject /Subtype /Image /Width 100 /Height 50 /ColorSpace /DeviceGray /BitsPerComponent 8 >>");
  QPDFObjectHandle resources = b.font_resources();
  resources.replaceKey("/XObject", QPDFObjectHandle::newDictionary());
  resources.getKey("/XObject").replaceKey("/Im1", image);
  // The matrix scales the unit square to 200 by 100 points, so one pixel covers 2 by 2 points. The
  // image spans x 50..250 and y 700..800, and its first row is at the top.
  b.page("q 200 0 0 100 50 700 cm /Im1 Do Q\n" + line_content(test::kLine), resources);
  return b.bytes();
}
// The right edge at 400 lies beyond the image's edge at 250, so the blanked range also has to be
// cut off at the last column.
const char* kImageBox = "[150, 720, 400, 760]";

// The same picture in RGB with an alpha channel whose values are distinctive,
// and "Secret" across it.
Bytes image_with_alpha_page() {
  Builder b;
  QPDFObjectHandle alpha = b.stream(
      gray_pixels(100 * 50),
      "<< /Type /XObject /Subtype /Image /Width 100 /Height 50 /ColorSpace /DeviceGray /BitsPerComponent 8 >>");
  // Another seed than the alpha channel's, so that the two originals are distinct byte sequences
  // and each can be searched for by itself.
  QPDFObjectHandle image =
      b.stream(gray_pixels(100 * 50 * 3, 777),
               "<< /Type /XObject /Subtype /Image /Width 100 /Height 50 /ColorSpace /DeviceRGB /BitsPerComponent 8 >>");
  image.getDict().replaceKey("/SMask", alpha);
  QPDFObjectHandle resources = b.font_resources();
  resources.replaceKey("/XObject", QPDFObjectHandle::newDictionary());
  resources.getKey("/XObject").replaceKey("/Im1", image);
  b.page("q 200 0 0 100 50 700 cm /Im1 Do Q\n" + line_content(test::kLine), resources);
  return b.bytes();
}

// One row of the audit: a fixture, the batch to run on it, and the raw data that has to be gone
// afterwards.
struct AuditCase {
  const char* name;
  Bytes (*make)();
  // A complete JSON list. It must end with the closing bracket, because the encrypted audit cuts
  // off that last character to append another operation.
  std::string ops;
  std::vector<std::string> originals;  // stream data that must not stay in the file
};

// The box [104, 690, 142, 735] is tall enough for both lines of the tagged fixture, with baselines
// at 720 and 700. The image cases pass two boxes, one for the picture and one for the word. The
// final case runs remove_text, so that the text operation meets the same standard as redact.
std::vector<AuditCase> audit_cases() {
  return {
      {"plain text", plain_text_page, redact_op(test::kSecretBox), {}},
      {"form under inherited resources", form_under_inherited_resources, redact_op(test::kSecretBox), {}},
      {"actual text spans", actual_text_spans, redact_op("[104, 690, 142, 735]"), {}},
      {"annotations", annotations_over_the_box, redact_op("[104, 690, 142, 735]", R"(, "fill": null)"), {}},
      {"image", image_page, redact_op(std::string(kImageBox) + ", " + test::kSecretBox), {gray_pixels(100 * 50)}},
      {"image with alpha",
       image_with_alpha_page,
       redact_op(std::string(kImageBox) + ", " + test::kSecretBox),
       {gray_pixels(100 * 50), gray_pixels(100 * 50 * 3, 777)}},
      {"text removal", plain_text_page, R"([{"op": "remove_text", "page": 0, "rects": [[106, 715, 141, 730]]}])", {}},
  };
}

// Every fixture through the operation: the word is gone from the extracted text
// and from every stream and string of the file, and the original images with it.
TEST(RedactionAudit, CoveredContentLeavesTheFile) {
  for (const AuditCase& c : audit_cases()) {
    SCOPED_TRACE(c.name);
    const Bytes input = c.make();
    // Guards against a fixture that never held the word, which would pass every check below. A
    // miss returns npos, the largest size_t, and two misses add up, with wrap-around, to 2 * npos.
    // A real position in either text gives a different sum, so finding the word in one of them is
    // enough.
    ASSERT_NE(test::pdftotext(input).find("Secret") + test::decompressed(input).find("Secret"), 2 * std::string::npos);
    const test::Redacted out = test::apply(input, c.ops);
    ASSERT_TRUE(out.ok) << out.error.field << ": " << out.error.message;
    // The streams are expanded first, because a search in compressed data would miss content that
    // is still there.
    const std::string file = test::decompressed(out.bytes);
    test::expect_word_gone(test::pdftotext(out.bytes), file, "Secret");
    for (const std::string& original : c.originals) {
      EXPECT_EQ(file.find(original), std::string::npos) << "an original image stayed in the file";
    }
    // Removing objects and rewriting streams must also leave a file whose structure qpdf accepts
    // without errors or warnings.
    EXPECT_EQ(test::run_qpdf("--check", out.bytes).exit_code, 0);
  }
}

// The same audit with an encrypt in the batch: the file is decrypted with its password
// and must hold none of the covered content (pruning runs for encrypted batches too).
TEST(RedactionAudit, CoveredContentLeavesAnEncryptedFileToo) {
  for (const AuditCase& c : audit_cases()) {
    SCOPED_TRACE(c.name);
    std::string ops = c.ops;
    ops.pop_back();  // the closing bracket of the list
    // The batch becomes one list with the redaction first and the encryption second. The owner
    // password is left empty, and the user password opens the file below.
    ops += R"(, {"op": "encrypt", "user_password": "pw", "owner_password": ""}])";
    const test::Redacted out = test::apply(c.make(), ops);
    ASSERT_TRUE(out.ok) << out.error.field << ": " << out.error.message;
    const std::string file = test::decompressed(out.bytes, "pw");
    // An empty string would satisfy all the searches for missing content, so a file that failed to
    // open has to stop the test here.
    ASSERT_FALSE(file.empty()) << "the file did not open with its password";
    test::expect_word_gone(test::pdftotext(out.bytes, "pw"), file, "Secret");
    for (const std::string& original : c.originals)
      EXPECT_EQ(file.find(original), std::string::npos) << "an original image stayed in the encrypted file";
  }
}

// The removed glyphs are replaced by a number that moves the text position by the same distance.
// In Helvetica's widths S, e, c, r, e and t add up to 667 + 556 + 500 + 333 + 556 + 278 = 2890
// thousandths of the font size. TJ numbers are subtracted from the position, so the gap is written
// as -2890.
TEST(Redact, KeptWordsStayWhereTheyWere) {
  const Bytes input = plain_text_page();
  const test::Redacted out = test::apply(input, redact_op(test::kSecretBox, R"(, "fill": null)"));
  ASSERT_TRUE(out.ok) << out.error.message;
  // The whole result object is compared, so a counter that is added, renamed or unexpectedly
  // raised fails here too.
  EXPECT_EQ(out.reply["results"][0], json::parse(R"({"glyphs_removed": 6, "runs_removed_whole": 0, "images_changed": 0,
                            "images_removed": 0, "paths_removed": 0, "annotations_removed": 0})"));
  const auto before = test::word_left_edges(input);
  const auto after = test::word_left_edges(out.bytes);
  // Checked before the lookups below, since at() throws for a word that is not in the map.
  ASSERT_TRUE(before.contains("Omega") && after.contains("Omega") && after.contains("Alpha"));
  EXPECT_NEAR(after.at("Omega"), before.at("Omega"), 0.01);
  EXPECT_NEAR(after.at("Alpha"), before.at("Alpha"), 0.01);
  EXPECT_FALSE(after.contains("Secret"));
  // One TJ: the kept words and one number for the removed word.
  EXPECT_NE(first_page_content(out.bytes).find("[(Alpha ) -2890 ( Omega)] TJ"), std::string::npos)
      << first_page_content(out.bytes);
}

// Runs of one page through redact_content directly: the content, a font and the
// box, and what the run becomes.
struct RunCase {
  const char* name;
  std::string font;  // the F1 font dictionary
  std::string content;
  EditRect box;
  // False removes a glyph whose extent overlaps the box; true removes it only when its centre lies
  // in the box, edges included.
  bool by_centre;
  std::string expected;  // the encoded content
  std::uint64_t glyphs_removed;
  // Runs dropped entirely because their glyphs could not be placed. Their glyphs are counted in
  // glyphs_removed as well.
  std::uint64_t runs_removed_whole;
};

TEST(RedactContent, RunsAreRebuiltOrRemovedWhole) {
  // The list begins at code 32, the space, and its last three entries belong to A, B and C.
  const std::string widths =
      "<< /Type /Font /Subtype /Type1 /BaseFont /Custom /FirstChar 32 /Widths [250 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 "
      "0 0 0 0 0 0 0 0 0 0 0 0 0 0 500 600 700] >>";
  // Without widths the glyphs cannot be placed, so the box cannot pick some of them out. The case
  // with a box at 12..13 shows that the run goes whole, instead of staying because it might not be
  // touched.
  const std::string unknown = "<< /Type /Font /Subtype /Type1 /BaseFont /Unknown >>";
  // Identity-H reads two bytes per glyph, and without a /W array each glyph takes the default
  // width of 500. At size 10 the second glyph spans 5..10, so the box 5.5..9 touches only that
  // one.
  const std::string type0 =
      "<< /Type /Font /Subtype /Type0 /BaseFont /Cid /Encoding /Identity-H /DescendantFonts [<< /Type /Font "
      "/Subtype /CIDFontType2 /DW 500 >>] >>";
  // At size 10 with widths A 500, B 600, space 250, C 700: A spans 0..5, B 5..11.5, space 11.5..16, C 16..23.5
  // (with Tc 0.5 and Tw 2 in the first case).
  const std::vector<RunCase> cases = {
      {"the worked example: B and the space go",
       widths,
       "BT /F1 10 Tf 0.5 Tc 2 Tw (AB C) Tj ET",
       {6, -5, 15, 15},
       false,
       "BT\n/F1 10 Tf\n0.5 Tc\n2 Tw\n[(A) -1150 (C)] TJ\nET\n",
       2,
       0},
      {"all glyphs: one number keeps later text in place",
       widths,
       "BT /F1 10 Tf (AB) Tj (C) Tj ET",
       {-1, -5, 10.9, 15},
       false,
       "BT\n/F1 10 Tf\n[-1100] TJ\n(C) Tj\nET\n",
       2,
       0},
      {"numbers between kept glyphs merge; a trailing one survives",
       widths,
       "BT /F1 10 Tf [(A) -100 (B) 50 (C) 30] TJ ET",
       {5.5, -5, 11, 15},
       false,
       "BT\n/F1 10 Tf\n[(A) -650 (C) 30] TJ\nET\n",
       1,
       0},
      {"a font without widths loses the run whole",
       unknown,
       "BT /F1 10 Tf (AB) Tj ET",
       {12, -5, 13, 15},
       false,
       "BT\n/F1 10 Tf\nET\n",
       2,
       1},
      {"a single quote removed whole still moves to the next line",
       unknown,
       "BT /F1 10 Tf 12 TL (AB) ' ET",
       {0, -20, 30, 20},
       false,
       "BT\n/F1 10 Tf\n12 TL\nT*\nET\n",
       2,
       1},
      {"a double quote removed whole keeps its spacings",
       unknown,
       "BT /F1 10 Tf 1 2 (AB) \" ET",
       {0, -20, 30, 20},
       false,
       "BT\n/F1 10 Tf\n1 Tw\n2 Tc\nT*\nET\n",
       2,
       1},
      {"two-byte text is written in hexadecimal",
       type0,
       "BT /F1 10 Tf <000100020003> Tj ET",
       {5.5, -5, 9, 15},
       false,
       "BT\n/F1 10 Tf\n[<0001> -500 <0003>] TJ\nET\n",
       1,
       0},
      {"by centre: a glyph reaching into the box stays",
       widths,
       "BT /F1 10 Tf (AB) Tj ET",
       {4, -5, 7.9, 15},
       true,
       "BT\n/F1 10 Tf\n(AB) Tj\nET\n",
       0,
       0},
      {"by centre: a centre on the edge goes",
       widths,
       "BT /F1 10 Tf (AB) Tj ET",
       {4, -5, 8, 15},
       true,
       "BT\n/F1 10 Tf\n[(A) -600] TJ\nET\n",
       1,
       0},
  };
  // The quote operators do more than show text: a single quote moves to the next line, and a
  // double quote also sets word and character spacing. When their run is dropped, these effects
  // must remain as T*, Tw and Tc, or the text that follows would shift.
  for (const RunCase& c : cases) {
    SCOPED_TRACE(c.name);
    Builder b;
    QPDFObjectHandle resources = parse("<< /Font << >> >>");
    resources.getKey("/Font").replaceKey("/F1", b.pdf.makeIndirectObject(parse(c.font)));
    auto ops = parse_content(c.content);
    ASSERT_TRUE(ops.ok());
    RedactOptions options;
    options.boxes = {c.box};
    options.glyph_by_centre = c.by_centre;
    RedactionStats stats;
    // The default matrix leaves the content's coordinates unchanged, so the boxes in the table can
    // be read directly against the text positions.
    auto out = redact_content(b.pdf, ops.value(), resources, Matrix{}, options, {}, 0, stats, nullptr);
    ASSERT_TRUE(out.ok());
    // The set of hexadecimal strings travels from the rewriting to the encoder. Without it the
    // two-byte codes would not be written in the form expected here.
    EXPECT_EQ(encode_operations(out.value().operations, out.value().hex_strings), c.expected);
    EXPECT_EQ(stats.glyphs_removed, c.glyphs_removed);
    EXPECT_EQ(stats.runs_removed_whole, c.runs_removed_whole);
  }
}

// With the box 10..90, the rectangle 11..89 lies wholly inside and goes. The same rectangle used
// with W stays, because dropping a clip would change what later operators show. In the last case
// only the short line goes, since the long one reaches out of the box to x 200.
TEST(RedactContent, PathsWhollyInsideABoxGoUnlessTheyClip) {
  struct Case {
    const char* content;
    std::uint64_t removed;
    const char* expected;
  } cases[] = {
      {"10 10 80 80 re f", 0, "10 10 80 80 re\nf\n"},  // equal to the box: its widened box sticks out
      {"11 11 78 78 re f", 1, ""},
      {"q 11 11 78 78 re W n Q", 0, "q\n11 11 78 78 re\nW\nn\nQ\n"},
      {"20 20 m 30 30 l S 0 0 m 200 0 l S", 1, "0 0 m\n200 0 l\nS\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content);
    Builder b;
    auto ops = parse_content(c.content);
    ASSERT_TRUE(ops.ok());
    RedactOptions options;
    options.boxes = {{10, 10, 90, 90}};
    // Paths are removed only on request; the run cases above leave this option at its default.
    options.remove_paths = true;
    RedactionStats stats;
    auto out =
        redact_content(b.pdf, ops.value(), QPDFObjectHandle::newDictionary(), Matrix{}, options, {}, 0, stats, nullptr);
    ASSERT_TRUE(out.ok());
    EXPECT_EQ(stats.paths_removed, c.removed);
    EXPECT_EQ(encode_operations(out.value().operations), c.expected);
  }
}

// The first image covers 0..10 in both directions and meets the box 9..20 only at its corner,
// which is enough to remove it whole. The second covers 50..60 and stays. The operators around the
// removed image remain, so q and Q are still balanced.
TEST(RedactContent, InlineImagesTouchedGoWholeAndOthersSurviveEncoding) {
  Builder b;
  auto ops = parse_content(
      "q 10 0 0 10 0 0 cm BI /W 2 /H 1 /CS /G /BPC 8 ID \x01\x02 EI Q "
      "q 10 0 0 10 50 50 cm BI /W 1 /H 1 /CS /G /BPC 8 ID \x03 EI Q");
  ASSERT_TRUE(ops.ok());
  RedactOptions options;
  options.boxes = {{9, 9, 20, 20}};
  options.remove_images = true;
  RedactionStats stats;
  auto out =
      redact_content(b.pdf, ops.value(), QPDFObjectHandle::newDictionary(), Matrix{}, options, {}, 0, stats, nullptr);
  ASSERT_TRUE(out.ok());
  EXPECT_EQ(stats.images_removed, 1u);
  const std::string encoded = encode_operations(out.value().operations);
  EXPECT_EQ(encoded, "q\n10 0 0 10 0 0 cm\nQ\nq\n10 0 0 10 50 50 cm\nBI /W 1 /H 1 /CS /G /BPC 8 ID \x03 EI\nQ\n");
  // Reading the output again shows that the binary data of the kept image survives the encoding.
  // It counts as one operation, next to two q, two cm and two Q, which makes seven.
  auto reparsed = parse_content(encoded);
  ASSERT_TRUE(reparsed.ok());
  EXPECT_EQ(reparsed.value().size(), 7u);
}

// One image drawn on a page with the matrix, redacted with one box.
struct ImageRun {
  test::Redacted out;
  // Held together with the drawn object, because a qpdf handle depends on the document that owns
  // it. It stays null when the operation failed.
  std::shared_ptr<QPDF> pdf;
  QPDFObjectHandle drawn;  // what the page draws as NorvaRedacted1, when it does
};

// Builds a page that draws just this image, redacts it without a fill and loads the saved file
// again. The callback for making the image receives the builder, so that the stream belongs to the
// same document as the page. An uninitialized drawn handle after a successful run means that no
// replacement was listed.
ImageRun redact_one_image(const std::function<QPDFObjectHandle(Builder&)>& make_image, const std::string& matrix,
                          const std::string& box, const RasterizeCallback& rasterize = {}) {
  Builder b;
  QPDFObjectHandle resources = parse("<< /XObject << >> >>");
  resources.getKey("/XObject").replaceKey("/Im1", make_image(b));
  b.page("q " + matrix + " cm /Im1 Do Q", resources);
  ImageRun run;
  run.out = test::apply(b.bytes(), redact_op(box, R"(, "fill": null)"), rasterize);
  if (!run.out.ok) return run;
  run.pdf = test::load(run.out.bytes);
  QPDFObjectHandle xobjects = page0(run.pdf).getKey("/Resources").getKey("/XObject");
  if (xobjects.hasKey("/NorvaRedacted1")) run.drawn = xobjects.getKey("/NorvaRedacted1");
  return run;
}

// Decodes with all filters, lossy ones included, so the tests compare samples and not stored
// bytes.
std::string stream_data(QPDFObjectHandle stream) {
  auto data = stream.getStreamData(qpdf_dl_all);
  return std::string(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
}

std::size_t zeros(const std::string& data) { return std::count(data.begin(), data.end(), '\0'); }

// At 2 points per pixel, the box starts at column (150 - 50) / 2 = 50 and covers rows (800 - 760)
// / 2 = 20 up to (800 - 720) / 2 = 40, not included. A margin of one pixel on each side gives
// columns 49..99, cut off at the image's edge, and rows 19..40. That is 51 * 22 = 1122 pixels.
TEST(RedactImage, CoveredPixelsAreBlankedInACopy) {
  const std::string pixels = gray_pixels(100 * 50);
  const auto gray = [&](Builder& b) {
    return b.stream(pixels,
                    "<< /Type /XObject /Subtype /Image /Width 100 /Height 50 /ColorSpace /DeviceGray "
                    "/BitsPerComponent 8 >>");
  };
  ImageRun run = redact_one_image(gray, "200 0 0 100 50 700", kImageBox);
  ASSERT_TRUE(run.out.ok) << run.out.error.message;
  EXPECT_EQ(run.out.reply["results"][0]["images_changed"], 1);
  ASSERT_TRUE(run.drawn.isStream());
  const std::string blanked = stream_data(run.drawn);
  ASSERT_EQ(blanked.size(), pixels.size());
  // Columns 49..99 of rows 19..40, and nothing else.
  EXPECT_EQ(zeros(blanked), 1122u);
  EXPECT_EQ(blanked[19 * 100 + 49], 0);
  EXPECT_EQ(blanked[40 * 100 + 99], 0);
  // The neighbours just above and just left of the first blanked pixel keep their values, so the
  // margin is exactly one pixel.
  EXPECT_EQ(blanked[18 * 100 + 49], pixels[18 * 100 + 49]);
  EXPECT_EQ(blanked[19 * 100 + 48], pixels[19 * 100 + 48]);
  // pdfimages lists one image: the copy.
  const std::string listed = test::run_tool("pdfimages -list", run.out.bytes);
  // Two header lines and one line for the image make three line feeds; a second listed image would
  // add a fourth.
  EXPECT_EQ(std::count(listed.begin(), listed.end(), '\n'), 3) << listed;
  EXPECT_EQ(test::decompressed(run.out.bytes).find(pixels), std::string::npos);
}

// The mask has 50 by 25 samples over the same 200 by 100 points, so each one covers 4 by 4 points
// and the box has to be converted anew. Reusing the picture's pixel range would blank the wrong
// part. The mask starts out as all 0xff, so each zero found later comes from the blanking.
TEST(RedactImage, MasksAreBlankedInTheirOwnGrid) {
  // An RGB picture with an alpha channel at half its resolution.
  const auto with_alpha = [](Builder& b) {
    QPDFObjectHandle alpha = b.stream(std::string(50 * 25, '\xff'),
                                      "<< /Type /XObject /Subtype /Image /Width 50 /Height 25 /ColorSpace /DeviceGray "
                                      "/BitsPerComponent 8 >>");
    QPDFObjectHandle image = b.stream(std::string(100 * 50 * 3, '\x80'),
                                      "<< /Type /XObject /Subtype /Image /Width 100 /Height 50 /ColorSpace /DeviceRGB "
                                      "/BitsPerComponent 8 >>");
    image.getDict().replaceKey("/SMask", alpha);
    return image;
  };
  ImageRun run = redact_one_image(with_alpha, "200 0 0 100 50 700", kImageBox);
  ASSERT_TRUE(run.out.ok) << run.out.error.message;
  EXPECT_EQ(run.out.reply["results"][0]["images_changed"], 1);
  ASSERT_TRUE(run.drawn.isStream());
  QPDFObjectHandle mask = run.drawn.getDict().getKey("/SMask");
  ASSERT_TRUE(mask.isStream());
  const std::string alpha = stream_data(mask);
  ASSERT_EQ(alpha.size(), 50u * 25u);
  // Columns floor(25) - 1 = 24 .. 49 of rows floor(10) - 1 = 9 .. ceil(20) + 1 = 21 (exclusive).
  EXPECT_EQ(zeros(alpha), 26u * 12u);
  EXPECT_EQ(alpha[9 * 50 + 24], 0);
  EXPECT_EQ(alpha[8 * 50 + 24], '\xff');
  EXPECT_NE(test::run_tool("pdfimages -list", run.out.bytes).find("smask"), std::string::npos);

  // A mask that cannot be decoded takes the placement with it.
  const auto undecodable_mask = [&](Builder& b) {
    QPDFObjectHandle image = with_alpha(b);
    // Only the declared filter changes, while the stored bytes stay as they were, so the picture
    // remains readable and its mask does not.
    image.getDict().getKey("/SMask").getDict().replaceKey("/Filter", parse("/JBIG2Decode"));
    return image;
  };
  ImageRun removed = redact_one_image(undecodable_mask, "200 0 0 100 50 700", kImageBox);
  ASSERT_TRUE(removed.out.ok);
  EXPECT_EQ(removed.out.reply["results"][0]["images_removed"], 1);
  // No copy may be drawn in this case: a picture without its mask, or with one that was never
  // blanked, would not be an acceptable result.
  EXPECT_FALSE(removed.drawn.isInitialized());
}

TEST(RedactImage, AStencilOnlyTheHostCanReadStaysAStencil) {
  // 16 × 8, stored in a filter the core does not decode; the host paints it all.
  const auto stencil = [](Builder& b) {
    return b.stream("\x00\x01",
                    "<< /Type /XObject /Subtype /Image /Width 16 /Height 8 /ImageMask true /BitsPerComponent 1 "
                    "/Decode [1 0] /Filter /CCITTFaxDecode >>");
  };
  std::uint32_t asked_width = 0;
  // Stands in for the host's decoder and returns three zero bytes per pixel, which is black. It
  // records the width to show that it was asked for the stencil's own size.
  const RasterizeCallback all_black = [&](std::span<const std::uint8_t>, std::uint32_t w, std::uint32_t h) {
    asked_width = w;
    return std::optional<std::vector<std::uint8_t>>(std::vector<std::uint8_t>(std::size_t{w} * h * 3, 0));
  };
  // The box covers the right half: columns 7..15 with the margin.
  ImageRun run = redact_one_image(stencil, "160 0 0 80 0 0", "[80, -10, 200, 100]", all_black);
  ASSERT_TRUE(run.out.ok) << run.out.error.message;
  EXPECT_EQ(asked_width, 16u);
  ASSERT_TRUE(run.drawn.isStream());
  QPDFObjectHandle dict = run.drawn.getDict();
  EXPECT_TRUE(dict.getKey("/ImageMask").isBool() && dict.getKey("/ImageMask").getBoolValue());
  EXPECT_EQ(dict.getKey("/BitsPerComponent").getIntValue(), 1);
  EXPECT_FALSE(dict.hasKey("/ColorSpace"));
  // Without /Decode a 0 bit paints and a 1 bit does not. The source declares the reverse, so
  // carrying its /Decode over to the new bits would swap painted and unpainted areas.
  EXPECT_FALSE(dict.hasKey("/Decode"));
  const std::string bits = stream_data(run.drawn);
  // Sixteen one-bit pixels take two bytes per row, and eight rows make 16 bytes. One pixel covers
  // 10 points, so the box edge at 80 falls on column 8 and the margin moves it to 7. That is the
  // lowest bit of the first byte, hence 0x01 followed by 0xff.
  ASSERT_EQ(bits.size(), 16u);
  for (int row = 0; row < 8; ++row) {
    EXPECT_EQ(static_cast<unsigned char>(bits[row * 2]), 0x01) << row;      // painted but column 7
    EXPECT_EQ(static_cast<unsigned char>(bits[row * 2 + 1]), 0xff) << row;  // unpainted under the box
  }
  // Without the host the placement goes.
  ImageRun alone = redact_one_image(stencil, "160 0 0 80 0 0", "[80, -10, 200, 100]");
  ASSERT_TRUE(alone.out.ok);
  EXPECT_EQ(alone.out.reply["results"][0]["images_removed"], 1);
}

// The turned image has its corners at (100, 100), (170.71, 170.71), (100, 241.42) and (29.29,
// 170.71). The box near (35, 105) is inside the bounding box of these points but off the image
// itself, and the placement still goes. The flattened one has a matrix with determinant zero,
// which cannot be inverted to find the pixels under the box.
TEST(RedactImage, PlacementsThatCannotBeBlankedAreRemoved) {
  const auto gray = [](Builder& b) {
    return b.stream(gray_pixels(100),
                    "<< /Type /XObject /Subtype /Image /Width 10 /Height 10 /ColorSpace /DeviceGray "
                    "/BitsPerComponent 8 >>");
  };
  struct Case {
    const char* name;
    std::string matrix;
    std::string box;
  } cases[] = {
      // Turned 45 degrees: the box lies in an empty corner of the placement's bounding box.
      {"a box beside a turned image", "70.71 70.71 -70.71 70.71 100 100", "[30, 100, 40, 110]"},
      {"a flattened placement", "100 0 0 0 100 100", "[150, 90, 160, 110]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ImageRun run = redact_one_image(gray, c.matrix, c.box);
    ASSERT_TRUE(run.out.ok) << run.out.error.message;
    EXPECT_EQ(run.out.reply["results"][0]["images_removed"], 1);
    EXPECT_EQ(run.out.reply["results"][0]["images_changed"], 0);
    // Dropping the draw is not enough; the image data itself has to be missing from the saved
    // file.
    EXPECT_EQ(test::decompressed(run.out.bytes).find(gray_pixels(100)), std::string::npos);
  }
}

// Covers the outcomes for a drawn form: rewritten as a copy, left alone because it is off the box,
// or given up because its content cannot be reached.
TEST(Redact, FormsAreRewrittenAsCopiesOrLoseTheirDraw) {
  Builder b;
  // A stale DP (the short name of DecodeParms) must not reach the copy's new data.
  QPDFObjectHandle good = b.stream(line_content(test::kLine),
                                   "<< /Type /XObject /Subtype /Form /BBox [0 0 612 792] /DP << /Columns 4 >> >>");
  QPDFObjectHandle elsewhere =
      b.stream(line_content("Elsewhere", 100), "<< /Type /XObject /Subtype /Form /BBox [0 0 612 200] >>");
  QPDFObjectHandle broken = b.stream("no deflate data", "<< /Type /XObject /Subtype /Form /BBox [0 0 612 792] >>");
  // Set after the stream is made, so the plain bytes are stored unchanged under a filter that
  // cannot decode them.
  broken.getDict().replaceKey("/Filter", parse("/FlateDecode"));
  // Nine forms deep: the innermost content lies past the depth that is entered.
  QPDFObjectHandle deep =
      b.stream(line_content(test::kLine), "<< /Type /XObject /Subtype /Form /BBox [0 0 612 792] >>");
  // Each round wraps the previous form in a new one with its own resources, where /Fm names the
  // form inside. After the loop the handle refers to the outermost of ten nested forms, and the
  // text sits in the innermost.
  for (int level = 0; level < 9; ++level) {
    QPDFObjectHandle outer = b.stream("/Fm Do", "<< /Type /XObject /Subtype /Form /BBox [0 0 612 792] >>");
    outer.getDict().replaceKey("/Resources", parse("<< /XObject << >> >>"));
    outer.getDict().getKey("/Resources").getKey("/XObject").replaceKey("/Fm", deep);
    deep = outer;
  }
  QPDFObjectHandle resources = b.font_resources();
  resources.replaceKey("/XObject", QPDFObjectHandle::newDictionary());
  for (auto [name, form] :
       {std::pair{"/Good", good}, {"/Elsewhere", elsewhere}, {"/Broken", broken}, {"/Deep", deep}}) {
    resources.getKey("/XObject").replaceKey(name, form);
  }
  b.page("/Good Do /Elsewhere Do /Broken Do /Deep Do", resources);
  const Bytes input = b.bytes();

  const test::Redacted out = test::apply(input, redact_op(test::kSecretBox, R"(, "fill": null)"));
  ASSERT_TRUE(out.ok) << out.error.message;
  // Good is rewritten; Elsewhere lies off the box and stays; Broken cannot be
  // read and Deep cannot be followed to the bottom, so both lose their draw.
  EXPECT_EQ(first_page_content(out.bytes), "/NorvaForm1 Do\n/Elsewhere Do\n/NorvaForm2 Do\n");
  // All six come from the first form. The text at the bottom of the nested forms is not counted
  // glyph by glyph, as it leaves together with a draw.
  EXPECT_EQ(out.reply["results"][0]["glyphs_removed"], 6);
  // Form draws that are given up are counted with the images: the unreadable form's on the page,
  // and one inside the nested forms, whose outer level is still drawn as a copy.
  EXPECT_EQ(out.reply["results"][0]["images_removed"], 2);
  auto pdf = test::load(out.bytes);
  QPDFObjectHandle copy = page0(pdf).getKey("/Resources").getKey("/XObject").getKey("/NorvaForm1");
  ASSERT_TRUE(copy.isStream());
  EXPECT_EQ(copy.getDict().getKey("/BBox").unparse(), "[ 0 0 612 792 ]");
  // The copy holds newly written data, so parameters that described the old encoding would make
  // readers decode it wrongly.
  EXPECT_FALSE(copy.getDict().hasKey("/DecodeParms"));
  EXPECT_FALSE(copy.getDict().hasKey("/DP"));
  test::expect_word_gone(out.bytes, "Secret");
  EXPECT_NE(test::pdftotext(out.bytes).find("Elsewhere"), std::string::npos);
}

TEST(Redact, AnnotationsAndFieldsOverTheBoxLeave) {
  const test::Redacted out = test::apply(annotations_over_the_box(), redact_op("[104, 690, 142, 735]"));
  ASSERT_TRUE(out.ok) << out.error.message;
  // The note and the widget count; the pop-up goes with its note uncounted.
  EXPECT_EQ(out.reply["results"][0]["annotations_removed"], 2);
  auto pdf = test::load(out.bytes);
  QPDFObjectHandle annots = page0(pdf).getKey("/Annots");
  // Of the five annotations the link and the reply remain, in their former order. The reply has
  // lost its /IRT, which would otherwise point at the removed note.
  ASSERT_EQ(annots.getArrayNItems(), 2);
  EXPECT_EQ(annots.getArrayItem(0).getKey("/Subtype").getName(), "/Link");
  EXPECT_FALSE(annots.getArrayItem(1).hasKey("/IRT"));
  QPDFObjectHandle form = pdf->getRoot().getKey("/AcroForm");
  EXPECT_EQ(form.getKey("/Fields").getArrayNItems(), 0);
  EXPECT_EQ(form.getKey("/CO").getArrayNItems(), 0);

  // Kept annotations: nothing of them changes.
  const test::Redacted kept =
      test::apply(annotations_over_the_box(), redact_op("[104, 690, 142, 735]", R"(, "keep_annotations": true)"));
  ASSERT_TRUE(kept.ok);
  EXPECT_EQ(kept.reply["results"][0]["annotations_removed"], 0);
  auto kept_pdf = test::load(kept.bytes);
  EXPECT_EQ(page0(kept_pdf).getKey("/Annots").getArrayNItems(), 5);
}

// Emptying has to travel upwards: the widget leaves the field, the emptied field leaves its group,
// and the group stays because it still has another child.
TEST(PruneFormFields, EmptiedFieldsLeaveTheirParentsButTreeNodesStay) {
  Builder b;
  QPDFObjectHandle widget = b.pdf.makeIndirectObject(parse("<< /Subtype /Widget >>"));
  QPDFObjectHandle other = b.pdf.makeIndirectObject(parse("<< /Subtype /Widget >>"));
  QPDFObjectHandle field = b.pdf.makeIndirectObject(parse("<< /T (a) >>"));
  field.replaceKey("/Kids", QPDFObjectHandle::newArray({widget}));
  QPDFObjectHandle group = b.pdf.makeIndirectObject(parse("<< /T (g) >>"));
  group.replaceKey("/Kids", QPDFObjectHandle::newArray({field, other}));
  // This field has no children from the start. It must stay, because only fields emptied by the
  // pruning are to go.
  QPDFObjectHandle empty = b.pdf.makeIndirectObject(parse("<< /T (e) /Kids [] >>"));
  QPDFObjectHandle form = QPDFObjectHandle::newDictionary();
  form.replaceKey("/Fields", QPDFObjectHandle::newArray({group, empty}));
  b.pdf.getRoot().replaceKey("/AcroForm", form);
  b.page("");
  QPDFObjectHandle tree = b.pdf.getRoot().getKey("/Pages");
  // Taken before the call, because the page tree uses /Kids just as form fields do and must not be
  // mistaken for one.
  const int pages_before = tree.getKey("/Kids").getArrayNItems();

  // The second id is that of a page. Passing it shows that the pruning follows the form's fields
  // only and does not drop a listed object from the page tree.
  prune_form_fields(b.pdf, {widget.getObjGen(), tree.getKey("/Kids").getArrayItem(0).getObjGen()});

  EXPECT_EQ(field.getKey("/Kids").getArrayNItems(), 0);
  ASSERT_EQ(group.getKey("/Kids").getArrayNItems(), 1);
  EXPECT_EQ(group.getKey("/Kids").getArrayItem(0).getObjGen(), other.getObjGen());
  // Both top-level entries are still there: the group with its remaining child and the field that
  // was empty before.
  EXPECT_EQ(b.pdf.getRoot().getKey("/AcroForm").getKey("/Fields").getArrayNItems(), 2);
  EXPECT_EQ(tree.getKey("/Kids").getArrayNItems(), pages_before);
}

TEST(Redact, FillPaintsTheBoxesAndThumbnailsGo) {
  Builder b;
  QPDFObjectHandle page = b.page(line_content(test::kLine), b.font_resources());
  page.replaceKey("/Thumb", b.stream("thumb", "<< /Width 1 /Height 1 >>"));
  // Private application data can repeat the page's text, so this entry holds the word to show why
  // it has to leave with the page content.
  page.replaceKey("/PieceInfo", parse("<< /App << /Private (Secret) >> >>"));
  const Bytes input = b.bytes();

  const test::Redacted filled = test::apply(input, redact_op("[10, 20, 110, 70], [0, 0, 5, 5]"));
  ASSERT_TRUE(filled.ok) << filled.error.message;
  // Boxes are given as corners but painted as x, y, width and height, so [10, 20, 110, 70] becomes
  // 10 20 100 50. The block stands last, to lie above the page, and the old content is wrapped in
  // q and Q, so that its matrix or clip cannot affect the fill.
  const std::string content = first_page_content(filled.bytes);
  const std::string block =
      "q 0.000 0.000 0.000 rg\n10.000 20.000 100.000 50.000 re\n0.000 0.000 5.000 5.000 re\nf Q\n";
  ASSERT_GE(content.size(), block.size());
  EXPECT_EQ(content.substr(content.size() - block.size()), block);
  EXPECT_EQ(content.substr(0, 2), "q\n");
  // The painted box reads black; outside it the page is white.
  const std::string pgm =
      test::run_tool("pdftoppm -r 72 -gray -f 1 -l 1", filled.bytes, "| tail -c " + std::to_string(612 * 792));
  // At 72 dots per inch one pixel is one point, and cutting to the last 612 * 792 bytes leaves out
  // the image header. Rows count from the top, so y 45 is found in row 792 - 45.
  ASSERT_EQ(pgm.size(), 612u * 792u);
  EXPECT_EQ(static_cast<unsigned char>(pgm[(792 - 45) * 612 + 60]), 0);
  EXPECT_EQ(static_cast<unsigned char>(pgm[(792 - 300) * 612 + 300]), 255);

  // Without a fill: nothing painted, no wrapping, but the thumbnail and private data still go.
  const test::Redacted plain = test::apply(input, redact_op("[10, 20, 110, 70]", R"(, "fill": null)"));
  ASSERT_TRUE(plain.ok);
  EXPECT_EQ(first_page_content(plain.bytes).find(" rg"), std::string::npos);
  for (const test::Redacted* out : {&filled, &plain}) {
    auto pdf = test::load(out->bytes);
    QPDFObjectHandle p = page0(pdf);
    EXPECT_FALSE(p.hasKey("/Thumb"));
    EXPECT_FALSE(p.hasKey("/PieceInfo"));
  }
  // Text removal leaves both.
  const test::Redacted removal =
      test::apply(input, R"([{"op": "remove_text", "page": 0, "rects": [[10, 20, 110, 70]]}])");
  ASSERT_TRUE(removal.ok);
  auto removed = test::load(removal.bytes);
  // The thumbnail is a matter for redact alone; remove_text must not touch it.
  EXPECT_TRUE(page0(removed).hasKey("/Thumb"));
}

// A box needs finite corners and an area. One bad box rejects the whole request even next to good
// ones, since going on would leave something uncovered that the caller meant to remove. Swapped
// corners still describe an area and give the same six glyphs.
TEST(Redact, OnlyUsableBoxesAreAccepted) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* name;
    std::vector<EditRect> boxes;
    bool ok;
  } cases[] = {
      {"none", {}, false},
      {"flat", {{10, 20, 110, 20}}, false},
      {"zero width", {{10, 20, 10, 70}}, false},
      {"NaN", {{nan, 20, 110, 70}}, false},
      {"infinite", {{10, 20, inf, 70}}, false},
      {"a NaN box among good ones", {{106.5, 710, 140, 735}, {nan, 0, 1, 1}}, false},
      {"swapped corners", {{140, 735, 106.5, 710}}, true},
  };
  const Bytes input = plain_text_page();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The redaction changes the document in place, so each case opens its own copy.
    auto opened = open_document(input, std::nullopt);
    ASSERT_TRUE(opened.ok());
    RedactOptions options;
    options.boxes = c.boxes;
    options.remove_images = options.remove_paths = true;
    auto stats = redact_page(*opened.value().pdf, 0, options, {});
    ASSERT_EQ(stats.ok(), c.ok);
    if (c.ok) {
      EXPECT_EQ(stats.value().glyphs_removed, 6u);
    } else {
      EXPECT_EQ(stats.error(), core_error("no_area", "Draw a box over what should be removed."));
    }
  }
  // Through a batch: the error ends it without a file.
  const test::Redacted out = test::apply(input, redact_op("[10, 20, 110, 20]"));
  EXPECT_FALSE(out.ok);
  EXPECT_EQ(out.error.field, "no_area");
  EXPECT_TRUE(out.bytes.empty());
  const test::Redacted past = test::apply(input, R"([{"op": "redact", "page": 1, "rects": [[0, 0, 1, 1]]}])");
  // Page indexes in the operations count from 0 while messages count from 1, so index 1 on a
  // one-page file is reported as page 2.
  EXPECT_EQ(past.error, core_error("no_page", "This PDF has no page 2."));
}

// Neither page has resources of its own, so both images hang on the shared tree node. Redacting
// only the first page must still release its image there, without taking the logo away from the
// second page.
TEST(Redact, PageTreeNodesLoseTheImagesNoPageInheritsAnyMore) {
  Builder b;
  QPDFObjectHandle image = b.stream(
      gray_pixels(100 * 50),
      "<< /Type /XObject /Subtype /Image /Width 100 /Height 50 /ColorSpace /DeviceGray /BitsPerComponent 8 >>");
  QPDFObjectHandle logo =
      b.stream(gray_pixels(64),
               "<< /Type /XObject /Subtype /Image /Width 8 /Height 8 /ColorSpace /DeviceGray /BitsPerComponent 8 >>");
  b.page("q 200 0 0 100 50 700 cm /Im1 Do Q");
  b.page("q 20 0 0 20 0 0 cm /Logo Do Q");
  b.pdf.getRoot().getKey("/Pages").replaceKey("/Resources", parse("<< /XObject << >> >>"));
  QPDFObjectHandle xobjects = b.pdf.getRoot().getKey("/Pages").getKey("/Resources").getKey("/XObject");
  xobjects.replaceKey("/Im1", image);
  xobjects.replaceKey("/Logo", logo);

  const test::Redacted out = test::apply(b.bytes(), redact_op("[0, 0, 612, 792]"));
  ASSERT_TRUE(out.ok) << out.error.message;
  const std::string file = test::decompressed(out.bytes);
  EXPECT_EQ(file.find(gray_pixels(100 * 50)), std::string::npos);
  // The second page draws the logo through resources of its own now; the tree
  // node, which no page reads any more, lists nothing.
  EXPECT_NE(file.find(gray_pixels(64)), std::string::npos);
  auto pdf = test::load(out.bytes);
  EXPECT_TRUE(pdf->getRoot().getKey("/Pages").getKey("/Resources").getKey("/XObject").getKeys().empty());
  QPDFObjectHandle second = pdf->getAllPages().at(1);
  // Only the entry the second page draws is carried over. Copying the inherited dictionary whole
  // would bring the first page's original image back into the file.
  EXPECT_EQ(second.getKey("/Resources").getKey("/XObject").getKeys(), (std::set<std::string>{"/Logo"}));
}

}  // namespace
}  // namespace norvane::core
