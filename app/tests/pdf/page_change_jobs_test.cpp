#include <gtest/gtest.h>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

#include "modes/pages/pages_selftest.h"
#include "pdf/content_guard.h"
#include "pdf/doc_calls.h"
#include "pdf/page_change_jobs.h"
#include "pdf/page_image.h"
#include "pdf/page_jobs.h"
#include "pdf/pdfium.h"
#include "pdf_fixtures.h"
#include "samples/sample_test_jobs.h"
#include "test_support.h"
#include "tiny_pdf.h"

namespace norvane {
namespace {

TEST(PageChangeJobs, FailedChangesLeaveTheDocumentAsItWas) {
  auto worker = test::spawn_worker();
  DocFile file = test::open_doc(
      *worker, worker_call_sync(*worker, markers_pdf_job({"Marker A", "Marker B", "Marker C"}, {})).value());
  const auto before = test::current_bytes(*worker, file);
  // Deleting from the highest index: the bad index 7 fails first and nothing changes.
  auto reply = worker_call_sync(*worker, DeletePagesJob{{0, 7}, file.id}).value();
  ASSERT_TRUE(reply.message);
  EXPECT_EQ(test::current_bytes(*worker, file), before);
  auto turned = worker_call_sync(*worker, RotatePagesJob{{0, 9}, 1, file.id}).value();
  ASSERT_TRUE(turned.message);
  EXPECT_EQ(test::current_bytes(*worker, file), before);
  auto moved = worker_call_sync(*worker, MovePagesJob{{5}, 0, file.id}).value();
  EXPECT_EQ(moved.message, kPagesNotMoved);
  EXPECT_EQ(test::current_bytes(*worker, file), before);
  // Extract keeps the order given and never changes the source.
  auto extracted = worker_call_sync(*worker, ExtractPagesJob{{2, 0}, file.id}).value();
  auto facts = worker_call_sync(*worker, PagesTestGeometryJob{extracted}).value();
  ASSERT_EQ(facts.texts.size(), 2u);
  EXPECT_EQ(marker_letter(facts.texts[0]), "C");
  EXPECT_EQ(marker_letter(facts.texts[1]), "A");
  EXPECT_FALSE(worker_call_sync(*worker, ExtractPagesJob{{}, file.id}));
  EXPECT_EQ(test::current_bytes(*worker, file), before);
  worker_close(*worker, file.id);
  auto closed = worker_call_sync(*worker, RotatePagesJob{{0}, 1, file.id});
  ASSERT_FALSE(closed);
  EXPECT_EQ(closed.error(), "The document is closed.");
}

// An A4 page with a note whose icon rectangle is tiny, written top first, and which has
// no appearance (PDFium makes one up to draw it, with a rectangle of its own), a note
// with an appearance and its pop-up; with `form`, an empty form too.
std::vector<std::uint8_t> notes_pdf(bool form) {
  return test::pdf_file({
      "<< /Type /Catalog /Pages 2 0 R" + std::string(form ? " /AcroForm << /Fields [] >>" : "") + " >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595.28 841.89] /Annots [4 0 R 5 0 R 6 0 R] >>",
      "<< /Type /Annot /Subtype /Text /Rect [170.08 785.2 172.91 782.36] /Contents (bare) /F 28 /P 3 0 R >>",
      "<< /Type /Annot /Subtype /Text /Rect [300.5 700.25 318.75 718.5] /Contents (drawn) /F 4 /P 3 0 R"
      " /AP << /N 7 0 R >> /Popup 6 0 R >>",
      "<< /Type /Annot /Subtype /Popup /Rect [320 600 480 700] /Parent 5 0 R /P 3 0 R >>",
      test::pdf_stream("/Type /XObject /Subtype /Form /BBox [0 0 18.25 18.25]", "0 0 18.25 18.25 re f"),
  });
}

// The file with object 4 under generation 1, as a file written over by updates may
// hold it (the lengths stay, so the cross-reference table's offsets hold).
std::vector<std::uint8_t> note_in_generation_one(std::vector<std::uint8_t> bytes) {
  std::string text(bytes.begin(), bytes.end());
  for (auto [from, to] : {std::pair{"\n4 0 obj", "\n4 1 obj"}, std::pair{"[4 0 R", "[4 1 R"}}) {
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at))
      text.replace(at, std::string_view(from).size(), to);
  }
  const std::size_t table = text.find("0000000000 65535 f \n", text.rfind("\nxref\n"));
  text.replace(table + 4 * 20 + 11, 5, "00001");
  return {text.begin(), text.end()};
}

std::vector<std::string> annotation_rects(const std::vector<std::uint8_t>& bytes) {
  QPDF pdf;
  pdf.processMemoryFile("saved", reinterpret_cast<const char*>(bytes.data()), bytes.size());
  std::vector<std::string> out;
  QPDFObjectHandle page = pdf.getAllPages().at(0);
  for (QPDFObjectHandle annot : page.getKey("/Annots").aitems()) out.push_back(annot.getKey("/Rect").unparse());
  return out;
}

