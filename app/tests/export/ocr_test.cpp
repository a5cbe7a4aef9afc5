/*
 * Checks text recognition piece by piece without a real engine: turning recognised lines into an
 * invisible text layer, preparing an image and scaling its boxes back, the recognition thread, the
 * choice of languages, and the worker's part of finding and drawing scanned pages. FakeEngine
 * records the image it is given and returns a prepared answer; FakeFactory keeps hold of it while
 * the code under test owns only a forwarder. Images are handled at 300 pixels per inch and the
 * layer in points, so most expected numbers come from the factor 300 / 72.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <thread>

#include "app/app_state.h"
#include "export/ocr_pages.h"
#include "export/ocr_run.h"
#include "export/ocr_sync.h"
#include "export/ocr_text_layer.h"
#include "export/ocr_thread.h"
#include "pdf/doc_calls.h"
#include "pdf/page_image.h"
#include "pdf_fixtures.h"
#include "samples/sample.h"
#include "samples/sample_jobs.h"
#include "test_support.h"

namespace norvane {
namespace {

namespace fs = std::filesystem;
using platform::OcrEngineLine;
using platform::OcrWordBox;

// ---- the text layer: the mapping from image pixels to page points ------------------

TEST(OcrTextLayer, MapsLinesToPointsAndDropsWhatWinAnsiCannotWrite) {
  const float scale = 300.0f / 72.0f;
  // Pixels are divided by 300 / 72: x 300 gives 72 and width 900 gives 216. The box ends at pixel
  // 700, or 168 points from the top, so its bottom is at 792 - 168 = 624 and the text's y lies a
  // little above that.
  const OcrLine cafe{"Café ∑ ok", 300, 600, 900, 100};
  auto one = ocr_text_layer_op(std::span<const OcrLine>(&cafe, 1), scale, 0, 792, 0);
  ASSERT_EQ(one.size(), 1u);
  // The numbers are compared exactly, so they are written as the float results converted to
  // double. The character that can't be written is dropped but the spaces on both sides stay.
  EXPECT_EQ(one[0], (nlohmann::json{{"page", 0},
                                    {"x", 72.0},
                                    {"y", 629.3419189453125},
                                    {"size", 25.80645179748535},
                                    {"font", "Helvetica"},
                                    {"text", "Café  ok"},
                                    {"invisible", true},
                                    {"width", 216.00001525878906}}));

  const OcrLine lines[] = {
      {"中文", 0, 0, 10, 10},        // nothing WinAnsi can write: no entry
      {"   ", 0, 0, 10, 10},         // blank: no entry
      {"a\tb\nc €“”", 0, 0, 10, 5},  // controls dropped, euro and quotes kept; 5 px high
  };
  auto entries = ocr_text_layer_op(lines, scale, 36, 792, 3);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0]["text"], "abc €“”");
  // Five pixels are only 1.2 points, so the size is held at a minimum of 2.
  EXPECT_EQ(entries[0]["size"], 2.0);
  EXPECT_EQ(entries[0]["x"], 36.0);  // the box's x0 shifts every x
  EXPECT_EQ(entries[0]["page"], 3);

  // A coordinate that isn't a number doesn't drop the line: its x is written as null.
  const OcrLine odd{"x", std::numeric_limits<float>::quiet_NaN(), 0, 10, 10};
  auto nulls = ocr_text_layer_op(std::span<const OcrLine>(&odd, 1), scale, 0, 792, 0);
  ASSERT_EQ(nulls.size(), 1u);
  EXPECT_TRUE(nulls[0]["x"].is_null());
}

// ---- the recognition of one image, on engines that stand in for the real one -----

struct FakeEngine : platform::OcrEngine {
  // Left unset, the limit means that the engine takes images of any size.
  std::optional<std::uint32_t> limit;
  Expected<std::vector<OcrEngineLine>> answer = std::vector<OcrEngineLine>{};
  std::uint32_t seen_width = 0, seen_height = 0;
  std::vector<std::uint8_t> seen;

  std::optional<std::uint32_t> max_image_dimension() const override { return limit; }
  Expected<std::vector<OcrEngineLine>> recognize(std::span<const std::uint8_t> bgra, std::uint32_t w, std::uint32_t h,
                                                 float) override {
    seen_width = w;
    seen_height = h;
    // The pixels are copied, because the span belongs to the caller and may be gone when the test
    // looks.
    seen.assign(bgra.begin(), bgra.end());
    return answer;
  }
};

// A factory handing out one engine whose last use the test can read afterwards.
struct FakeFactory {
  std::shared_ptr<FakeEngine> last = std::make_shared<FakeEngine>();
  OcrEngineFactory factory() {
    // The recognizer owns the engine it gets and may destroy it, so it is handed a small
    // forwarder. The real fake is shared, which lets a test change its limit or answer after the
    // factory was made and read what it saw afterwards.
    return [engine = last]() -> std::unique_ptr<platform::OcrEngine> {
      struct Forward : platform::OcrEngine {
        std::shared_ptr<FakeEngine> to;
        std::optional<std::uint32_t> max_image_dimension() const override { return to->max_image_dimension(); }
        Expected<std::vector<OcrEngineLine>> recognize(std::span<const std::uint8_t> p, std::uint32_t w,
                                                       std::uint32_t h, float ppi) override {
          return to->recognize(p, w, h, ppi);
        }
      };
      auto f = std::make_unique<Forward>();
      f->to = engine;
      return f;
    };
  }
};

OcrPageImage image_of(std::uint32_t w, std::uint32_t h, std::uint8_t level = 200) {
  OcrPageImage image;
  image.width = w;
  image.height = h;
  image.scale = 300.0f / 72.0f;
  // Four bytes a pixel, all set to the same level, the fourth included.
  image.pixels.assign(std::size_t{w} * h * 4, level);
  return image;
}

TEST(OcrRecognize, ReducesImagesPastTheEngineLimitAndScalesTheBoxesBack) {
  struct Case {
    std::uint32_t w, h;
    std::optional<std::uint32_t> limit;
    std::uint32_t ww, wh;
  };
  // The longer side is brought down to the limit and the other follows: 1000 / 4200 × 2970 = 707.1
  // gives 707. A side never reaches 0: for 3000 by 1 the height would be 0.33 and stays 1.
  const Case cases[] = {
      {4200, 2970, 500, 1000, 707},  // a limit below 1000 counts as 1000
      {1001, 1, 1000, 1000, 1},           {3000, 1, 1000, 1000, 1},
      {1000, 700, 1000, 1000, 700},  // the longer side equal to the limit: unchanged
      {1200, 10, std::nullopt, 1200, 10},
  };
  for (const Case& c : cases) {
    FakeFactory fake;
    fake.last->limit = c.limit;
    auto reply = recognize_page_image(image_of(c.w, c.h), fake.factory());
    ASSERT_TRUE(reply) << c.w;
    EXPECT_EQ(fake.last->seen_width, c.ww) << c.w << "x" << c.h;
    EXPECT_EQ(fake.last->seen_height, c.wh) << c.w << "x" << c.h;
    // A uniform picture stays uniform through the filter.
    for (std::uint8_t v : fake.last->seen) ASSERT_EQ(v, 200);
  }
  auto working = ocr_working_image(image_of(4200, 2970).pixels, 4200, 2970, 1000);
  ASSERT_TRUE(working);
  // The scale is the reduction itself, 1000 / 4200.
  EXPECT_FLOAT_EQ(working->scale, 0.23809524f);

  // Boxes come back in pixels of the image as sent: divided by s = 1000 / 1001.
  FakeFactory fake;
  fake.last->limit = 1000;
  fake.last->answer = std::vector<OcrEngineLine>{{"word", {OcrWordBox{10, 0, 100, 1}}}};
  auto reply = recognize_page_image(image_of(1001, 1), fake.factory());
  ASSERT_TRUE(reply);
  ASSERT_EQ(reply->size(), 1u);
  const float s = 1000.0f / 1001.0f;
  // The box's 10 pixels in the reduced image become 10.01 in the one sent, and its width of 100
  // becomes 100.1.
  EXPECT_FLOAT_EQ((*reply)[0].x, 10 / s);
  EXPECT_FLOAT_EQ((*reply)[0].width, 100 / s);
}

TEST(OcrRecognize, RefusesDamagedImagesAndReportsEngineFailures) {
  FakeFactory fake;
  fake.last->limit = 1000;
  OcrPageImage shortened = image_of(4200, 2970);
  // One byte fewer than width × height × 4 is enough to be refused.
  shortened.pixels.resize(shortened.pixels.size() - 1);
  auto damaged = recognize_page_image(shortened, fake.factory());
  ASSERT_FALSE(damaged);
  EXPECT_EQ(damaged.error(), "The page image is damaged.");

  // The engine's message is trimmed at its end before it goes behind the fixed text.
  fake.last->answer = unexpected(std::string("out of memory \n"));
  auto failed = recognize_page_image(image_of(10, 10), fake.factory());
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "Tesseract couldn’t recognize the text: out of memory");

  // A factory that returns no engine is reported as a missing language.
  auto none = recognize_page_image(image_of(10, 10), [] { return std::unique_ptr<platform::OcrEngine>(); });
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error(), kOcrNoLanguage);
}

TEST(OcrRecognize, BoxesLinesByTheUnionOfTheirWordsAndSkipsEmptyOnes) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  FakeFactory fake;
  // The usable boxes of the first line span x 10 to 70 and y 15 to 30, which gives 10, 15, 60, 15.
  // The missing box and the one without a real position are left out of the union. The other lines
  // go: one has no boxes, one has no height, one has only blanks.
  fake.last->answer = std::vector<OcrEngineLine>{
      {" two words ",
       {OcrWordBox{10, 20, 30, 10}, std::nullopt, OcrWordBox{50, 15, 20, 10}, OcrWordBox{nan, nan, 5, 5}}},
      {"no words", {}},
      {"flat", {OcrWordBox{0, 0, 10, 0}}},
      {"  ", {OcrWordBox{0, 0, 10, 10}}},
  };
  auto reply = recognize_page_image(image_of(100, 100), fake.factory());
  ASSERT_TRUE(reply);
  ASSERT_EQ(reply->size(), 1u);
  EXPECT_EQ((*reply)[0], (OcrLine{" two words ", 10, 15, 60, 15}));
}

TEST(OcrThread, ServesRequestsInOrderAndOutlivesAFailure) {
  // Atomic because the factory runs on the recognition thread, and declared before the sender so
  // that it outlives it.
  std::atomic<int> calls{0};
  Sender<OcrRequest> tx = ocr_thread_start([&calls]() -> std::unique_ptr<platform::OcrEngine> {
    // The factory is called for each request, so the second call fails just the second request.
    // The exception must neither end the thread nor leave that request unanswered.
    if (++calls == 2) throw std::runtime_error("boom");
    auto engine = std::make_unique<FakeEngine>();
    engine->answer = std::vector<OcrEngineLine>{{"line", {OcrWordBox{1, 1, 5, 5}}}};
    return engine;
  });
  std::vector<Receiver<OcrReply>> replies;
  for (int i = 0; i < 3; ++i) {
    auto [rtx, rrx] = make_channel<OcrReply>();
    // All three requests are sent before a reply is read, so the later ones wait in the queue.
    // Each carries its own reply channel and gives its image away.
    ASSERT_TRUE(tx.send(OcrRecognize{std::move(rtx), std::make_unique<OcrPageImage>(image_of(10, 10))}));
    replies.push_back(std::move(rrx));
  }
  auto first = replies[0].recv(), second = replies[1].recv(), third = replies[2].recv();
  ASSERT_TRUE(first && second && third);
  EXPECT_TRUE(*first);
  ASSERT_FALSE(*second);
  EXPECT_EQ(second->error(), "Recognition stopped.");
  EXPECT_TRUE(*third);
}

TEST(OcrThread, ConcurrentFirstCallsStartOneThread) {
  std::vector<std::thread> callers;
  // Eight callers race for the first use; the count is read only after all of them have been
  // joined.
  for (int i = 0; i < 8; ++i) callers.emplace_back([] { ocr_language_available(); });
  for (auto& t : callers) t.join();
  EXPECT_EQ(ocr_threads_started(), 1u);
}

TEST(OcrLanguages, PicksTheLocaleLanguagesThatAreInstalledElseEnglish) {
  using L = std::vector<std::string>;
  // The result keeps the order of the locales. A region can matter, as zh_TW takes chi_tra and not
  // chi_sim. English is a fallback only where it is installed: French with only German present
  // gives an empty list.
  EXPECT_EQ(platform::ocr_engine_languages({"de", "en"}, {"deu", "eng"}), (L{"deu", "eng"}));
  EXPECT_EQ(platform::ocr_engine_languages({"fr"}, {"eng"}), (L{"eng"}));
  EXPECT_EQ(platform::ocr_engine_languages({"zh_TW"}, {"chi_sim", "chi_tra"}), (L{"chi_tra"}));
  EXPECT_EQ(platform::ocr_engine_languages({"fr"}, {"deu"}), L{});
  EXPECT_EQ(platform::ocr_engine_languages({}, {}), L{});
}

// ---- the PDF thread's part: scanned pages and page drawings -----------------------

TEST(OcrPages, CountsAPageWithFewerThanEightCharactersAsScanned) {
  auto worker = test::spawn_worker();
  auto text_page = [](const std::string& s) { return test::PageSpec("BT /F1 12 Tf 10 100 Td (" + s + ") Tj ET"); };
  DocFile file =
      test::open_doc(*worker, test::to_bytes(test::make_pdf({text_page("abcdefg"), text_page("abcdefgh"),
                                                             text_page("a b c d e f g"), test::PageSpec()})));
  auto needing = worker_call_sync(*worker, [id = file.id](Engine& engine) {
    // Page 9 doesn't exist and is still returned, so a missing page counts as having no text.
    return ocr_pages_needing_text(**engine_doc(engine, id), {0, 1, 2, 3, 9});
  });
  // Spaces don't count: "a b c d e f g" is 13 characters long but has 7 letters, one too few.
  // Eight letters on page 1 are enough to leave it out.
  EXPECT_EQ(needing, (std::vector<std::uint64_t>{0, 2, 3, 9}));
}

TEST(OcrPages, DrawsPagesUprightAtThreeHundredPixelsPerInch) {
  auto worker = test::spawn_worker();
  DocFile file = test::open_doc(
      *worker,
      test::to_bytes(test::make_pdf({test::PageSpec("", "", 612, 792), test::PageSpec("", "", 1190, 1684),
                                     test::PageSpec("", "/Rotate 90", 595, 842), test::PageSpec("", "", 0.01, 0.01)})));
  // Index 4 is asked for on purpose, one past the four pages.
  auto images = worker_call_sync(*worker, [id = file.id](Engine& engine) {
    std::vector<std::optional<OcrPageImage>> out;
    for (std::uint64_t p = 0; p < 5; ++p) out.push_back(ocr_render_page(**engine_doc(engine, id), p));
    return out;
  });
  struct Want {
    std::uint32_t w, h;
    float scale;
  };
  // A long side is capped at 4200 pixels: 1684 points would need 7017, so that page gets the scale
  // 4200 / 1684 and a width of 2968. The page with /Rotate 90 is not turned: its width still comes
  // from 595 points, 595 × 300 / 72 = 2479.
  const Want want[] = {{2550, 3300, 300.0f / 72.0f}, {2968, 4200, 4200.0f / 1684.0f}, {2479, 3508, 300.0f / 72.0f}};
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(images[i]) << i;
    EXPECT_EQ(images[i]->width, want[i].w) << i;
    EXPECT_EQ(images[i]->height, want[i].h) << i;
    EXPECT_FLOAT_EQ(images[i]->scale, want[i].scale) << i;
    EXPECT_EQ(images[i]->pixels.size(), std::size_t{want[i].w} * want[i].h * 4);
  }
  // Every fourth byte is the alpha value, which must be fully opaque even on this empty page.
  for (std::size_t i = 3; i < images[0]->pixels.size(); i += 4) ASSERT_EQ(images[0]->pixels[i], 255);
  ASSERT_TRUE(images[3]);  // a page of a fraction of a point still gives a pixel
  EXPECT_EQ(images[3]->width, 1u);
  EXPECT_FALSE(images[4]);  // past the last page
}

TEST(OcrPages, ScanSampleLeavesItsPictureAndHasNoText) {
  auto worker = test::spawn_worker();
  const fs::path folder = test::temp_folder("ocr-sample");
  // Capturing by reference works here because worker_call_sync returns only after the job has run.
  auto bytes = worker_call_sync(*worker, [&](Engine& engine) { return ocr_scan_sample(engine, folder / "scan.png"); });
  ASSERT_TRUE(bytes) << bytes.error();
  EXPECT_FALSE(test::read_file(folder / "scan.png").empty());
  DocFile file = test::open_doc(*worker, *bytes);
  EXPECT_EQ(file.page_count(), 1u);
  EXPECT_TRUE(file.info.pages[0].scanned);
  // The ending of the file name decides whether the picture can be written, so ".xyz" makes the
  // whole job fail.
  auto bad = worker_call_sync(*worker, [&](Engine& engine) { return ocr_scan_sample(engine, folder / "scan.xyz"); });
  EXPECT_FALSE(bad);
}

}  // namespace
}  // namespace norvane
