#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "pdf/content_guard.h"
#include "pdf/doc.h"
#include "pdf/doc_calls.h"
#include "pdf_fixtures.h"
#include "samples/sample.h"
#include "test_support.h"
#include "tiny_pdf.h"

namespace norvane {
namespace {

// `times` copies of `text`.
std::string times(const std::string& text, int n) {
  std::string out;
  out.reserve(text.size() * static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) out += text;
  return out;
}

// A one-page PDF whose page draws `content` with resources made by `resources` from
// the object numbers of `forms` (each a form XObject's content, drawn at full page).
std::string page_pdf(const std::string& content, const std::vector<std::string>& forms = {},
                     const std::function<std::string(const std::vector<int>&)>& resources = {}) {
  test::PdfBuilder b;
  const int catalog = b.add("<< /Type /Catalog /Pages 2 0 R >>");
  b.add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  const int page = b.reserve();
  const int stream = b.add_stream("", content);
  std::vector<int> numbers;
  for (const std::string& form : forms)
    numbers.push_back(b.add_stream(
        "/Type /XObject /Subtype /Form /BBox [0 0 612 792] /Resources << /ExtGState << /H << /ca 0.5 >> >> >>", form));
  b.set(page, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents " + std::to_string(stream) +
                  " 0 R /Resources << " + (resources ? resources(numbers) : std::string()) + " >> >>");
  return b.finish(catalog);
}

std::string form_named(const std::vector<int>& n) { return "/XObject << /F " + std::to_string(n.at(0)) + " 0 R >>"; }

// A one-page PDF whose page draws `content` with the resources `resources` makes, adding
// the objects they name to the builder it is handed.
std::string page_with(const std::string& content, const std::function<std::string(test::PdfBuilder&)>& resources) {
  test::PdfBuilder b;
  const int catalog = b.add("<< /Type /Catalog /Pages 2 0 R >>");
  b.add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  const int page = b.reserve();
  const int stream = b.add_stream("", content);
  const std::string res = resources(b);
  b.set(page, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents " + std::to_string(stream) +
                  " 0 R /Resources << " + res + " >> >>");
  return b.finish(catalog);
}

std::string ref(int n) { return std::to_string(n) + " 0 R"; }

// Forms that each draw the next once, `depth` of them, the last filling the page.
std::string form_chain(test::PdfBuilder& b, int depth) {
  int next = b.add_stream("/Type /XObject /Subtype /Form /BBox [0 0 612 792]", "0 0 612 792 re f");
  for (int i = 1; i < depth; ++i)
    next = b.add_stream(
        "/Type /XObject /Subtype /Form /BBox [0 0 612 792] /Resources << /XObject << /F " + ref(next) + " >> >>",
        "/F Do");
  return "/XObject << /F " + ref(next) + " >>";
}

// An axial shading over the page whose function is `function`.
std::string axial(test::PdfBuilder& b, const std::string& function) {
  return "/Shading << /S " +
         ref(b.add("<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 612 0] /Function " + function + " >>")) +
         " >>";
}

// A soft mask /M whose group holds `fills` full-page fills.
std::string mask_of(test::PdfBuilder& b, int fills) {
  const int group =
      b.add_stream("/Type /XObject /Subtype /Form /BBox [0 0 612 792] /Group << /S /Transparency /CS /DeviceGray >>",
                   times("0.5 g 0 0 612 792 re f ", fills));
  return "/ExtGState << /M << /SMask << /S /Luminosity /G " + ref(group) + " >> >> >>";
}

// Text in Helvetica 12 drawing `shows`, and the font it names.
std::string text(const std::string& shows) { return "BT /F1 12 Tf 72 700 Td " + shows + " ET"; }
std::string helvetica(test::PdfBuilder& b) {
  return "/Font << /F1 " + ref(b.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>")) + " >>";
}

// Knockout groups that each fill the page and draw the next twice, `depth` of them:
// 2^depth - 1 groups in one form drawn.
std::string knockouts(test::PdfBuilder& b, int depth) {
  const std::string form = "/Type /XObject /Subtype /Form /BBox [0 0 612 792] /Group << /S /Transparency /K true >>";
  int next = b.add_stream(form, "0 0 612 792 re f");
  for (int i = 1; i < depth; ++i)
    next = b.add_stream(form + " /Resources << /XObject << /F " + ref(next) + " >> >>", "0 0 612 792 re f /F Do /F Do");
  return "/XObject << /F " + ref(next) + " >>";
}

// A lattice-form grey mesh of `bytes` of data at the given bits a coordinate and a
// component.
std::string lattice(test::PdfBuilder& b, int coordinate, int component, std::size_t bytes) {
  return "/Shading << /S " +
         ref(b.add_stream("/ShadingType 5 /ColorSpace /DeviceGray /BitsPerCoordinate " + std::to_string(coordinate) +
                              " /BitsPerComponent " + std::to_string(component) +
                              " /VerticesPerRow 100 /Decode [0 612 0 792 0 1]",
                          std::string(bytes, '\x5A'))) +
         " >>";
}

// Properties naming /M a membership whose visibility expression ORs `refs` references
// to one optional-content group.
std::string membership(test::PdfBuilder& b, int refs) {
  const std::string group = ref(b.add("<< /Type /OCG /Name (Layer) >>"));
  std::string expression = "[/Or";
  for (int i = 0; i < refs; ++i) expression += " " + group;
  return "/Properties << /M " + ref(b.add("<< /Type /OCMD /OCGs [" + group + "] /VE " + expression + "] >>")) + " >>";
}

// An exponential function from red to blue.
const char* kRedToBlue = "<< /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >>";

// Whether each page of the document is heavy, as the PDF thread answers it.
std::vector<bool> heavy_pages(PdfWorker& worker, std::vector<std::uint8_t> bytes) {
  const std::uint64_t id = test::open_bytes(worker, std::move(bytes));
  std::vector<bool> heavy = worker_call_sync(worker, [id](Engine& e) {
    std::vector<bool> out;
    const OpenDoc& doc = **engine_doc(e, id);
    for (std::uint64_t i = 0; i < pdfium_page_count(*doc.pdfium, doc.doc); ++i)
      out.push_back(engine_page_heavy(doc, i));
    return out;
  });
  test::close_doc(worker, id);
  return heavy;
}

// Pages that would hold the PDF thread in one call (a long load, a form of thousands of
// full-page fills that drawing can't pause inside, tens of thousands of forms) are
// heavy; text pages, the sample report and pages within the bounds' reach are not, nor
// is a page that is not drawn at all.
TEST(ContentGuard, HeavyPagesAreToldApartFromOrdinaryOnes) {
  auto w = test::spawn_worker();
  struct Case {
    const char* what;
    std::string pdf;
    bool heavy;
  };
  const std::string line =
      "BT /F1 10 Tf 72 700 Td (The quick brown fox jumps over the lazy dog, again and again.) Tj ET\n";
  const std::vector<Case> cases = {
      {"a dense page of text", test::make_pdf({test::PageSpec{times(line, 300)}}), false},
      {"a form of a hundred fills", page_pdf("/F Do", {"/H gs " + times("0 0 612 792 re f ", 100)}, form_named), false},
      {"400,000 short strokes", page_pdf(times("0 0 m 1 1 l S\n", 400000)), true},
      {"a form of 4,000 half-transparent full-page fills",
       page_pdf("/F Do", {"/H gs " + times("0 0 612 792 re f ", 4000)}, form_named), true},
      {"30,000 symbols drawn as forms",
       page_pdf(times("q 1 0 0 1 5 5 cm /F Do Q\n", 30000), {"0 0 m 4 0 l 2 3 l h f"}, form_named), true},
      {"a form that draws itself (not drawn at all)", page_pdf("/F Do", {"/F Do"}, form_named), false},
      // What the measure can't bound, and what the engine does in one call over the whole
      // area: forms nested deeper than it follows, shadings of long or deep functions or
      // large meshes, images of very many pixels, fills composited with a large mask.
      {"forms nested 30 deep", page_with("/F Do", [](test::PdfBuilder& b) { return form_chain(b, 30); }), false},
      {"forms nested 40 deep", page_with("/F Do", [](test::PdfBuilder& b) { return form_chain(b, 40); }), true},
      {"a gradient of three colours",
       page_with("/S sh",
                 [](test::PdfBuilder& b) {
                   return axial(b, std::string("<< /FunctionType 3 /Domain [0 1] /Bounds [0.3 0.6] /Encode [0 1 0 1 "
                                               "0 1] /Functions [") +
                                       kRedToBlue + kRedToBlue + kRedToBlue + "] >>");
                 }),
       false},
      {"a gradient whose functions chain 300 deep",
       page_with("/S sh",
                 [](test::PdfBuilder& b) {
                   int f = b.add(kRedToBlue);
                   for (int i = 0; i < 300; ++i)
                     f = b.add("<< /FunctionType 3 /Domain [0 1] /Bounds [] /Encode [0 1] /Functions [" + ref(f) +
                               "] >>");
                   return axial(b, ref(f));
                 }),
       true},
      {"a shading pattern of a long PostScript function",
       page_with("/Pattern cs /P scn 0 0 612 792 re f",
                 [](test::PdfBuilder& b) {
                   const int fn = b.add_stream("/FunctionType 4 /Domain [0 1 0 1] /Range [0 1]",
                                               "{ " + times("dup mul ", 2000) + "pop }");
                   const int sh = b.add("<< /ShadingType 1 /ColorSpace /DeviceGray /Function " + ref(fn) + " >>");
                   return "/Pattern << /P << /PatternType 2 /Shading " + ref(sh) + " >> >>";
                 }),
       true},
      {"a mesh of 100,000 triangles",
       page_with("/S sh",
                 [](test::PdfBuilder& b) {
                   std::string mesh;
                   for (int i = 0; i < 300000; ++i) mesh += std::string("\0\0\0\0\0\0", 6);
                   return "/Shading << /S " +
                          ref(b.add_stream("/ShadingType 4 /ColorSpace /DeviceGray /BitsPerCoordinate 16 "
                                           "/BitsPerComponent 8 /BitsPerFlag 8 /Decode [0 612 0 792 0 1]",
                                           mesh)) +
                          " >>";
                 }),
       true},
      {"an inline image of 9,000 × 9,000 pixels",
       page_with("q 612 0 0 792 0 0 cm BI /W 9000 /H 9000 /CS /G /BPC 8 ID " + std::string(9000, '\x80') + " EI Q",
                 [](auto&) { return std::string(); }),
       true},
      {"an inline image of 100 × 100 pixels",
       page_with("q 612 0 0 792 0 0 cm BI /W 100 /H 100 /CS /G /BPC 1 ID " + std::string(1300, '\xAA') + " EI Q",
                 [](auto&) { return std::string(); }),
       false},
      {"an image of 9,000 × 9,000 pixels",
       page_with("q 612 0 0 792 0 0 cm /I Do Q",
                 [](test::PdfBuilder& b) {
                   return "/XObject << /I " +
                          ref(b.add_stream("/Type /XObject /Subtype /Image /Width 9000 /Height 9000 /ColorSpace "
                                           "/DeviceGray /BitsPerComponent 8",
                                           "")) +
                          " >>";
                 }),
       true},
      // A tiling pattern's cell is drawn once for each tile the fill may cover, all
      // within the one call that draws the fill.
      {"a page filled with a pattern of 100-pt cells",
       page_with("/Pattern cs /P scn 0 0 612 792 re f",
                 [](test::PdfBuilder& b) {
                   return "/Pattern << /P " +
                          ref(b.add_stream("/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 100 100] "
                                           "/XStep 100 /YStep 100 /Resources << >>",
                                           "0 0 m 100 100 l S 0 100 m 100 0 l S")) +
                          " >>";
                 }),
       false},
      {"a page filled with a pattern of 20-pt cells a quarter point apart",
       page_with("/Pattern cs /P scn 0 0 612 792 re f",
                 [](test::PdfBuilder& b) {
                   return "/Pattern << /P " +
                          ref(b.add_stream("/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 20 20] "
                                           "/XStep 0.25 /YStep 0.25 /Resources << >>",
                                           "0 0 m 20 20 l S")) +
                          " >>";
                 }),
       true},
      {"a page filled with a pattern whose step is zero",
       page_with("/Pattern cs /P scn 0 0 612 792 re f",
                 [](test::PdfBuilder& b) {
                   return "/Pattern << /P " +
                          ref(b.add_stream("/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 20 20] "
                                           "/XStep 0 /YStep 20 /Resources << >>",
                                           "0 0 m 20 20 l S")) +
                          " >>";
                 }),
       true},
      {"30 fills under a soft mask of 1,600 fills",
       page_with(
           "/M gs " + times("0 0 612 792 re f ", 30),
           [](test::PdfBuilder& b) {
             const int group = b.add_stream(
                 "/Type /XObject /Subtype /Form /BBox [0 0 612 792] /Group << /S /Transparency /CS /DeviceGray >>",
                 times("0.5 g 0 0 612 792 re f ", 1600));
             return "/ExtGState << /M << /SMask << /S /Luminosity /G " + ref(group) + " >> >> >>";
           }),
       true},
      {"two fills under a soft mask of 1,666 fills",
       page_with("/M gs " + times("0 0 612 792 re f ", 2), [](test::PdfBuilder& b) { return mask_of(b, 1666); }), true},
      {"300 fills under a gradient mask of 3 operators",
       page_with("/M gs " + times("0 0 10 10 re f ", 300), [](test::PdfBuilder& b) { return mask_of(b, 1); }), false},
      // What one call draws that no count of operators tells: the glyphs of one string,
      // those that join a clip, transparency groups in groups, a mesh of few bits a
      // vertex, and a long visibility expression.
      {"one string of 25,000 glyphs", page_with(text("(" + std::string(25000, 'A') + ") Tj"), helvetica), true},
      {"60,000 glyphs in a clipping render mode",
       page_with(text("7 Tr " + times("(" + std::string(600, 'A') + ") Tj ", 100)), helvetica), true},
      {"20,000 glyphs in lines of 100, 10,000 of them clipping",
       page_with(text(times("(" + std::string(100, 'A') + ") Tj 0 -1 Td ", 100) + "7 Tr " +
                      times("(" + std::string(100, 'A') + ") Tj 0 -1 Td ", 100)),
                 helvetica),
       false},
      {"knockout groups nested seven deep, each drawing the next twice",
       page_with("/F Do", [](test::PdfBuilder& b) { return knockouts(b, 7); }), true},
      {"knockout groups nested six deep, each drawing the next twice",
       page_with("/F Do", [](test::PdfBuilder& b) { return knockouts(b, 6); }), false},
      {"a lattice of 26,000 vertices of 3 bits",
       page_with("/S sh", [](test::PdfBuilder& b) { return lattice(b, 1, 1, 10000); }), true},
      {"a lattice of 14,000 vertices of 40 bits",
       page_with("/S sh", [](test::PdfBuilder& b) { return lattice(b, 16, 8, 70000); }), false},
      {"fills under a membership of 2,000 references",
       page_with("/OC /M BDC " + times("0 0 10 10 re f ", 10) + "EMC",
                 [](test::PdfBuilder& b) { return membership(b, 2000); }),
       true},
      {"fills under a membership of 3 groups",
       page_with("/OC /M BDC " + times("0 0 10 10 re f ", 10) + "EMC",
                 [](test::PdfBuilder& b) { return membership(b, 3); }),
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(heavy_pages(*w, test::to_bytes(c.pdf)), std::vector<bool>{c.heavy});
  }
  auto report = worker_call_sync(*w, [](Engine& e) { return sample_report_pdf(e.pdfium); });
  ASSERT_TRUE(report) << report.error();
  EXPECT_EQ(heavy_pages(*w, std::move(*report)), std::vector<bool>(5, false));
  auto chapters = sample_chapters_pdf(3);
  ASSERT_TRUE(chapters) << chapters.error();
  EXPECT_EQ(heavy_pages(*w, std::move(*chapters)), std::vector<bool>(3, false));
}

// Pages measured together as a run (as a search and the survey measure them) are told
// as they are measured one by one: heavy or not, and fitting, in any order, with pages
// asked for twice and past the last one.
TEST(ContentGuard, PagesMeasuredAsARunAreToldAsPagesMeasuredAlone) {
  auto w = test::spawn_worker();
  const std::string line =
      "BT /F1 10 Tf 72 700 Td (The quick brown fox jumps over the lazy dog, again and again.) Tj ET\n";
  const std::vector<std::uint8_t> bytes =
      test::to_bytes(test::make_pdf({test::PageSpec{times(line, 30)}, test::PageSpec{times("0 0 m 1 1 l S\n", 400000)},
                                     test::PageSpec{times(line, 3)}, test::PageSpec{line}}));
  const std::vector<bool> alone = heavy_pages(*w, bytes);
  ASSERT_EQ(alone, (std::vector<bool>{false, true, false, false}));
  const std::uint64_t id = test::open_bytes(*w, bytes);
  const std::vector<bool> in_run = worker_call_sync(*w, [id](Engine& e) {
    const OpenDoc& doc = **engine_doc(e, id);
    const std::uint64_t run[] = {3, 1, 0, 1, 7, 2};
    engine_measure_pages(doc, run);
    std::vector<bool> out;
    for (std::uint64_t i = 0; i < 4; ++i) out.push_back(engine_page_heavy(doc, i));
    for (std::uint64_t i = 0; i < 4; ++i) out.push_back(engine_page_content_fits(doc, i));
    return out;
  });
  EXPECT_EQ(in_run, (std::vector<bool>{alone[0], alone[1], alone[2], alone[3], true, true, true, true}));
  test::close_doc(*w, id);
}

// A page the view gave up as too slow is a stand-in for the view for a while, but what
// prints or copies it and what reads it still load it: the verdict was the view's.
// A file opened from the window is read and its first page measured before its opening
// reaches the PDF thread, which takes that measure in place of its own: only when it is
// of the very bytes it opened, and it is the measure the PDF thread would make.
TEST(ContentGuard, AFirstPageMeasuredAheadIsTakenOnlyFromTheBytesItOpened) {
  auto w = test::spawn_worker();
  const std::filesystem::path folder = test::temp_folder("norvane-ahead");
  auto write = [&](const char* name, const std::string& pdf) {
    std::ofstream(folder / name, std::ios::binary) << pdf;
    return folder / name;
  };
  const std::string light_pdf = page_pdf("0 0 m 1 1 l S");
  const auto light = write("light.pdf", light_pdf);
  const auto heavy = write("heavy.pdf", page_pdf(times("0 0 m 1 1 l S\n", 60000)));  // 180,000 operators
  const test::Bytes locked_bytes = test::qpdf_encrypt(test::to_bytes(light_pdf), "", "owner");
  const auto locked = write("locked.pdf", std::string(locked_bytes.begin(), locked_bytes.end()));
  // Whether page 1 is heavy once the file is opened with what was read ahead.
  auto opened_heavy = [&](const std::filesystem::path& path, FileReadAhead read) {
    FileOpened opened = worker_call_sync(
        *w, [&](Engine& e) { return open_file_job(e, w->next_id.fetch_add(1), path, "f.pdf", std::move(read)); });
    EXPECT_TRUE(opened.file.has_value()) << path;
    if (!opened.file) return false;
    const std::uint64_t id = opened.file->id;
    const bool out = worker_call_sync(*w, [id](Engine& e) { return engine_page_heavy(**engine_doc(e, id), 0); });
    test::close_doc(*w, id);
    return out;
  };

  const FileReadAhead heavy_ahead = *read_file_ahead(heavy);
  ASSERT_TRUE(heavy_ahead.bytes.has_value());
  ASSERT_TRUE(heavy_ahead.first_cost.has_value());
  EXPECT_EQ(heavy_ahead.first_cost->operators, 180'000u);
  EXPECT_TRUE(opened_heavy(heavy, *read_file_ahead(heavy)));
  EXPECT_FALSE(opened_heavy(light, *read_file_ahead(light)));
  // The measure handed over stands for the page: the PDF thread measures nothing itself.
  FileReadAhead swapped = *read_file_ahead(light);
  swapped.first_cost = heavy_ahead.first_cost;
  EXPECT_TRUE(opened_heavy(light, std::move(swapped)));
  // A protected file is measured from its decrypted copy, not from the bytes read.
  FileReadAhead protected_file = *read_file_ahead(locked);
  protected_file.first_cost = heavy_ahead.first_cost;
  EXPECT_FALSE(opened_heavy(locked, std::move(protected_file)));
  // A file that can't be read says why, as it did when the PDF thread read it.
  FileOpened missing = worker_call_sync(*w, [&](Engine& e) {
    return open_file_job(e, w->next_id.fetch_add(1), folder / "gone.pdf", "gone.pdf",
                         *read_file_ahead(folder / "gone.pdf"));
  });
  EXPECT_FALSE(missing.file.has_value());
  EXPECT_TRUE(missing.unreadable);
  std::filesystem::remove_all(folder);
}

TEST(ContentGuard, APageGivenUpAsTooSlowIsHeldBackForAWhileAndItsContentStillFits) {
  auto w = test::spawn_worker();
  const std::uint64_t id =
      test::open_bytes(*w, test::tiny_doc({{612, 792, "0 0 m 1 1 l S"}, {612, 792, "0 0 m 1 1 l S"}}));
  struct Seen {
    bool fits = false, content_fits = false, loads = false, held_back = false;
    std::string reason;
  };
  const Seen seen = worker_call_sync(*w, [id](Engine& e) {
    const OpenDoc& doc = **engine_doc(e, id);
    content_guard_page_too_slow(doc, 1);
    Seen s;
    s.fits = engine_page_fits(doc, 1);
    s.content_fits = engine_page_content_fits(doc, 1);
    s.reason = std::string(engine_page_unfit_reason(doc, 1));
    s.held_back = engine_page_held_back(doc, 1).has_value();
    FPDF_PAGE page = engine_load_page(doc, 1);
    s.loads = page != nullptr;
    if (page) e.pdfium.FPDF_ClosePage(page);
    return s;
  });
  test::close_doc(*w, id);
  EXPECT_FALSE(seen.fits);
  EXPECT_EQ(seen.reason, kPageTooSlowReason);
  EXPECT_TRUE(seen.content_fits);
  EXPECT_TRUE(seen.held_back);
  EXPECT_FALSE(seen.loads);
}

// A page whose content the measure can't bound is loaded nowhere on the PDF thread: its
// text reads nothing, and printing or copying it says why. A heavy page the measure does
// bound is still printed and copied, but its text is not read here either.
TEST(ContentGuard, UnboundedPagesAreNeverLoadedHereAndHeavyPagesReadNothing) {
  auto w = test::spawn_worker();
  const std::string text = "BT /F1 12 Tf 72 700 Td (Survey) Tj ET\n";
  const std::string font = "/Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >>";
  struct Case {
    const char* what;
    std::string pdf;
    bool held_back;
  };
  const std::vector<Case> cases = {
      {"forms nested 40 deep", page_with(text + "/F Do", [&](test::PdfBuilder& b) { return font + form_chain(b, 40); }),
       true},
      {"400,000 short strokes", page_with(text + times("0 0 m 1 1 l S\n", 400000), [&](auto&) { return font; }), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::uint64_t id = test::open_bytes(*w, test::to_bytes(c.pdf));
    struct Seen {
      bool loads = false, held_back = false;
      std::size_t chars = 0;
      std::string held;
    };
    const Seen seen = worker_call_sync(*w, [id](Engine& e) {
      const OpenDoc& doc = **engine_doc(e, id);
      Seen s;
      FPDF_PAGE page = engine_load_page(doc, 0);
      s.loads = page != nullptr;
      if (page) e.pdfium.FPDF_ClosePage(page);
      s.chars = page_chars(doc, 0).size();
      const auto held = engine_page_held_back(doc, 0);
      s.held_back = held.has_value();
      s.held = held.value_or("");
      return s;
    });
    test::close_doc(*w, id);
    EXPECT_EQ(seen.chars, 0u);
    EXPECT_EQ(seen.loads, !c.held_back);
    EXPECT_EQ(seen.held_back, c.held_back);
    if (c.held_back) {
      EXPECT_EQ(seen.held, "Page 1 can’t be shown: " + std::string(kPageUnboundedReason) + ".");
    }
  }
}

// Forms nested deeper than PDFium draws (it draws 40, and leaves out a 41st) are told
// in the page's survey, so the view can say that something is missing; 40 are not.
TEST(ContentGuard, PagesWithFormsNestedPastWhatTheEngineDrawsAreTold) {
  auto w = test::spawn_worker();
  for (const auto& [depth, told] :
       {std::pair{2, false}, std::pair{40, false}, std::pair{41, true}, std::pair{64, true}}) {
    SCOPED_TRACE(depth);
    const std::uint64_t id = test::open_bytes(
        *w, test::to_bytes(page_with("/F Do", [depth = depth](test::PdfBuilder& b) { return form_chain(b, depth); })));
    const std::pair<bool, bool> seen = worker_call_sync(*w, [id](Engine& e) {
      const OpenDoc& doc = **engine_doc(e, id);
      return std::pair{engine_page_nested_too_deep(doc, 0), engine_survey_page(doc, 0, PageInfo{}).nested_too_deep};
    });
    test::close_doc(*w, id);
    EXPECT_EQ(seen.first, told);
    EXPECT_EQ(seen.second, told);
  }
}

// A page whose images, decoded, would take more memory than a page may take to draw is a
// stand-in that says so, counting each image once however often it is drawn, and the
// largest inline image; an image declaring far more pixels than its data can hold is
// left out where it is drawn, so it counts for nothing.
TEST(ContentGuard, PagesWhosePicturesNeedTooMuchMemoryAreHeldBack) {
  auto w = test::spawn_worker();
  auto image = [](test::PdfBuilder& b, int side, const char* space, std::size_t data) {
    return "/XObject << /I " +
           ref(b.add_stream("/Type /XObject /Subtype /Image /Width " + std::to_string(side) + " /Height " +
                                std::to_string(side) + " /ColorSpace /" + space + " /BitsPerComponent 8",
                            std::string(data, '\x80'))) +
           " >>";
  };
  struct Case {
    const char* what;
    std::string pdf;
    std::string_view reason;
  };
  const std::string inline_data(250'000, '\x80');
  const std::vector<Case> cases = {
      {"an RGB image of 20,000 × 20,000 pixels",
       page_with("q 612 0 0 792 0 0 cm /I Do Q",
                 [&](test::PdfBuilder& b) { return image(b, 20000, "DeviceRGB", 40000); }),
       kPageImagesTooLargeReason},
      {"a grey image of 20,000 × 20,000 pixels drawn a hundred times",
       page_with(times("q 6 0 0 8 0 0 cm /I Do Q\n", 100),
                 [&](test::PdfBuilder& b) { return image(b, 20000, "DeviceGray", 40000); }),
       ""},
      {"an image declaring 10^9 pixels in a few bytes",
       page_with("q 612 0 0 792 0 0 cm /I Do Q", [&](test::PdfBuilder& b) { return image(b, 40000, "DeviceRGB", 4); }),
       ""},
      {"an inline image of 50,000 × 50,000 grey pixels",
       page_with("q 612 0 0 792 0 0 cm BI /W 50000 /H 50000 /CS /G /BPC 8 ID " + inline_data + " EI Q",
                 [](auto&) { return std::string(); }),
       kPageImagesTooLargeReason},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::uint64_t id = test::open_bytes(*w, test::to_bytes(c.pdf));
    const std::string reason =
        worker_call_sync(*w, [id](Engine& e) { return std::string(engine_page_unfit_reason(**engine_doc(e, id), 0)); });
    test::close_doc(*w, id);
    EXPECT_EQ(reason, c.reason);
  }
}

}  // namespace
}  // namespace norvane