// Turning a page changes its turn only: after a turn right and one left, drawn
// between the turns as the window does, every annotation holds its rectangle, also
// where the note's object has another generation than the one PDFium's save writes.
TEST(PageChangeJobs, TurningAPageMovesNoAnnotation) {
  auto worker = test::spawn_worker();
  for (int kind = 0; kind < 3; ++kind) {
    SCOPED_TRACE(kind);
    const std::vector<std::uint8_t> input = kind == 2 ? note_in_generation_one(notes_pdf(true)) : notes_pdf(kind == 1);
    DocFile file = test::open_doc(*worker, input);
    const auto draw = [&] {
      worker_call_sync(*worker, [&](Engine& e) { EXPECT_TRUE(render_page_image(**engine_doc(e, file.id), 0, 1.0f)); });
    };
    draw();
    for (std::int32_t turn : {1, -1}) {
      auto reply = worker_call_sync(*worker, RotatePagesJob{{0}, turn, file.id});
      ASSERT_TRUE(reply);
      ASSERT_FALSE(reply.value().message);
      EXPECT_EQ(annotation_rects(reply.value().before), annotation_rects(input));
      draw();
    }
    EXPECT_EQ(annotation_rects(test::current_bytes(*worker, file)), annotation_rects(input));
    worker_close(*worker, file.id);
  }
}

// The pages PDFium was asked to load through the counting table below, by index.
std::vector<int>& loads_asked() {
  static std::vector<int> asked;
  return asked;
}
FPDF_PAGE (*real_load_page)(FPDF_DOCUMENT, int) = nullptr;

// What the core's library reads of a file's pages: each page's turn (its own or
// inherited), its annotations' count, and whether the outline is there.
struct ReadPages {
  std::vector<long long> turns;
  std::vector<int> annotations;
  bool outline = false;
  bool operator==(const ReadPages&) const = default;
};
ReadPages read_pages(const std::vector<std::uint8_t>& bytes) {
  QPDF pdf;
  pdf.processMemoryFile("pages", reinterpret_cast<const char*>(bytes.data()), bytes.size());
  ReadPages read;
  for (QPDFPageObjectHelper page : QPDFPageDocumentHelper(pdf).getAllPages()) {
    QPDFObjectHandle turn = page.getAttribute("/Rotate", false);
    read.turns.push_back(turn.isInteger() ? turn.getIntValue() : 0);
    QPDFObjectHandle annots = page.getObjectHandle().getKey("/Annots");
    read.annotations.push_back(annots.isArray() ? annots.getArrayNItems() : 0);
  }
  read.outline = pdf.getRoot().getKey("/Outlines").getKey("/First").isDictionary();
  return read;
}

// Four pages under a tree turned a quarter right: a light one with a note, one of 180,000
// strokes (heavy), one of forms nested 40 deep (past what the measure bounds), and a
// light one turned upside down on its own; an outline leads to the heavy page.
std::vector<std::uint8_t> heavy_pages_pdf() {
  std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R /Outlines 8 0 R >>",
      "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R 6 0 R] /Count 4 /Rotate 90 /MediaBox [0 0 300 300] >>",
      "<< /Type /Page /Parent 2 0 R /Contents 10 0 R /Annots [7 0 R] >>",
      "<< /Type /Page /Parent 2 0 R /Contents 11 0 R >>",
      "<< /Type /Page /Parent 2 0 R /Contents 12 0 R /Resources << /XObject << /F 13 0 R >> >> >>",
      "<< /Type /Page /Parent 2 0 R /Contents 10 0 R /Rotate 180 >>",
      "<< /Type /Annot /Subtype /Text /Rect [10 10 30 30] /Contents (note) >>",
      "<< /Type /Outlines /First 9 0 R /Last 9 0 R /Count 1 >>",
      "<< /Title (Strokes) /Parent 8 0 R /Dest [4 0 R /Fit] >>",
      test::pdf_stream("", "0 0 m 100 100 l S"),
      test::pdf_stream("",
                       [] {
                         std::string strokes;
                         for (int i = 0; i < 60000; ++i) strokes += "0 0 m 1 1 l S\n";
                         return strokes;
                       }()),
      test::pdf_stream("", "/F Do"),
  };
  for (int depth = 0; depth < 40; ++depth) {
    const std::string entries = "/Type /XObject /Subtype /Form /BBox [0 0 300 300]";
    if (depth == 39) {
      objects.push_back(test::pdf_stream(entries, "0 0 300 300 re f"));
    } else {
      objects.push_back(test::pdf_stream(
          entries + " /Resources << /XObject << /F " + std::to_string(14 + depth) + " 0 R >> >>", "/F Do"));
    }
  }
  return test::pdf_file(objects);
}

