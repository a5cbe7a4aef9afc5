/*
 * Checks the sample PDF documents by reading the finished bytes back: QPDF inspects objects, keys
 * and content streams, and PDFium, run on a worker, supplies pixels and page sizes. The report is
 * built once for its suite and shared read-only by the tests there, each of which parses its own
 * copy; the chapters and the membership form are mostly built by direct calls. Object numbers,
 * rectangles and drawing operators are pinned exactly, so adding an object or changing the order
 * in which objects are made shifts the expected numbers in several tests at once.
 */
#include <gtest/gtest.h>

#include <qpdf/QPDF.hh>

#include <algorithm>
#include <qpdf/QPDFObjectHandle.hh>
#include <set>

#include "sample_engine.h"
#include "samples/sample.h"
#include "samples/sample_jobs.h"
#include "test_support.h"

namespace norvane {
namespace {

// Owns a copy of the bytes next to the QPDF that reads them. QPDF keeps pointing into that memory,
// so bytes must stay declared before q: it is then filled first and destroyed last.
struct Parsed {
  std::string bytes;
  QPDF q;
  explicit Parsed(const PdfBytes& b) : bytes(b.begin(), b.end()) {
    // Without recovery a damaged cross-reference table throws instead of being rebuilt quietly, so
    // a malformed file fails the test.
    q.setAttemptRecovery(false);
    q.processMemoryFile("sample.pdf", bytes.data(), bytes.size());
  }
  QPDFObjectHandle obj(int n) { return q.getObjectByID(n, 0); }
};

// A direct object has number 0, so comparing with a fixed number also proves that the value is an
// indirect reference.
int num(QPDFObjectHandle h) { return h.getObjGen().getObj(); }

// Returns the stream after its filters are undone, so expected text is the same whether or not the
// writer compressed it.
std::string stream_text(QPDFObjectHandle h) {
  auto data = h.getStreamData();
  return std::string(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
}

// --- The report -------------------------------------------------------------------

class SampleReport : public ::testing::Test {
 protected:
  // Builds the report twice, once by its own job and once as the sample without a page count. The
  // byte comparison means that nothing in the file may differ from one build to the next, such as
  // a time stamp.
  static void SetUpTestSuite() {
    auto worker = test::spawn_worker();
    auto bytes = worker_call_sync(*worker, sample_report_job());
    ASSERT_TRUE(bytes) << bytes.error();
    report_ = new PdfBytes(std::move(*bytes));
    auto again = worker_call_sync(*worker, make_sample_job(std::nullopt));
    ASSERT_TRUE(again) << again.error();
    EXPECT_EQ(*again, *report_);
  }
  // Deleting a null pointer does nothing, so this also works when the set-up stopped before it
  // stored a report.
  static void TearDownTestSuite() { delete report_; }
  static PdfBytes* report_;
};
PdfBytes* SampleReport::report_ = nullptr;

// Pins the numbering: pictures 1 and 2, page tree 3, fonts 4 to 8, content and page pairs 9 to 18,
// catalog 19, form 33, outline 34 with its entries 35 to 39, and the information dictionary 40.
TEST_F(SampleReport, ObjectNumbers) {
  Parsed p(*report_);
  EXPECT_FALSE(p.q.anyWarnings());
  EXPECT_EQ(p.bytes.substr(0, 9), "%PDF-1.7\n");
  auto root = p.q.getRoot();
  EXPECT_EQ(num(root), 19);
  EXPECT_EQ(num(root.getKey("/Pages")), 3);
  EXPECT_EQ(num(root.getKey("/AcroForm")), 33);
  EXPECT_EQ(num(root.getKey("/Outlines")), 34);
  EXPECT_EQ(root.getKey("/PageMode").getName(), "/UseOutlines");
  EXPECT_EQ(num(p.q.getTrailer().getKey("/Info")), 40);
  EXPECT_EQ(p.obj(1).getDict().getKey("/Width").getIntValue(), 936);
  EXPECT_EQ(p.obj(2).getDict().getKey("/ColorSpace").getName(), "/DeviceGray");
  for (int n = 4; n <= 8; ++n) EXPECT_EQ(p.obj(n).getKey("/Type").getName(), "/Font") << n;
  auto pages = p.q.getAllPages();
  ASSERT_EQ(pages.size(), 5u);
  // Each page follows its content stream: page 0 is object 10 with content 9, and page 4 is object
  // 18 with content 17, just before the catalog.
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(num(pages[i]), 10 + 2 * i);
    EXPECT_EQ(num(pages[i].getKey("/Contents")), 9 + 2 * i);
    EXPECT_EQ(pages[i].getKey("/MediaBox").unparse(), "[ 0 0 612 792 ]");
  }
}

TEST_F(SampleReport, InformationAndOutline) {
  Parsed p(*report_);
  auto info = p.q.getTrailer().getKey("/Info");
  EXPECT_EQ(info.getKey("/Title").getUTF8Value(), std::string(kSampleReportTitle));
  EXPECT_EQ(info.getKey("/Producer").getUTF8Value(), "Norvane");
  auto outline = p.q.getRoot().getKey("/Outlines");
  EXPECT_EQ(outline.getKey("/Count").getIntValue(), 5);
  const char* titles[] = {"Highlights", "Budget", "Membership form", "Autumn meeting", "Thanks"};
  auto pages = p.q.getAllPages();
  auto entry = outline.getKey("/First");
  // Walks the linked list from /First through /Next. The first entry has no /Prev and the last no
  // /Next, so the final step leaves a null object that is not read again.
  for (int i = 0; i < 5; ++i) {
    ASSERT_TRUE(entry.isDictionary()) << i;
    EXPECT_EQ(num(entry), 35 + i);
    EXPECT_EQ(entry.getKey("/Title").getUTF8Value(), titles[i]);
    EXPECT_EQ(num(entry.getKey("/Parent")), 34);
    auto dest = entry.getKey("/Dest");
    EXPECT_EQ(num(dest.getArrayItem(0)), num(pages[i]));
    // Compares only the part after the page reference, which was checked just above: left edge 0,
    // top 792 (the height of the page), and null to keep the reader's zoom.
    EXPECT_EQ(dest.unparse().substr(dest.unparse().find("/XYZ")), "/XYZ 0 792 null ]");
    EXPECT_EQ(entry.hasKey("/Prev"), i > 0);
    EXPECT_EQ(entry.hasKey("/Next"), i < 4);
    entry = entry.getKey("/Next");
  }
  EXPECT_EQ(num(outline.getKey("/Last")), 39);
}

TEST_F(SampleReport, FormPage) {
  Parsed p(*report_);
  auto page3 = p.q.getAllPages()[2];
  auto annots = page3.getKey("/Annots");
  auto fields = p.q.getRoot().getKey("/AcroForm").getKey("/Fields");
  ASSERT_EQ(annots.getArrayNItems(), 5);
  ASSERT_EQ(fields.getArrayNItems(), 5);
  const char* names[] = {"full_name", "email", "phone", "plot", "agree"};
  const char* rects[] = {"[ 190 621 540 643 ]", "[ 190 571 540 593 ]", "[ 190 521 540 543 ]", "[ 190 471 540 493 ]",
                         "[ 72 418 90 436 ]"};
  for (int i = 0; i < 5; ++i) {
    auto w = annots.getArrayItem(i);
    // The same object stands in both arrays, so field and widget are one merged dictionary; that
    // is why no /Kids may appear below.
    EXPECT_EQ(num(w), num(fields.getArrayItem(i)));
    EXPECT_EQ(w.getKey("/T").getUTF8Value(), names[i]);
    EXPECT_EQ(num(w.getKey("/P")), num(page3));
    // 4 is the print flag, which makes the field appear on paper too.
    EXPECT_EQ(w.getKey("/F").getIntValue(), 4);
    auto rect = w.getKey("/Rect");
    // The cast to int drops fractions and number spelling, so 190 and 190.0 both give "190 "; only
    // whole points are compared.
    std::string text = "[ ";
    for (int k = 0; k < 4; ++k) text += std::to_string(static_cast<int>(rect.getArrayItem(k).getNumericValue())) + " ";
    EXPECT_EQ(text + "]", rects[i]);
    EXPECT_FALSE(w.hasKey("/Kids"));
    EXPECT_FALSE(w.hasKey("/Ff"));
  }
  auto box = annots.getArrayItem(4);
  // Value and appearance state must agree, otherwise the box could show one state and store
  // another.
  EXPECT_EQ(box.getKey("/V").getName(), "/Off");
  EXPECT_EQ(box.getKey("/AS").getName(), "/Off");
  auto on = box.getKey("/AP").getKey("/N").getKey("/Yes");
  auto off = box.getKey("/AP").getKey("/N").getKey("/Off");
  // Only the ticked appearance draws text, so only that one needs a font resource.
  EXPECT_TRUE(on.getDict().hasKey("/Resources"));
  EXPECT_FALSE(off.getDict().hasKey("/Resources"));
  EXPECT_EQ(stream_text(off), "0.9 0.94 1 rg\n0 0 18 18 re f\n0.6 G 1 w 0.5 0.5 17 17 re S\n");
  // The ticked look is the plain box with one more line: character 4 of ZapfDingbats, a tick.
  EXPECT_EQ(stream_text(on), stream_text(off) + "BT /ZaDb 14 Tf 0 g 3.2 4.2 Td (4) Tj ET\n");
  auto text_ap = annots.getArrayItem(0).getKey("/AP").getKey("/N");
  // The background fills the whole field: 540 - 190 = 350 wide and 643 - 621 = 22 high. Nothing
  // stands between BMC and EMC because the field has no text.
  EXPECT_EQ(stream_text(text_ap), "0.9 0.94 1 rg\n0 0 350 22 re f\n/Tx BMC EMC\n");
  EXPECT_FALSE(text_ap.getDict().hasKey("/Resources"));
  EXPECT_EQ(annots.getArrayItem(0).getKey("/V").getUTF8Value(), "");
  auto acroform = p.q.getRoot().getKey("/AcroForm");
  EXPECT_TRUE(acroform.getKey("/NeedAppearances").getBoolValue());
  EXPECT_EQ(acroform.getKey("/DA").getUTF8Value(), "/Helv 0 Tf 0 g");
}

TEST_F(SampleReport, PagesAndPictures) {
  Parsed p(*report_);
  auto pages = p.q.getAllPages();
  // An image is drawn in a unit square, so this matrix stretches the scan over the full 612 by 792
  // page.
  EXPECT_EQ(stream_text(pages[3].getKey("/Contents")), "q 612 0 0 792 0 0 cm /Im1 Do Q\n");
  EXPECT_EQ(num(pages[3].getKey("/Resources").getKey("/XObject").getKey("/Im1")), 2);
  EXPECT_EQ(num(pages[0].getKey("/Resources").getKey("/XObject").getKey("/Im1")), 1);
  for (int i : {1, 2, 4}) EXPECT_FALSE(pages[i].getKey("/Resources").hasKey("/XObject")) << i;
  const std::string cover = stream_text(pages[0].getKey("/Contents"));
  EXPECT_NE(cover.find("BT /F2 11 Tf 1 1 1 rg 1.5 Tc 1 0 0 1 72 762.53 Tm (ANNUAL REPORT 2026) Tj ET\n"),
            std::string::npos);
  EXPECT_NE(cover.find(std::string(kSampleContactPhone)), std::string::npos);
  const std::string budget = stream_text(pages[1].getKey("/Contents"));
  // Text is looked up as the bytes in the stream: \x92 is the WinAnsi right quote and \x97 the em
  // dash. The stream does not hold UTF-8.
  for (const char* want : {"(New raised beds)", "($4,650)", "city\x92s", "(\x97)", "1 0 0 1 72 458.53 Tm",
                           "0.516 0.747 0.714 rg", "0.12 0.54 0.48 rg", "(42) Tj"}) {
    EXPECT_NE(budget.find(want), std::string::npos) << want;
  }
  // Read raw, because the picture is kept as a JPEG and the test wants its undecoded first two
  // bytes, FF D8, which start a JPEG file.
  auto photo = p.obj(1).getRawStreamData();
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(photo->getBuffer()), 2), "\xFF\xD8");
}

