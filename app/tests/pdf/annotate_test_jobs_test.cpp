/*
 * Sends in-memory PDFs through a spawned worker's annotation reload and render jobs, checking both
 * results and refusals, and afterwards that the worker holds no open document.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "modes/annotate/annotated_pdf.h"
#include "pdf/annotate_test_jobs.h"
#include "test_support.h"

namespace norvane {
namespace {

TEST(AnnotateTestJobs, SubtypeNamesInPdfiumOrder) {
  auto w = test::spawn_worker();
  const auto bytes = test::annotated_pdf(
      "[4 0 R 5 0 R 6 0 R]", {"<< /Type /Annot /Subtype /Text /Rect [0 0 20 20] /Popup 5 0 R >>",
                              "<< /Type /Annot /Subtype /Popup /Rect [0 0 9 9] /Parent 4 0 R >>",
                              "<< /Type /Annot /Subtype /StrikeOut /Rect [0 0 9 9] /QuadPoints [0 9 9 9 0 0 9 0] >>"});
  EXPECT_EQ(worker_annotate_test_reload(*w, bytes, 0).value(),
            (std::vector<std::string>{"Text", "Popup", "Strikeout"}));
  EXPECT_EQ(worker_annotate_test_reload(*w, test::annotated_pdf("[]"), 0).value(), std::vector<std::string>{});
  // The page index counts from zero while the message counts from one, so index 1 of this one-page
  // file is reported as page 2.
  const auto past = worker_annotate_test_reload(*w, bytes, 1);
  ASSERT_FALSE(past);
  EXPECT_EQ(past.error(), "This PDF has no page 2.");
  EXPECT_FALSE(worker_annotate_test_render(*w, bytes, 1));
  EXPECT_FALSE(worker_annotate_test_reload(*w, test::to_bytes("not a pdf"), 0));
  EXPECT_EQ(annotation_subtype_name(12), "Strikeout");
  EXPECT_EQ(annotation_subtype_name(28), "Redacted");
  EXPECT_EQ(annotation_subtype_name(27), "XfaWidget");
  EXPECT_EQ(annotation_subtype_name(40), "Unknown");
  EXPECT_EQ(annotation_subtype_name(-1), "Unknown");
  // Also covers the failed calls above: a refused page or an unparsable file must not leave a
  // document open in the worker.
  EXPECT_EQ(test::open_documents(*w), 0u);
}

TEST(AnnotateTestJobs, RendersOnePixelPerPointOnWhite) {
  auto w = test::spawn_worker();
  auto pixels = worker_annotate_test_render(*w, test::annotated_pdf("[]", {}, 612, 792), 0);
  ASSERT_TRUE(pixels) << pixels.error();
  EXPECT_EQ(pixels->width, 612u);
  EXPECT_EQ(pixels->height, 792u);
  // 612 by 792 points is 484,704 pixels, and four RGBA bytes for each give the 1,938,816 expected
  // here.
  ASSERT_EQ(pixels->rgba.size(), 1938816u);
  for (std::uint8_t b : pixels->rgba) ASSERT_EQ(b, 255);
  EXPECT_EQ(test::open_documents(*w), 0u);
}

}  // namespace
}  // namespace norvane