// A heavy page, or one the measure can't bound, is turned and deleted without PDFium
// loading it (its loading would hold every other document's work for its parsing): the
// turn adds to the inherited one, keeps the pages, the note and the outline, keeps the
// pages' measures, and the bytes from before put it back.
TEST(PageChangeJobs, HeavyPagesAreTurnedAndDeletedWithoutBeingLoaded) {
  const Pdfium& base = *pdfium_load().value();
  PdfiumFunctions functions;
  base.with_lock([&](const PdfiumFunctions& f) { functions = f; });
  real_load_page = functions.FPDF_LoadPage;
  functions.FPDF_LoadPage = [](FPDF_DOCUMENT doc, int index) {
    loads_asked().push_back(index);
    return real_load_page(doc, index);
  };
  const Pdfium counted(functions);
  Engine engine{counted, {}, {}};
  const std::uint64_t id = 1;
  const std::vector<std::uint8_t> input = heavy_pages_pdf();
  engine.docs[id] = engine_load_bytes(counted, input, std::nullopt).value();
  const auto doc = [&]() -> const OpenDoc& { return **engine_doc(engine, id); };
  const auto current = [&] { return engine_current_bytes(doc()).value(); };
  ASSERT_TRUE(engine_page_heavy(doc(), 1));
  ASSERT_TRUE(engine_page_unbounded(doc(), 2));
  ASSERT_EQ(read_pages(input).turns, (std::vector<long long>{90, 90, 90, 180}));

  struct Case {
    const char* what;
    std::vector<std::uint64_t> pages;
    std::int32_t quarter_turns;
    std::vector<long long> turns;
  };
  const std::vector<Case> cases = {
      {"the heavy page to the right", {1}, 1, {90, 180, 90, 180}},
      {"the unbounded page to the left", {2}, -1, {90, 90, 0, 180}},
      {"all of them to the right", {0, 1, 2, 3}, 1, {180, 180, 180, 270}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    loads_asked().clear();
    const std::vector<std::uint8_t> before = current();
    Expected<ChangeReply> reply = RotatePagesJob{c.pages, c.quarter_turns, id}(engine);
    ASSERT_TRUE(reply);
    ASSERT_FALSE(reply->message) << *reply->message;
    EXPECT_EQ(loads_asked(), std::vector<int>{});
    EXPECT_EQ(reply->before, before);
    const std::vector<std::uint8_t> turned = current();
    EXPECT_EQ(read_pages(turned), (ReadPages{c.turns, {1, 0, 0, 0}, true}));
    EXPECT_EQ(pdfium_page_count(counted, doc().doc), 4u);
    EXPECT_TRUE(engine_page_heavy(doc(), 1));
    EXPECT_TRUE(engine_page_unbounded(doc(), 2));
    ASSERT_TRUE(engine_restore_bytes(engine, id, reply->before));
    EXPECT_EQ(read_pages(current()), read_pages(before));
  }

  // A light page alone is still turned through PDFium.
  loads_asked().clear();
  const RotatePagesJob light{{3}, 1, id};
  ASSERT_FALSE(light(engine)->message);
  EXPECT_EQ(loads_asked(), std::vector<int>{3});
  EXPECT_EQ(read_pages(current()).turns, (std::vector<long long>{90, 90, 90, 270}));

  loads_asked().clear();
  const std::vector<std::uint8_t> before = current();
  Expected<ChangeReply> deleted = DeletePagesJob{{1, 2}, id}(engine);
  ASSERT_TRUE(deleted);
  ASSERT_FALSE(deleted->message) << *deleted->message;
  EXPECT_EQ(loads_asked(), std::vector<int>{});
  EXPECT_EQ(read_pages(current()).turns, (std::vector<long long>{90, 270}));
  ASSERT_TRUE(engine_restore_bytes(engine, id, deleted->before));
  EXPECT_EQ(read_pages(current()), read_pages(before));
  engine.docs.clear();
}

// A page PDFium counts but cannot load is refused in words, not with PDFium's error code.
TEST(PageChangeJobs, APageThatDoesNotLoadIsRefusedInWords) {
  auto worker = test::spawn_worker();
  DocFile file = test::open_doc(*worker, test::to_bytes(test::damaged_xref_pdf("Potato")));
  const auto before = test::current_bytes(*worker, file);
  for (auto reply : {worker_call_sync(*worker, RotatePagesJob{{0}, 1, file.id}).value(),
                     worker_call_sync(*worker, DeletePagesJob{{0}, file.id}).value()}) {
    EXPECT_EQ(reply.message, "Page 1 can’t be changed: it is damaged and can’t be read.");
  }
  EXPECT_EQ(test::current_bytes(*worker, file), before);
}

}  // namespace
}  // namespace norvane