TEST(SamplePictures, CoverAndScanRender) {
  auto worker = test::spawn_worker();
  auto cover = worker_call_sync(*worker, [](Engine& e) {
    return sample_picture_render(e.pdfium, 936, 480, sample_cover_scene(), sample_cover_shading());
  });
  ASSERT_TRUE(cover) << cover.error();
  // Three bytes per pixel with no padding at the row ends; the pixel offsets below depend on that.
  ASSERT_EQ(cover->rgb.size(), 936u * 480 * 3);
  // The top row is the sky's first colour (0.55, 0.75, 0.95); the bottom row the ground.
  const std::uint8_t* top = &cover->rgb[3 * 10];
  // 0.55 × 255 is about 140, 0.75 × 255 about 191 and 0.95 × 255 about 242. The margin of 3 leaves
  // room for rounding and for the gradient's first step.
  EXPECT_NEAR(top[0], 140, 3);
  EXPECT_NEAR(top[1], 191, 3);
  EXPECT_NEAR(top[2], 242, 3);
  // Row 479 is the last of 480, and pixel 5 lies near its left end. The ground colour 0.35 0.55
  // 0.3 gives about 89, 140 and 77.
  const std::uint8_t* bottom = &cover->rgb[(479 * 936 + 5) * 3];
  EXPECT_NEAR(bottom[0], 89, 3);
  EXPECT_NEAR(bottom[1], 140, 3);
  EXPECT_NEAR(bottom[2], 77, 3);

  auto scan = worker_call_sync(*worker, [](Engine& e) {
    return sample_picture_render(e.pdfium, 1275, 1650, sample_minutes_scene(), std::nullopt);
  });
  ASSERT_TRUE(scan) << scan.error();
  const auto gray = sample_gray_pixels(scan->rgb);
  ASSERT_EQ(gray.size(), 1275u * 1650);
  EXPECT_NEAR(gray[0], 240, 2);  // the 0.94 sheet
  std::size_t dark = 0;
  // Adds 1 for a dark pixel and 0 otherwise. The bound is low beside the roughly 2.1 million
  // pixels, so it proves that text was drawn without fixing its exact shape.
  for (auto g : gray) dark += g < 100;
  EXPECT_GT(dark, 5000u);  // the typed minutes

  auto bad =
      worker_call_sync(*worker, [](Engine& e) { return sample_picture_render(e.pdfium, 0, 10, "", std::nullopt); });
  // A width of zero has to come back as an error, not as an empty picture.
  EXPECT_FALSE(bad);
}

