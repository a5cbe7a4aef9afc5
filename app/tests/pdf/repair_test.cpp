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

TEST(Repair, TheCoresRewriteMakesADamagedPageLoadWhereItCan) {
  auto w = test::spawn_worker();
  // The page PDFium cannot load (its cross-reference entry is off) loads in the copy and
  // has its word; so does a file PDFium refuses outright.
  for (const std::string& pdf : {test::damaged_xref_pdf("Potato"), test::broken_header_pdf("Potato")}) {
    auto mended = repaired_copy_of(*w, pdf);
    ASSERT_TRUE(mended) << mended.error();
    EXPECT_EQ(repaired_page_text(*w, *mended), "Potato");
  }
  EXPECT_EQ(repaired_page_text(*w, test::to_bytes(test::damaged_xref_pdf("Potato"))), "");
  // A page tree that loops is refused by the core's library: no repair.
  auto loop = repaired_copy_of(*w, test::looping_tree_pdf("Potato"));
  ASSERT_FALSE(loop);
  EXPECT_EQ(loop.error().rfind("This PDF couldn’t be repaired: ", 0), 0u) << loop.error();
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
  EXPECT_FALSE(*looping);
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
