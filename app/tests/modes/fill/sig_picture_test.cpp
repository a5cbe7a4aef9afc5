#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "app/app_state.h"
#include "modes/fill/fill_form.h"
#include "modes/fill/fill_state.h"
#include "modes/fill/sig_maker.h"
#include "modes/fill/sig_picture.h"
#include "modes/fill/sig_store.h"
#include "pdf/sig_typed_job.h"
#include "pdf_fixtures.h"
#include "test_support.h"

namespace norvane {
namespace {

std::size_t inked(const RgbaPicture& p, std::uint8_t above) {
  std::size_t n = 0;
  for (std::size_t i = 3; i < p.pixels.size(); i += 4) n += p.pixels[i] > above;
  return n;
}

TEST(SigPicture, StrokesGiveSoftRoundLinesCutToTheInk) {
  const auto tap = sig_strokes_to_image({{{10, 10}}}, 13, 26, 89, 3.0f);
  ASSERT_TRUE(tap);
  EXPECT_EQ(tap->width, 15u);
  EXPECT_EQ(tap->height, 13u);

  const auto line = sig_strokes_to_image({{{0, 0}, {100, 0}}}, 13, 26, 89, 3.0f);
  ASSERT_TRUE(line);
  EXPECT_EQ(line->width, 313u);
  EXPECT_EQ(line->height, 13u);
  // The ink colour everywhere, only alpha varies; the corners round the ends are clear.
  for (std::size_t i = 0; i < line->pixels.size(); i += 4) {
    ASSERT_EQ(line->pixels[i], 13);
    ASSERT_EQ(line->pixels[i + 2], 89);
  }
  EXPECT_EQ(line->pixels[3], 0);

  EXPECT_FALSE(sig_strokes_to_image({{}}, 0, 0, 0, 3.0f));
  // A canvas over the cap gives nothing instead of taking the memory.
  EXPECT_FALSE(sig_strokes_to_image({{{0, 0}, {100000, 100000}}}, 0, 0, 0, 3.0f));
}

TEST(SigPicture, PaperBecomesTransparentAndLargePicturesShrink) {
  // Luma 215 → clear, 130 keeps its alpha, 131 keeps 252/255, 216 and above clear.
  std::vector<std::uint8_t> px = {215, 215, 215, 255, 130, 130, 130, 200, 131, 131, 131, 255, 250, 248, 240, 255};
  sig_clear_paper(px);
  EXPECT_EQ(px[3], 0);
  EXPECT_EQ(px[7], 200);
  EXPECT_EQ(px[11], 252);
  EXPECT_EQ(px[15], 0);

  // 3200 × 800 paper with a dark bar: shrunk to 1600 × 400 before the cut.
  const std::uint32_t w = 3200, h = 800;
  std::vector<std::uint8_t> rgb(std::size_t{w} * h * 3, 250);
  for (std::uint32_t x = 0; x < w; ++x)
    for (std::uint32_t y = 0; y < h; ++y)
      if (y >= 2 && y < h - 2 && x >= 2 && x < w - 2)
        for (int c = 0; c < 3; ++c) rgb[(std::size_t{y} * w + x) * 3 + c] = 20;
  const auto big = sig_picture_from_pixels(w, h, 3, rgb);
  ASSERT_TRUE(big);
  EXPECT_EQ(big->width, 1600u);
  EXPECT_EQ(big->height, 400u);
  // A blank page leaves nothing; an unreadable or non-picture file neither.
  EXPECT_FALSE(sig_picture_from_pixels(10, 10, 3, std::vector<std::uint8_t>(300, 250)));
  const auto dir = test::temp_folder("sig-picture");
  test::write_file(dir / "bad.png", std::vector<std::uint8_t>{1, 2, 3});
  EXPECT_FALSE(sig_load_picture(dir / "bad.png"));
  EXPECT_FALSE(sig_load_picture(dir / "missing.png"));
}

TEST(SigPicture, TypedNamesAreDrawnInAHandwritingFace) {
  EXPECT_EQ(typed_page_width(1), 200.0);
  EXPECT_NEAR(typed_page_width(9), 585.6, 1e-9);
  const auto& fonts = sig_handwriting_fonts();
  ASSERT_FALSE(fonts.empty()) << "no handwriting face installed";
  auto w = test::spawn_worker();
  const auto font = test::read_file(fonts[0].path);
  const auto page = worker_call_sync(*w, SigTypedJob{"A", font});
  ASSERT_TRUE(page);
  EXPECT_EQ(page->width, 400u);
  EXPECT_EQ(page->height, 256u);
  const auto nine = sig_render_typed(*w, "  Ada Lopez ", fonts[0].path);
  ASSERT_TRUE(nine);
  EXPECT_GT(nine->width, nine->height);
  EXPECT_GT(inked(*nine, 60), 400u);
  EXPECT_FALSE(sig_render_typed(*w, "   ", fonts[0].path));
  // A name past the cap is refused rather than drawn on a huge page.
  EXPECT_FALSE(sig_render_typed(*w, std::string(kMaxTypedNameChars + 1, 'a'), fonts[0].path));
}

// "Use Signature" on a typed name in the window asks the PDF thread to draw it and
// returns at once, even while that thread is held; the signature is taken once the
// drawing is in, and a drawing whose window was closed meanwhile is let go.
TEST(SigPicture, ATypedSignatureInTheWindowIsDrawnWithoutWaiting) {
  ASSERT_FALSE(sig_handwriting_fonts().empty()) << "no handwriting face installed";
  test::EnvGuard data{"NORVANE_DATA_DIR", test::temp_folder("sig-typed-data").string()};
  sig_list_reload();
  AppShared app;
  app.worker = test::spawn_worker();
  FillState fill;
  fill.sig_window = SigWindow::Maker;
  fill.maker.kind = SigKind::Type;
  fill.maker.name = "Ada Lopez";

  test::Gate gate;
  gate.hold(*app.worker->shared);
  ASSERT_TRUE(sig_finish_new(app, fill, false));
  EXPECT_TRUE(fill.maker.typed_drawing);
  EXPECT_FALSE(sig_finish_new(app, fill, false)) << "one drawing at a time";
  sig_typed_poll(app, fill);
  EXPECT_EQ(fill.sig_window, SigWindow::Maker) << "nothing is taken before the drawing is in";
  gate.open();
  for (int i = 0; i < 30000 && fill.maker.typed_drawing; ++i) {
    sig_typed_poll(app, fill);
    if (fill.maker.typed_drawing) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_FALSE(fill.maker.typed_drawing);
  EXPECT_EQ(fill.sig_window, SigWindow::Closed);
  EXPECT_EQ(fill.tool, FillTool::Sign);
  EXPECT_EQ(fill.maker.name, "Ada Lopez") << "the maker keeps the name";
  ASSERT_EQ(sig_list().size(), 1u);

  // Fill & Sign left while a typed name draws: the drawing goes with its window, and
  // the window opened again later doesn't take it.
  DocFile file = test::open_doc(*app.worker, test::to_bytes(test::blank_pdf(1)));
  std::optional<StatusLine> status;
  fill.sig_window = SigWindow::Maker;
  fill.maker.kind = SigKind::Type;
  test::Gate again;
  again.hold(*app.worker->shared);
  ASSERT_TRUE(sig_finish_new(app, fill, false));
  fill_commit_pending_edit(FillDocRef{*app.worker, file, fill, status});
  EXPECT_FALSE(fill.maker.typed_drawing);
  EXPECT_EQ(fill.sig_window, SigWindow::Closed);
  again.open();
  EXPECT_EQ(sig_list().size(), 1u);
  sig_list_reload();
}

}  // namespace
}  // namespace norvane