TEST(SamplePictures, GrayConversion) {
  const std::vector<std::uint8_t> rgb = {255, 255, 255, 255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0};
  // White, red, green, blue and black in turn. The results fit the weights 0.299, 0.587 and 0.114
  // with the fraction dropped: green is 0.587 × 255 = 149.685 and gives 149, not 150.
  EXPECT_EQ(sample_gray_pixels(rgb), (std::vector<std::uint8_t>{255, 76, 149, 29, 0}));
}

TEST(SamplePictures, SceneWithoutShadingHasNoShadingResource) {
  // Searches for the bare letters of the shading operator, so the typed minutes may not contain
  // "sh" inside a word either.
  EXPECT_EQ(sample_minutes_scene().find("sh"), std::string::npos);
  const std::string minutes = sample_minutes_scene();
  // The second matrix tilts the sheet by a little over half a degree; its sine shows as 0.01.
  EXPECT_NE(minutes.find("q 1 0 0 1 0 12 cm 1 0.01 -0.01 1 0 0 cm\n"), std::string::npos);
  EXPECT_NE(minutes.find("1 0 0 1 150 1306.57 Tm (Present: twelve members and the coordinator.)"), std::string::npos);
  EXPECT_NE(minutes.find("1 0 0 1 150 996.57 Tm (at seven in the evening, in the library.)"), std::string::npos);
  const std::string cover = sample_cover_scene();
  // rfind with position 0 looks only at the start, so this is a prefix test. The sky is clipped to
  // y 264 to 480 and the ground, painted later, reaches up to 278.4; the overlap leaves no gap
  // between them.
  EXPECT_EQ(cover.rfind("q 0 264 936 216 re W n /Sh1 sh Q\n0.35 0.55 0.3 rg\n0 0 936 278.4 re f\n0.3 0.5 0.7 rg\n"
                        "0 201.6 m 280.8 297.6 561.6 144 936 240 c 936 268.8 l 561.6 182.4 280.8 336 0 230.4 c h f\n",
                        0),
            0u);
  // Beds start at 40 + i × 856 / 6, the rounded corner 6 further right.
  for (const char* bed : {"\n46 30 m ", "\n188.667 30 m ", "\n331.333 30 m ", "\n759.333 30 m "}) {
    // These are beds 0, 1, 2 and 5. For bed 1: 40 + 856 / 6 = 182.667, and 6 more gives 188.667.
    EXPECT_NE(cover.find(bed), std::string::npos) << bed;
  }
}

