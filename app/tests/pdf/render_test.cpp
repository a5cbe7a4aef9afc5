#include <gtest/gtest.h>

#include <array>
#include <condition_variable>
#include <cstdint>
#include <limits>
#include <mutex>
#include <vector>

#include <zlib.h>

#include "pdf/engine.h"
#include "pdf/render.h"
#include "pdf/worker.h"
#include "pdf_fixtures.h"
#include "test_support.h"
#include "tiny_pdf.h"

namespace norvane {
namespace {

using Pixel = std::array<std::uint8_t, 4>;

// --- Dark Pages -------------------------------------------------------------------

TEST(DarkPages, KnownColours) {
  struct Case {
    Pixel in, out;
  };
  const std::vector<Case> cases = {
      {{255, 255, 255, 255}, {22, 22, 22, 255}},     // white paper
      {{0, 0, 0, 255}, {247, 247, 247, 255}},        // black text
      {{128, 128, 128, 255}, {134, 134, 134, 255}},  // mid grey
      {{255, 0, 0, 255}, {247, 150, 150, 255}},      // red
      {{0, 0, 255, 255}, {214, 214, 247, 255}},      // blue
      {{0, 128, 0, 255}, {84, 197, 84, 255}},        // green
      {{0, 0, 0, 0}, {247, 247, 247, 0}},            // transparent beyond the page
      {{255, 255, 255, 7}, {22, 22, 22, 7}},         // alpha kept as it is
      {{0, 128, 0, 200}, {84, 197, 84, 200}},
  };
  // Every case alone, and all of them in one list: the list is long enough to go
  // through the wide path and its leftover pixels.
  std::vector<std::uint8_t> all;
  for (const Case& c : cases) {
    std::vector<std::uint8_t> one(c.in.begin(), c.in.end());
    dark_pages_filter(one);
    EXPECT_EQ(Pixel({one[0], one[1], one[2], one[3]}), c.out)
        << int(c.in[0]) << "," << int(c.in[1]) << "," << int(c.in[2]) << "," << int(c.in[3]);
    all.insert(all.end(), c.in.begin(), c.in.end());
  }
  dark_pages_filter(all);
  for (std::size_t i = 0; i < cases.size(); ++i)
    EXPECT_EQ(Pixel({all[i * 4], all[i * 4 + 1], all[i * 4 + 2], all[i * 4 + 3]}), cases[i].out)
        << "pixel " << i << " of the list";
}

TEST(DarkPages, WidePathAgreesWithOnePixelAtATime) {
  // Every red and green level against a spread of blue levels and alphas.
  std::vector<std::uint8_t> pixels;
  for (int b : {0, 1, 17, 64, 127, 128, 200, 254, 255})
    for (int g = 0; g < 256; ++g)
      for (int r = 0; r < 256; ++r)
        pixels.insert(pixels.end(),
                      {std::uint8_t(r), std::uint8_t(g), std::uint8_t(b), std::uint8_t((r + g + b) & 0xFF)});
  pixels.resize(pixels.size() - 4 * 3);  // leaves one pixel after the groups of four
  std::vector<std::uint8_t> expected = pixels;
  for (std::size_t i = 0; i + 4 <= expected.size(); i += 4) dark_pages_pixel(&expected[i]);
  dark_pages_filter(pixels);
  std::size_t mismatches = 0;
  for (std::size_t i = 0; i < pixels.size(); ++i)
    if (pixels[i] != expected[i] && ++mismatches <= 5)
      ADD_FAILURE() << "byte " << i << ": " << int(pixels[i]) << " vs " << int(expected[i]);
  EXPECT_EQ(mismatches, 0u);
  for (std::size_t i = 0; i < expected.size(); i += 4)
    for (std::size_t c = 0; c < 3; ++c) {
      ASSERT_GE(expected[i + c], 22);
      ASSERT_LE(expected[i + c], 247);
    }
}

TEST(DarkPages, PartialPixelAtTheEndIsLeftAlone) {
  std::vector<std::uint8_t> bytes = {255, 255, 255, 255, 1, 2};
  dark_pages_filter(bytes);
  EXPECT_EQ(bytes, (std::vector<std::uint8_t>{22, 22, 22, 255, 1, 2}));
}

// --- Picture sizes ----------------------------------------------------------------

TEST(RenderSize, PageTimesZoomRoundedHalfAwayFromZero) {
  struct Case {
    float w, h;
    std::uint32_t zoom;
    std::int32_t W, H;
  };
  const std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
  const std::vector<Case> cases = {
      {612, 792, 784, 480, 621},  // a US Letter preview
      {612, 792, 1000, 612, 792}, {612, 792, 2000, 1224, 1584},
      {1.5f, 2.5f, 1000, 2, 3},                                         // halves go away from zero
      {0.2f, 0.4f, 1000, 1, 1},                                         // below half a pixel: still one pixel
      {612, 792, 0, 1, 1},        {612, 792, 0xFFFFFFFFu, kMax, kMax},  // beyond 32 bits: the largest value
  };
  for (const Case& c : cases) {
    PictureSize s = picture_size(c.w, c.h, c.zoom);
    EXPECT_EQ(s.width, c.W) << c.w << "x" << c.h << " at " << c.zoom;
    EXPECT_EQ(s.height, c.H) << c.w << "x" << c.h << " at " << c.zoom;
  }
}

// --- Drawing pages ----------------------------------------------------------------

class RenderTile : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    worker_ = test::spawn_worker().release();
    // Page 0: US Letter, white, a black square at (100, 600)-(200, 700) and a red one at
    // (300, 100)-(400, 200). Page 1: turned a quarter. Page 2: blank.
    letter_ = test::open_bytes(
        *worker_, test::tiny_doc({{612, 792, "0 0 0 rg 100 600 100 100 re f 1 0 0 rg 300 100 100 100 re f"},
                                  {200, 100, "", "", "/Rotate 90"},
                                  {612, 792, ""}}));
  }
  static void TearDownTestSuite() {
    delete worker_;
    worker_ = nullptr;
  }

