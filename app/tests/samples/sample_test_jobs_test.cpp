#include <gtest/gtest.h>

#include "pdf/doc.h"
#include "pdf_fixtures.h"
#include "samples/sample_test_jobs.h"
#include "test_support.h"

namespace norvane {
namespace {

struct PageFacts {
  float width = 0, height = 0;
  std::string text;
  float x = 0, bottom = 0;  // of the first character's loose box
};

// Each page's size, text and where its first character stands.
Expected<std::vector<PageFacts>> facts_of(PdfWorker& worker, PdfBytes bytes) {
  return worker_call_sync(worker, [bytes = std::move(bytes)](Engine& e) mutable -> Expected<std::vector<PageFacts>> {
    auto doc = engine_load_bytes(e.pdfium, std::move(bytes), std::nullopt);
    if (!doc) return unexpected(doc.error());
    std::vector<PageFacts> out;
    const int n = e.pdfium.FPDF_GetPageCount((*doc)->doc);
    for (int i = 0; i < n; ++i) {
      PageFacts f;
      FS_SIZEF size{};
      e.pdfium.FPDF_GetPageSizeByIndexF((*doc)->doc, i, &size);
      f.width = size.width;
      f.height = size.height;
      const auto chars = page_chars(**doc, static_cast<std::uint64_t>(i));
      f.text = page_chars_text(chars);
      if (!chars.empty()) {
        f.x = chars[0].x0;
        f.bottom = chars[0].y0;
      }
      out.push_back(f);
    }
    return out;
  });
}

TEST(MarkersPdfJob, LabelsAndLandscapePages) {
  auto worker = test::spawn_worker();
  // Index 7 is past the labels: it changes nothing.
  auto bytes = worker_call_sync(*worker, markers_pdf_job({"A", "B", "C"}, {1, 7}));
  ASSERT_TRUE(bytes) << bytes.error();
  auto facts = facts_of(*worker, std::move(*bytes));
  ASSERT_TRUE(facts) << facts.error();
  ASSERT_EQ(facts->size(), 3u);
  const struct {
    float w, h;
    const char* text;
    float baseline;
  } want[] = {{612, 792, "A", 692}, {792, 612, "B", 512}, {612, 792, "C", 692}};
  for (std::size_t i = 0; i < 3; ++i) {
    const PageFacts& f = (*facts)[i];
    EXPECT_EQ(f.width, want[i].w) << i;
    EXPECT_EQ(f.height, want[i].h) << i;
    EXPECT_EQ(f.text, want[i].text) << i;
    EXPECT_NEAR(f.x, 72, 2) << i;
    // The loose box reaches the font's descent (about 0.22 em) below the baseline.
    EXPECT_LE(f.bottom, want[i].baseline) << i;
    EXPECT_GE(f.bottom, want[i].baseline - 7) << i;
  }
}

TEST(MarkersPdfJob, NoLabelsAndWideText) {
  auto worker = test::spawn_worker();
  auto bytes = worker_call_sync(*worker, markers_pdf_job({"Page één – 1"}, {}));
  ASSERT_TRUE(bytes) << bytes.error();
  auto facts = facts_of(*worker, std::move(*bytes));
  ASSERT_TRUE(facts) << facts.error();
  ASSERT_EQ(facts->size(), 1u);
  EXPECT_EQ((*facts)[0].text, "Page één – 1");
  // A document without pages saves, though it does not open as a document here.
  auto empty = worker_call_sync(*worker, markers_pdf_job({}, {}));
  ASSERT_TRUE(empty) << empty.error();
  EXPECT_EQ(std::string(empty->begin(), empty->begin() + 5), "%PDF-");
}

// An image file becomes one page of its own size; a file that is no image answers the
// image's error and gives no document.
TEST(SelftestImagePdfJob, OnePageOfThePictureOrTheImagesError) {
  auto w = test::spawn_worker();
  const auto dir = test::temp_folder("norvane-image-pdf");
  test::write_file(dir / "pic.png", test::grey_png(300, 200, 90));
  auto made = worker_call_sync(*w, selftest_image_pdf_job(dir / "pic.png"));
  ASSERT_TRUE(made) << made.error();
  auto facts = facts_of(*w, *made);
  ASSERT_TRUE(facts);
  ASSERT_EQ(facts->size(), 1u);
  EXPECT_FLOAT_EQ((*facts)[0].width, 300);
  EXPECT_FLOAT_EQ((*facts)[0].height, 200);

  test::write_file(dir / "fake.png", test::to_bytes("not a picture"));
  auto refused = worker_call_sync(*w, selftest_image_pdf_job(dir / "fake.png"));
  ASSERT_FALSE(refused);
  EXPECT_FALSE(refused.error().empty());
}

}  // namespace
}  // namespace norvane