// --- The chapters document ------------------------------------------------------

TEST(SampleChapters, HeadingsAndNumbering) {
  auto bytes = sample_chapters_pdf(100);
  ASSERT_TRUE(bytes);
  Parsed p(*bytes);
  // Two objects for each page (content and page), plus the page tree, five fonts, the catalog and
  // the information dictionary.
  EXPECT_EQ(p.q.getObjectCount(), 2u * 100 + 8);
  auto pages = p.q.getAllPages();
  ASSERT_EQ(pages.size(), 100u);
  // Ten pages make a chapter. Index 9 is still chapter 1 and index 10 opens chapter 2, so the pair
  // catches a count that is off by one.
  const std::pair<int, const char*> headings[] = {{0, "(Chapter 1, page 1)"},
                                                  {9, "(Chapter 1, page 10)"},
                                                  {10, "(Chapter 2, page 11)"},
                                                  {99, "(Chapter 10, page 100)"}};
  std::string body;
  for (auto [index, heading] : headings) {
    const std::string content = stream_text(pages[index].getKey("/Contents"));
    EXPECT_EQ(content.rfind(std::string("BT /F2 22 Tf 0.1 0.1 0.1 rg 0 Tc 1 0 0 1 72 725.06 Tm ") + heading, 0), 0u);
    // The heading is the first line; what follows its newline is the paragraph. The first page
    // visited sets the text that the others must match.
    const std::string rest = content.substr(content.find('\n') + 1);
    if (body.empty()) body = rest;
    EXPECT_EQ(rest, body);  // the same paragraph on every page
  }
  // One newline for each drawn line, so the paragraph fills seven lines.
  EXPECT_EQ(std::count(body.begin(), body.end(), '\n'), 7);
  EXPECT_FALSE(p.q.getRoot().hasKey("/Outlines"));
  auto info = p.q.getTrailer().getKey("/Info");
  // Comparing the whole key set also shows that no title is written for this document.
  EXPECT_EQ(info.getKeys(), (std::set<std::string>{"/Producer"}));
}