  // Through the self-test's render job, which answers also when nothing was drawn.
  static std::optional<std::vector<std::uint8_t>> render(RenderRequest req) {
    return worker_selftest_render(*worker_, req);
  }
  static Pixel at(const std::vector<std::uint8_t>& px, std::uint32_t width, std::uint32_t x, std::uint32_t y) {
    const std::size_t i = (std::size_t{y} * width + x) * 4;
    return {px[i], px[i + 1], px[i + 2], px[i + 3]};
  }

  static PdfWorker* worker_;
  static std::uint64_t letter_;
};
PdfWorker* RenderTile::worker_ = nullptr;
std::uint64_t RenderTile::letter_ = 0;

TEST_F(RenderTile, PreviewOfALetterPage) {
  RenderRequest req{
      .doc_id = letter_, .page = 0, .zoom = 784, .x = RenderRequest::kPreviewX, .y = 0, .width = 480, .height = 621};
  auto px = render(req);
  ASSERT_TRUE(px.has_value());
  ASSERT_EQ(px->size(), 480u * 621u * 4u);
  // The page fills the bitmap: every pixel opaque, column 479 included.
  for (std::size_t i = 3; i < px->size(); i += 4) ASSERT_EQ((*px)[i], 255) << "pixel " << i / 4;
  // Rows run top to bottom, bytes are R, G, B, A. The black square spans x 100..200 and
  // y 600..700 in points: at 0.784 pixel a point, columns 78..156 and rows 72..150.
  EXPECT_EQ(at(*px, 480, 117, 111), (Pixel{0, 0, 0, 255}));
  // The red square spans x 300..400, y 100..200: columns 235..313, rows 464..542.
  EXPECT_EQ(at(*px, 480, 274, 503), (Pixel{255, 0, 0, 255}));
  for (auto [x, y] :
       std::vector<std::pair<int, int>>{{0, 0}, {479, 620}, {60, 111}, {117, 170}, {274, 440}, {330, 503}})
    EXPECT_EQ(at(*px, 480, x, y), (Pixel{255, 255, 255, 255})) << x << "," << y;
}

TEST_F(RenderTile, TilesAreWindowsOntoTheZoomedPage) {
  // At zoom 2000 the page is 1224 pixels wide. The black square's top-left corner in
  // the picture is at (200, 184).
  RenderRequest first{.doc_id = letter_, .page = 0, .zoom = 2000, .x = 512, .y = 0, .width = 512, .height = 512};
  auto inner = render(first);
  ASSERT_TRUE(inner.has_value());
  ASSERT_EQ(inner->size(), 512u * 512u * 4u);
  for (std::size_t i = 3; i < inner->size(); i += 4) ASSERT_EQ((*inner)[i], 255);

  RenderRequest edge = first;
  edge.x = 1024;
  auto px = render(edge);
  ASSERT_TRUE(px.has_value());
  for (std::uint32_t y = 0; y < 512; y += 37)
    for (std::uint32_t x = 0; x < 512; ++x) {
      Pixel p = at(*px, 512, x, y);
      if (x < 200)
        ASSERT_EQ(p, (Pixel{255, 255, 255, 255})) << x << "," << y;
      else
        ASSERT_EQ(p, (Pixel{0, 0, 0, 0})) << x << "," << y;  // beyond the page's edge
    }

  // A tile whose window holds the square's corner: rows and columns shift by the origin.
  RenderRequest corner{.doc_id = letter_, .page = 0, .zoom = 2000, .x = 180, .y = 170, .width = 64, .height = 64};
  auto c = render(corner);
  ASSERT_TRUE(c.has_value());
  EXPECT_EQ(at(*c, 64, 10, 30), (Pixel{255, 255, 255, 255}));  // picture (190, 200)
  EXPECT_EQ(at(*c, 64, 30, 10), (Pixel{255, 255, 255, 255}));  // picture (210, 180)
  EXPECT_EQ(at(*c, 64, 30, 30), (Pixel{0, 0, 0, 255}));        // picture (210, 200)
}

