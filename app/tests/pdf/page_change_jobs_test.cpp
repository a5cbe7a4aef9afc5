#include <gtest/gtest.h>

#include "modes/pages/pages_selftest.h"
#include "pdf/doc_calls.h"
#include "pdf/page_change_jobs.h"
#include "pdf_fixtures.h"
#include "samples/sample_test_jobs.h"
#include "test_support.h"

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
  EXPECT_EQ(moved.message, "PDFium couldn’t move the pages.");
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