TEST(SampleChapters, CountsAtTheEdges) {
  auto none = sample_chapters_pdf(0);
  ASSERT_TRUE(none);
  Parsed p(*none);
  EXPECT_EQ(p.q.getAllPages().size(), 0u);
  // No pages is a valid request: the page tree is still written, with a zero count and an empty
  // array.
  EXPECT_EQ(p.obj(1).getKey("/Count").getIntValue(), 0);
  EXPECT_EQ(p.obj(1).getKey("/Kids").getArrayNItems(), 0);

  auto one = sample_chapters_pdf(1);
  ASSERT_TRUE(one);
  EXPECT_EQ(Parsed(*one).q.getAllPages().size(), 1u);

  // The values are one past the limit, one that needs more than 32 bits and the largest of all.
  // 2^40 cut to 32 bits would be 0, and the object count 2n + 8 would wrap round to 6 for
  // UINT64_MAX, so the limit has to be tested on the full value before any arithmetic.
  for (std::uint64_t too_many : {kMaxChapterPages + 1, std::uint64_t{1} << 40, UINT64_MAX}) {
    auto refused = sample_chapters_pdf(too_many);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(),
              "A chapters document can have at most 100,000 pages; " + std::to_string(too_many) + " were asked for.");
  }
}

TEST(SampleChapters, JobsAnswerTheChapters) {
  auto worker = test::spawn_worker();
  auto made = worker_call_sync(*worker, make_sample_job(3));
  auto bytes = worker_call_sync(*worker, sample_bytes_job(3));
  ASSERT_TRUE(made);
  ASSERT_TRUE(bytes);
  EXPECT_EQ(*made, *bytes);
  EXPECT_EQ(Parsed(*made).q.getAllPages().size(), 3u);
  // The refusal must travel out through the job as well, not only from the direct call.
  EXPECT_FALSE(worker_call_sync(*worker, sample_bytes_job(kMaxChapterPages + 1)));
}