TEST_F(RenderTile, TurnedPageIsDrawnTurned) {
  // A 200 × 100 page with /Rotate 90 shows 100 wide and 200 tall.
  RenderRequest req{
      .doc_id = letter_, .page = 1, .zoom = 1000, .x = RenderRequest::kPreviewX, .width = 100, .height = 200};
  auto px = render(req);
  ASSERT_TRUE(px.has_value());
  EXPECT_EQ(at(*px, 100, 99, 199), (Pixel{255, 255, 255, 255}));
  req.width = 101;
  px = render(req);
  ASSERT_TRUE(px.has_value());
  EXPECT_EQ(at(*px, 101, 100, 0), (Pixel{0, 0, 0, 0}));
}

TEST_F(RenderTile, DarkWhitePage) {
  RenderRequest req{.doc_id = letter_,
                    .page = 2,
                    .zoom = 100,
                    .x = RenderRequest::kPreviewX,
                    .width = 61,
                    .height = 79,
                    .dark = true};
  auto px = render(req);
  ASSERT_TRUE(px.has_value());
  for (std::size_t i = 0; i < px->size(); i += 4)
    ASSERT_EQ((Pixel{(*px)[i], (*px)[i + 1], (*px)[i + 2], (*px)[i + 3]}), (Pixel{22, 22, 22, 255}));
}

TEST_F(RenderTile, RequestsThatCannotBeDrawnGiveNothing) {
  const std::uint64_t closed = test::open_bytes(*worker_, test::tiny_doc({{100, 100, ""}}));
  test::close_doc(*worker_, closed);
  RenderRequest ok{.doc_id = letter_, .page = 0, .zoom = 100, .x = 0, .y = 0, .width = 8, .height = 8};
  ASSERT_TRUE(render(ok).has_value());
  struct Case {
    const char* what;
    RenderRequest req;
  };
  auto with = [&](auto change) {
    RenderRequest r = ok;
    change(r);
    return r;
  };
  const std::vector<Case> cases = {
      {"closed document", with([&](RenderRequest& r) { r.doc_id = closed; })},
      {"never opened", with([](RenderRequest& r) { r.doc_id = 987654321; })},
      {"page 10 of 3", with([](RenderRequest& r) { r.page = 10; })},
      {"page 3 of 3", with([](RenderRequest& r) { r.page = 3; })},
      {"page 2^32 of 3", with([](RenderRequest& r) { r.page = 1ull << 32; })},
      {"page 2^32 + 1 of 3", with([](RenderRequest& r) { r.page = (1ull << 32) + 1; })},
      {"width 0", with([](RenderRequest& r) { r.width = 0; })},
      {"height 0", with([](RenderRequest& r) { r.height = 0; })},
      {"too wide for a bitmap", with([](RenderRequest& r) { r.width = 0x80000000u; })},
  };
  for (const Case& c : cases) EXPECT_FALSE(render(c.req).has_value()) << c.what;
}

