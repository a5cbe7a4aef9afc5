#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "pdf/doc.h"
#include "pdf/doc_calls.h"
#include "pdf/repair.h"
#include "pdf_fixtures.h"
#include "test_support.h"
#include "tiny_pdf.h"

namespace norvane {
namespace {

namespace fs = std::filesystem;

// The text of page 1 of the bytes, as PDFium reads it; empty when the page doesn't load.
std::string repaired_page_text(PdfWorker& worker, std::vector<std::uint8_t> bytes) {
  const std::uint64_t id = test::open_bytes(worker, std::move(bytes));
  std::string text = page_chars_text(worker_call_sync(worker, [id](Engine& e) { return page_chars_job(e, id, 0); }));
  test::close_doc(worker, id);
  return text;
}

Expected<std::vector<std::uint8_t>> repaired_copy_of(PdfWorker& worker, const std::string& pdf) {
  return worker_call_sync(worker, [bytes = test::to_bytes(pdf)](Engine& e) {
    return engine_repaired_bytes(e.pdfium, bytes, std::vector<std::uint64_t>{0});
  });
}

// Page trees that can't be walked, each holding one page that shows "Potato" in
// Helvetica (object 5) once its inherited attributes reach it.
std::string tree_pdf(const std::vector<std::string>& objects) {
  test::PdfBuilder b;
  b.add("<< /Type /Catalog /Pages 2 0 R >>");
  for (const std::string& body : objects) b.add(body);
  return b.finish(1);
}
const std::string kPotato = "<< /Length 37 >>\nstream\nBT /F1 24 Tf 72 300 Td (Potato) Tj ET\nendstream";
const std::string kHelvetica = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>";

TEST(Repair, TheCoresRewriteMakesADamagedPageLoadWhereItCan) {
  auto w = test::spawn_worker();
  // The page PDFium cannot load (its cross-reference entry is off, or its tree loops)
  // loads in the copy and has its word; so does a file PDFium refuses outright.
  for (const std::string& pdf :
       {test::damaged_xref_pdf("Potato"), test::broken_header_pdf("Potato"), test::looping_tree_pdf("Potato")}) {
    auto mended = repaired_copy_of(*w, pdf);
    ASSERT_TRUE(mended) << mended.error();
    EXPECT_EQ(repaired_page_text(*w, *mended), "Potato");
  }
  EXPECT_EQ(repaired_page_text(*w, test::to_bytes(test::damaged_xref_pdf("Potato"))), "");
  EXPECT_EQ(repaired_page_text(*w, test::to_bytes(test::looping_tree_pdf("Potato"))), "");
}

TEST(Repair, APageTreeThatLoopsIsBuiltAnew) {
  auto w = test::spawn_worker();
  struct Case {
    const char* what;
    std::string pdf;
    float width, height;  // the page's size once repaired
  };
  const std::vector<Case> cases = {
      // The root's kid is a node whose kids are the root again and the page; the
      // page takes its box and font from the nodes above it, the nearest first.
      {"kids that lead back to the root, attributes inherited",
       tree_pdf({"<< /Type /Pages /Kids [6 0 R] /Count 1 /MediaBox [0 0 612 792] /Resources << /Font << /F1 5 0 R "
                 ">> >> >>",
                 "<< /Type /Page /Parent 6 0 R /Contents 4 0 R >>", kPotato, kHelvetica,
                 "<< /Type /Pages /Parent 2 0 R /Kids [2 0 R 3 0 R] /Count 1 /MediaBox [0 0 300 400] /Rotate 0 >>"}),
       300, 400},
      // The tree leads only back to itself: the page is found among the objects, and
      // takes what its /Parent chain (which loops) holds.
      {"a root that is its own kid",
       tree_pdf({"<< /Type /Pages /Kids [2 0 R] /Count 1 /Parent 6 0 R >>",
                 "<< /Type /Page /Parent 6 0 R /MediaBox [0 0 500 500] /Contents 4 0 R >>", kPotato, kHelvetica,
                 "<< /Type /Pages /Parent 2 0 R /Kids [6 0 R] /Resources << /Font << /F1 5 0 R >> >> >>"}),
       500, 500},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(repaired_page_text(*w, test::to_bytes(c.pdf)), "") << c.what;
    auto mended = repaired_copy_of(*w, c.pdf);
    ASSERT_TRUE(mended) << c.what << ": " << mended.error();
    DocFile f = test::open_doc(*w, *mended);
    ASSERT_EQ(f.page_count(), 1u) << c.what;
    EXPECT_EQ(f.info.pages[0].x1 - f.info.pages[0].x0, c.width) << c.what;
    EXPECT_EQ(f.info.pages[0].y1 - f.info.pages[0].y0, c.height) << c.what;
    test::close_doc(*w, f.id);
    EXPECT_EQ(repaired_page_text(*w, *mended), "Potato") << c.what;
  }
  // Every node gone through once: a tree without a page is still no repair.
  auto empty = repaired_copy_of(*w, tree_pdf({"<< /Type /Pages /Kids [2 0 R] /Count 1 >>"}));
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error().rfind("This PDF couldn’t be repaired: ", 0), 0u) << empty.error();
}

// A page under 100,000 page tree nodes, each the only kid of the one above: PDFium
// shows no page that deep, and the library's reading of the pages would run the PDF
// thread out of stack. The repair's check on the PDF thread builds the tree anew, and
// the page, with what it inherits from the root, has its word.
TEST(Repair, APageTreeNestedTooDeepIsBuiltAnew) {
  auto w = test::spawn_worker();
  const int levels = 100000;
  std::vector<std::string> objects;
  // The nodes are objects 2 to levels + 1; the page, its content and its font follow.
  for (int k = 0; k < levels; ++k) {
    std::string node = "<< /Type /Pages /Kids [" + std::to_string(k + 3) + " 0 R] /Count 1";
    node += k ? " /Parent " + std::to_string(k + 1) + " 0 R >>"
              : " /MediaBox [0 0 300 400] /Resources << /Font << /F1 " + std::to_string(levels + 4) + " 0 R >> >> >>";
    objects.push_back(std::move(node));
  }
  objects.push_back("<< /Type /Page /Parent " + std::to_string(levels + 1) + " 0 R /Contents " +
                    std::to_string(levels + 3) + " 0 R >>");
  objects.push_back(kPotato);
  objects.push_back(kHelvetica);
  const std::string pdf = tree_pdf(objects);
  EXPECT_EQ(repaired_page_text(*w, test::to_bytes(pdf)), "");
  auto mended = repaired_copy_of(*w, pdf);
  ASSERT_TRUE(mended) << mended.error();
  DocFile f = test::open_doc(*w, *mended);
  ASSERT_EQ(f.page_count(), 1u);
  EXPECT_EQ(f.info.pages[0].x1 - f.info.pages[0].x0, 300);
  test::close_doc(*w, f.id);
  EXPECT_EQ(repaired_page_text(*w, *mended), "Potato");
}

TEST(Repair, CheckingAnOpenDocumentKeepsIt) {
  auto w = test::spawn_worker();
  const std::uint64_t damaged = test::open_bytes(*w, test::to_bytes(test::damaged_xref_pdf("Potato")));
  const std::uint64_t loop = test::open_bytes(*w, test::to_bytes(test::looping_tree_pdf("Potato")));
  auto check = [&](std::uint64_t id) {
    return worker_call_sync(*w, [id](Engine& e) { return repair_check_job(e, id, {0}); });
  };
  const Expected<bool> mendable = check(damaged), looping = check(loop);
  ASSERT_TRUE(mendable && looping);
  EXPECT_TRUE(*mendable);
  EXPECT_TRUE(*looping);
  EXPECT_EQ(test::open_documents(*w), 2u);
  test::close_doc(*w, loop);
  EXPECT_FALSE(check(loop));
}

TEST(Repair, AFileThatPdfiumRefusesComesWithItsRepairedCopy) {
  auto w = test::spawn_worker();
  const fs::path dir = test::temp_folder("norvane-repair");
  const fs::path broken = dir / "broken.pdf", junk = dir / "junk.pdf";
  test::write_file(broken, test::to_bytes(test::broken_header_pdf("Potato")));
  test::write_file(junk, test::to_bytes("not a PDF at all"));

  FileOpened refused =
      worker_call_sync(*w, [&](Engine& e) { return open_file_job(e, w->next_id.fetch_add(1), broken, "broken.pdf"); });
  ASSERT_FALSE(refused.file);
  ASSERT_FALSE(refused.repaired.empty());
  FileOpened copy = worker_call_sync(*w, [&](Engine& e) {
    return open_repaired_job(e, w->next_id.fetch_add(1), broken, "broken.pdf", refused.repaired);
  });
  ASSERT_TRUE(copy.file) << debug_text(copy.file.error());
  EXPECT_TRUE(copy.file->modified);  // saving writes the repair over the damaged file
  EXPECT_EQ(copy.file->path, broken);
  EXPECT_EQ(copy.file->page_count(), 1u);
  EXPECT_EQ(test::read_file(broken), test::to_bytes(test::broken_header_pdf("Potato")));  // the file is untouched

  FileOpened not_pdf =
      worker_call_sync(*w, [&](Engine& e) { return open_file_job(e, w->next_id.fetch_add(1), junk, "junk.pdf"); });
  ASSERT_FALSE(not_pdf.file);
  EXPECT_TRUE(not_pdf.repaired.empty());
  fs::remove_all(dir);
}

}  // namespace
}  // namespace norvane