// --- The membership form ------------------------------------------------------

TEST(MembershipForm, IdenticalBuildsWithFixedNumbers) {
  const PdfBytes bytes = sample_membership_form();
  EXPECT_EQ(bytes, sample_membership_form());
  Parsed p(bytes);
  EXPECT_FALSE(p.q.anyWarnings());
  // Page 2, fonts 3 to 5, content 6, fields 7 to 10 and 13, the box's two appearances 11 and 12,
  // form 14 and catalog 15; number 1 is left for the page tree.
  EXPECT_EQ(p.q.getObjectCount(), 15u);
  EXPECT_EQ(num(p.q.getRoot()), 15);
  EXPECT_FALSE(p.q.getTrailer().hasKey("/Info"));
  auto pages = p.q.getAllPages();
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_EQ(num(pages[0]), 2);
  EXPECT_EQ(num(pages[0].getKey("/Contents")), 6);
  const std::pair<int, const char*> fonts[] = {{3, "/Helvetica"}, {4, "/Helvetica-Bold"}, {5, "/ZapfDingbats"}};
  for (auto [n, base] : fonts) EXPECT_EQ(p.obj(n).getKey("/BaseFont").getName(), base);
  // ZapfDingbats has its own built-in encoding, so a text encoding has no place here.
  EXPECT_FALSE(p.obj(5).hasKey("/Encoding"));
  EXPECT_EQ(num(p.q.getRoot().getKey("/AcroForm")), 14);
  EXPECT_FALSE(p.q.getRoot().getKey("/AcroForm").hasKey("/NeedAppearances"));
  // The page text uses just the two Helvetica fonts; the symbol font is not listed among the
  // page's resources.
  EXPECT_EQ(pages[0].getKey("/Resources").getKey("/Font").getKeys(), (std::set<std::string>{"/F1", "/F2"}));
}