TEST_F(RenderTile, ThreadAnswersEveryRenderAndFailuresWithoutPixels) {
  auto w = test::spawn_worker();
  const std::uint64_t id = test::open_bytes(*w, test::tiny_doc({{100, 50, ""}}));
  struct Wait {
    std::mutex m;
    std::condition_variable cv;
    int repaints = 0;
  };
  auto wait = std::make_shared<Wait>();
  worker_set_repaint(*w, [wait] {
    std::lock_guard<std::mutex> g(wait->m);
    ++wait->repaints;
    wait->cv.notify_all();
  });
  RenderRequest good{
      .doc_id = id, .page = 0, .version = 3, .zoom = 1000, .x = RenderRequest::kPreviewX, .width = 100, .height = 50};
  RenderRequest missing = good;
  missing.page = 5;
  worker_replace_renders(*w, id, {missing, good});
  // Each render answers and asks for a repaint, the one that failed too: the window
  // stops waiting for it. (The open's background steps ask for repaints of their own, so
  // what is looked at on each is whether both answers are there.)
  {
    std::unique_lock<std::mutex> g(wait->m);
    ASSERT_TRUE(wait->cv.wait_for(g, std::chrono::seconds(30), [&] {
      std::lock_guard<std::mutex> s(w->shared->m);
      return w->shared->results.size() >= 2;
    }));
  }
  // Asked for again before the window took it (as each frame asks for what it lacks):
  // it is not drawn a second time.
  worker_replace_renders(*w, id, {good});
  EXPECT_EQ(worker_pending_renders(*w), 0u);
  auto results = worker_take_results(*w);
  ASSERT_EQ(results.size(), 2u);
  EXPECT_EQ(results[0].request, missing);
  EXPECT_TRUE(results[0].pixels.empty());
  EXPECT_FALSE(results[0].page_unloadable);
  EXPECT_EQ(results[1].request, good);
  EXPECT_EQ(results[1].pixels.size(), 100u * 50u * 4u);
  EXPECT_FALSE(results[1].page_unloadable);
}

// Damaged files whose one page PDFium counts but cannot load: the thread's renders draw a
// stand-in of the page's size with a line of text and mark it; render_tile alone (the
// self-test's job) still gives nothing.
TEST_F(RenderTile, APageThatDoesNotLoadIsDrawnAsAMarkedStandIn) {
  for (const std::string& pdf : {test::damaged_xref_pdf("Potato"), test::looping_tree_pdf("Potato")}) {
    const std::uint64_t id = test::open_bytes(*worker_, test::to_bytes(pdf));
    const RenderRequest req{
        .doc_id = id, .page = 0, .zoom = 500, .x = RenderRequest::kPreviewX, .width = 306, .height = 396};
    EXPECT_FALSE(render(req).has_value());
    RenderOutcome drawn = worker_call_sync(*worker_, [req](Engine& e) { return render_request(e, req); });
    ASSERT_TRUE(drawn.pixels.has_value());
    EXPECT_TRUE(drawn.page_unloadable);
    const std::vector<std::uint8_t>& px = *drawn.pixels;
    ASSERT_EQ(px.size(), 306u * 396u * 4u);
    EXPECT_EQ(at(px, 306, 0, 0), (Pixel{255, 255, 255, 255}));  // the whole picture is page
    EXPECT_EQ(at(px, 306, 305, 395), (Pixel{255, 255, 255, 255}));
    std::size_t inked = 0;
    for (std::size_t i = 0; i < px.size(); i += 4) inked += px[i] < 128;
    EXPECT_GT(inked, 50u) << "the stand-in's line is drawn";
    test::close_doc(*worker_, id);
  }
  // A page that loads is not marked.
  const RenderRequest fine{.doc_id = letter_, .page = 0, .zoom = 100, .x = 0, .y = 0, .width = 8, .height = 8};
  RenderOutcome drawn = worker_call_sync(*worker_, [fine](Engine& e) { return render_request(e, fine); });
  EXPECT_TRUE(drawn.pixels.has_value());
  EXPECT_FALSE(drawn.page_unloadable);
}

