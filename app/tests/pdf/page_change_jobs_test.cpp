#include <gtest/gtest.h>

#include <qpdf/QPDF.hh>

#include "modes/pages/pages_selftest.h"
#include "pdf/doc_calls.h"
#include "pdf/page_change_jobs.h"
#include "pdf/page_image.h"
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