TEST(MembershipForm, ContentAndFields) {
  Parsed p(sample_membership_form());
  auto page = p.q.getAllPages()[0];
  const std::string content = stream_text(page.getKey("/Contents"));
  // The exact length catches any change to the content that the two text checks below do not look
  // at.
  EXPECT_EQ(content.size(), 667u);
  EXPECT_FALSE(page.getKey("/Contents").getDict().hasKey("/Filter"));
  EXPECT_NE(content.find("BT /F1 11 Tf 72 626 Td (Full name) Tj ET\n0.6 G 0.75 w 190 619 m 540 619 l S\n"),
            std::string::npos);
  // The last 22 bytes are exactly this line, so nothing may be drawn after it.
  EXPECT_EQ(content.substr(content.size() - 22), "460 326 m 540 326 l S\n");

  auto annots = page.getKey("/Annots");
  auto fields = p.q.getRoot().getKey("/AcroForm").getKey("/Fields");
  ASSERT_EQ(annots.getArrayNItems(), 5);
  struct Want {
    int obj;
    const char* name;
    const char* type;
    const char* rect;
  };
  // The numbers jump from 10 to 13 because the check box's appearances, 11 and 12, come before the
  // box itself.
  const Want want[] = {{7, "full_name", "/Tx", "[ 190 619 540 641 ]"},
                       {8, "email", "/Tx", "[ 190 569 540 591 ]"},
                       {9, "phone", "/Tx", "[ 190 519 540 541 ]"},
                       {10, "plot", "/Ch", "[ 190 469 540 491 ]"},
                       {13, "agree", "/Btn", "[ 72 420 88 436 ]"}};
  for (int i = 0; i < 5; ++i) {
    auto w = annots.getArrayItem(i);
    EXPECT_EQ(num(w), want[i].obj);
    EXPECT_EQ(num(fields.getArrayItem(i)), want[i].obj);
    EXPECT_EQ(w.getKey("/T").getUTF8Value(), want[i].name);
    EXPECT_EQ(w.getKey("/FT").getName(), want[i].type);
    auto rect = w.getKey("/Rect");
    std::string text = "[ ";
    for (int k = 0; k < 4; ++k) text += std::to_string(static_cast<int>(rect.getArrayItem(k).getNumericValue())) + " ";
    EXPECT_EQ(text + "]", want[i].rect);
    // The first four fields must have no /MK; the condition leaves the check box out.
    EXPECT_FALSE(w.hasKey("/MK") && i < 4);
    EXPECT_EQ(w.hasKey("/AP"), i == 4);
  }
  auto plot = annots.getArrayItem(3);
  // 131072 is 2^17, the flag that turns a choice field into a drop-down list.
  EXPECT_EQ(plot.getKey("/Ff").getIntValue(), 131072);
  EXPECT_EQ(plot.getKey("/Opt").unparse(), "[ (North beds) (South beds) (Greenhouse) (Orchard row) ]");
  // Without a value no bed is chosen in advance.
  EXPECT_FALSE(plot.hasKey("/V"));
  auto box = annots.getArrayItem(4);
  EXPECT_EQ(box.getKey("/V").getName(), "/Off");
  EXPECT_EQ(box.getKey("/MK").unparse(), "<< /CA (4) >>");
  EXPECT_EQ(num(box.getKey("/AP").getKey("/N").getKey("/On")), 11);
  EXPECT_EQ(num(box.getKey("/AP").getKey("/N").getKey("/Off")), 12);
  EXPECT_EQ(stream_text(p.obj(11)).size(), 71u);
  // The box is 88 - 72 = 16 points wide; a 15 point square set in by 0.5 keeps the 0.75 point line
  // within it.
  EXPECT_EQ(stream_text(p.obj(12)), "0.4 G 0.75 w 0.5 0.5 15 15 re S");
}