// Images that declare more pixels than can be drawn in bounded time (a few bytes saying
// 10⁹) are left out of the page, in the page's content and in the forms it draws; the
// rest of the page, and images of sensible sizes, are drawn.
TEST_F(RenderTile, ImagesTooLargeToDrawAreLeftOut) {
  test::PdfBuilder b;
  b.add("<< /Type /Catalog /Pages 2 0 R >>");
  b.add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  b.add(
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R "
      "/Resources << /XObject << /Small 5 0 R /Huge 6 0 R /Form 7 0 R >> >> >>");
  // Top left: the small image; top right: the huge one; bottom left: the form drawing the
  // huge one; bottom right: a black square.
  b.add_stream("",
               "q 100 0 0 100 0 100 cm /Small Do Q q 100 0 0 100 100 100 cm /Huge Do Q /Form Do "
               "0 0 0 rg 100 0 100 100 re f");
  const std::string image = "/Type /XObject /Subtype /Image /ColorSpace /DeviceGray /BitsPerComponent 8 ";
  b.add_stream(image + "/Width 1 /Height 1", std::string(1, '\0'));
  b.add_stream(image + "/Width 100000 /Height 10000", std::string(64, '\0'));
  b.add_stream("/Type /XObject /Subtype /Form /BBox [0 0 200 200] /Resources << /XObject << /Huge 6 0 R >> >>",
               "q 100 0 0 100 0 0 cm /Huge Do Q");
  const std::uint64_t id = test::open_bytes(*worker_, test::to_bytes(b.finish(1)));
  const RenderRequest req{.doc_id = id, .page = 0, .zoom = 1000, .x = 0, .y = 0, .width = 200, .height = 200};
  const auto px = render(req);
  ASSERT_TRUE(px.has_value());
  const Pixel black{0, 0, 0, 255}, white{255, 255, 255, 255};
  EXPECT_EQ(at(*px, 200, 50, 50), black) << "the small image";
  EXPECT_EQ(at(*px, 200, 150, 50), white) << "the huge image";
  EXPECT_EQ(at(*px, 200, 50, 150), white) << "the huge image in a form";
  EXPECT_EQ(at(*px, 200, 150, 150), black) << "the square";
  test::close_doc(*worker_, id);

  // A large scan is drawn: past 100 million pixels, an image whose bytes could hold it
  // (here a one-bit page of 10,240 × 10,240, all black, as tightly as Flate codes it).
  const std::vector<unsigned char> raw(std::size_t{10240} / 8 * 10240, 0);
  std::vector<unsigned char> packed(compressBound(raw.size()));
  uLongf packed_size = packed.size();
  ASSERT_EQ(compress2(packed.data(), &packed_size, raw.data(), raw.size(), Z_BEST_COMPRESSION), Z_OK);
  test::PdfBuilder scan;
  scan.add("<< /Type /Catalog /Pages 2 0 R >>");
  scan.add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  scan.add(
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R "
      "/Resources << /XObject << /Scan 5 0 R >> >> >>");
  scan.add_stream("", "q 200 0 0 200 0 0 cm /Scan Do Q");
  scan.add_stream(
      "/Type /XObject /Subtype /Image /ColorSpace /DeviceGray /BitsPerComponent 1 /Width 10240 /Height 10240 "
      "/Filter /FlateDecode",
      std::string(reinterpret_cast<const char*>(packed.data()), packed_size));
  const std::uint64_t scan_id = test::open_bytes(*worker_, test::to_bytes(scan.finish(1)));
  const auto scan_px = render(RenderRequest{.doc_id = scan_id, .page = 0, .zoom = 1000, .width = 200, .height = 200});
  ASSERT_TRUE(scan_px.has_value());
  EXPECT_EQ(at(*scan_px, 200, 100, 100), black) << "the large scan";
  test::close_doc(*worker_, scan_id);
}

// A text field whose appearance is a blue box: only the form's own drawing shows it.
std::vector<std::uint8_t> form_doc() {
  const int widget = test::tiny_extra_obj(1, 0);
  const int appearance = test::tiny_extra_obj(1, 1);
  return test::tiny_doc(
      {{200, 100, "", std::to_string(widget) + " 0 R"}},
      {"<< /Type /Annot /Subtype /Widget /FT /Btn /Ff 65536 /T (push) /Rect [20 20 80 60] /P " +
           std::to_string(test::tiny_page_obj(0)) + " 0 R /F 4 /AP << /N " + std::to_string(appearance) + " 0 R >> >>",
       test::pdf_stream("/Type /XObject /Subtype /Form /BBox [0 0 60 40]", "0 0 1 rg 0 0 60 40 re f")},
      "/AcroForm << /Fields [" + std::to_string(widget) + " 0 R] >>");
}

TEST_F(RenderTile, FormFieldsAreDrawnThroughTheForm) {
  const std::uint64_t with_form = test::open_bytes(*worker_, form_doc(), true);
  const std::uint64_t without = test::open_bytes(*worker_, form_doc(), false);
  RenderRequest req{.zoom = 1000, .x = RenderRequest::kPreviewX, .width = 200, .height = 100};
  req.doc_id = with_form;
  auto px = render(req);
  ASSERT_TRUE(px.has_value());
  // The field spans x 20..80, y 20..60 in points: columns 20..80, rows 40..80.
  EXPECT_EQ(at(*px, 200, 50, 60), (Pixel{0, 0, 255, 255}));
  EXPECT_EQ(at(*px, 200, 10, 60), (Pixel{255, 255, 255, 255}));
  req.doc_id = without;
  px = render(req);
  ASSERT_TRUE(px.has_value());
  EXPECT_EQ(at(*px, 200, 50, 60), (Pixel{255, 255, 255, 255}));
  test::close_doc(*worker_, with_form);
  test::close_doc(*worker_, without);
}

}  // namespace
}  // namespace norvane