TEST(MembershipForm, EmptyNameFieldShowsNothingDark) {
  auto worker = test::spawn_worker();
  const PdfBytes bytes = sample_membership_form();
  // Dark pixels (all channels below 100) inside the full_name value area, drawn at one
  // pixel per point with the form contents; the rectangle is in points, y upwards.
  auto dark = worker_call_sync(*worker, [&bytes](Engine& e) -> int {
    // PDFium reads from this memory while the document is open. The lambda holds bytes by
    // reference, which works because the synchronous call returns before bytes goes out of scope.
    FPDF_DOCUMENT doc = e.pdfium.FPDF_LoadMemDocument64(bytes.data(), bytes.size(), nullptr);
    if (!doc) return -1;
    FPDF_PAGE page = e.pdfium.FPDF_LoadPage(doc, 0);
    FPDF_BITMAP bmp = e.pdfium.FPDFBitmap_CreateEx(612, 792, fpdf::kBitmapBGRA, nullptr, 0);
    // Opaque white gives a bright background; pixels left at zero would count as dark.
    e.pdfium.FPDFBitmap_FillRect(bmp, 0, 0, 612, 792, 0xFFFFFFFFu);
    // The flag swaps red and blue in memory. The dark test needs all three channels low, so it
    // does not depend on their order.
    e.pdfium.FPDF_RenderPageBitmap(bmp, page, 0, 0, 612, 792, 0, fpdf::kAnnot | fpdf::kReverseByteOrder);
    const auto* px = static_cast<const std::uint8_t*>(e.pdfium.FPDFBitmap_GetBuffer(bmp));
    const int stride = e.pdfium.FPDFBitmap_GetStride(bmp);
    int count = 0, label = 0;
    // Rows count downwards, so y 638 is row 154. The field spans x 190 to 540 and y 619 to 641;
    // the scan stays 3 points inside, clear of the line drawn along y 619.
    for (int row = 792 - 638; row < 792 - 622; ++row) {
      for (int col = 193; col < 537; ++col) {
        const std::uint8_t* p = px + row * stride + col * 4;
        count += p[0] < 100 && p[1] < 100 && p[2] < 100;
      }
    }
    // Serves as a control: a page that was not drawn has no dark pixels at all and would otherwise
    // pass as an empty field.
    for (int row = 792 - 640; row < 792 - 624; ++row) {  // the "Full name" label left of it
      for (int col = 72; col < 130; ++col) {
        const std::uint8_t* p = px + row * stride + col * 4;
        label += p[0] < 100 && p[1] < 100 && p[2] < 100;
      }
    }
    // The bitmap and the page go before the document that the page belongs to.
    e.pdfium.FPDFBitmap_Destroy(bmp);
    e.pdfium.FPDF_ClosePage(page);
    e.pdfium.FPDF_CloseDocument(doc);
    // -2 means that the label was missing and -1 above that the document did not open. Both differ
    // from 0, so neither can pass.
    return label > 0 ? count : -2;
  });
  EXPECT_EQ(dark, 0);
}

// --- The engine sample opens in PDFium -------------------------------------------

TEST(EngineSampleInPdfium, TwoLetterPages) {
  auto worker = test::spawn_worker();
  const std::string bytes = core::build_sample_pdf();
  auto sizes = worker_call_sync(*worker, [&bytes](Engine& e) {
    std::string out;
    FPDF_DOCUMENT doc = e.pdfium.FPDF_LoadMemDocument64(bytes.data(), bytes.size(), nullptr);
    // An empty answer cannot equal the expected sizes, so a document that fails to open fails the
    // test.
    if (!doc) return out;
    for (int i = 0; i < e.pdfium.FPDF_GetPageCount(doc); ++i) {
      FS_SIZEF s{};
      e.pdfium.FPDF_GetPageSizeByIndexF(doc, i, &s);
      out += std::to_string(static_cast<int>(s.width)) + "x" + std::to_string(static_cast<int>(s.height)) + " ";
    }
    e.pdfium.FPDF_CloseDocument(doc);
    return out;
  });
  EXPECT_EQ(sizes, "612x792 612x792 ");
}

}  // namespace
}  // namespace norvane
