// Self-test groups "Images to PDF and combine" and "Reading memory and settings".
#include <png.h>

#include <langinfo.h>
#include <locale.h>

#include <cmath>
#include <optional>
#include <string>

#include <fmt/format.h>

#include "base/folders.h"
#include "base/settings.h"
#include "base/version.h"
#include "documents/recent.h"
#include "pdf/combine.h"
#include "pdf/doc_calls.h"
#include "pdf/page_jobs.h"
#include "platform/replace_file.h"
#include "platform/system_version.h"
#include "sample_engine.h"
#include "sample_jpeg.h"
#include "selftest/selftest.h"
#include "updater/update_site.h"
#include "view/view_geometry.h"

namespace norvane {

namespace fs = std::filesystem;

namespace {

// 1200 × 800 RGB: red x / 5, green y / 4, blue 120.
std::vector<std::uint8_t> photo_png() {
  constexpr std::uint32_t w = 1200, h = 800;
  std::vector<std::uint8_t> rgb(std::size_t{w} * h * 3);
  for (std::uint32_t y = 0; y < h; ++y) {
    for (std::uint32_t x = 0; x < w; ++x) {
      // Rows lie one after another without padding, three bytes to a pixel, so pixel (10, 2)
      // starts at (2 × 1200 + 10) × 3 = 7230. The cast keeps the index arithmetic in size_t.
      std::uint8_t* p = &rgb[(std::size_t{y} * w + x) * 3];
      // The divisors keep the gradients inside a byte: x ends at 1199, giving 239, and y ends at
      // 799, giving 199.
      p[0] = static_cast<std::uint8_t>(x / 5);
      p[1] = static_cast<std::uint8_t>(y / 4);
      p[2] = 120;
    }
  }
  return selftest_rgb_png(w, h, rgb);
}

}  // namespace

// Encodes packed 8-bit RGB as a PNG in memory, or gives an empty vector when libpng refuses. The
// buffer must hold at least w × h × 3 bytes, because libpng works out how much to read from the
// width, height and format alone.
std::vector<std::uint8_t> selftest_rgb_png(std::uint32_t w, std::uint32_t h, const std::vector<std::uint8_t>& rgb) {
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  img.width = w;
  img.height = h;
  img.format = PNG_FORMAT_RGB;
  png_alloc_size_t size = 0;
  // With no output buffer libpng just reports the size it needs, which the second call then fills.
  // The row stride of 0 tells it that the rows are tightly packed.
  if (!png_image_write_to_memory(&img, nullptr, &size, 0, rgb.data(), 0, nullptr)) return {};
  std::vector<std::uint8_t> out(size);
  if (!png_image_write_to_memory(&img, out.data(), &size, 0, rgb.data(), 0, nullptr)) return {};
  // The second call stores the number of bytes it really wrote in size, so the vector is cut to
  // that.
  out.resize(size);
  return out;
}

namespace {

// 300 × 200 RGB, every pixel (200, 30, 30).
std::vector<std::uint8_t> small_jpeg() {
  constexpr std::uint32_t w = 300, h = 200;
  std::vector<std::uint8_t> rgb(std::size_t{w} * h * 3);
  for (std::size_t i = 0; i < rgb.size(); i += 3) {
    rgb[i] = 200;
    rgb[i + 1] = 30;
    rgb[i + 2] = 30;
  }
  // A failed encoding ends as an empty vector, the same sign of failure that selftest_rgb_png
  // gives.
  const std::optional<std::string> jpeg = core::jpeg_encode(rgb, w, h, 3, 90);
  if (!jpeg) return {};
  return std::vector<std::uint8_t>(jpeg->begin(), jpeg->end());
}

// Whether the user's locale measures in US units (LC_MEASUREMENT 2), which means US
// Letter paper; the process's measurement setting is put back afterwards.
bool measures_in_us_units() {
  // Asking with a null locale name changes nothing. The answer is copied into a string because a
  // later setlocale call may overwrite the storage it points to.
  const char* current = ::setlocale(LC_MEASUREMENT, nullptr);
  const std::string previous = current ? current : "C";
  bool us = false;
  // The empty name picks the locale from the user's environment. If that locale can't be set, the
  // answer stays false and the caller expects A4.
  if (::setlocale(LC_MEASUREMENT, "")) {
    const char* m = ::nl_langinfo(_NL_MEASUREMENT_MEASUREMENT);
    // This locale item is a byte holding a number, not a text digit, so it is compared with 2 and
    // not with '2'.
    us = m && m[0] == 2;
  }
  ::setlocale(LC_MEASUREMENT, previous.c_str());
  return us;
}

}  // namespace

// Writes the three fixtures into the test folder, joins them through the worker and judges the
// result twice: first by the page texts of the raw bytes, then by the page sizes of the opened
// document. The last two checks need no combined document and run even when combining fails.
void selftest_images_and_combine(SelfTestContext& ctx) {
  PdfWorker& worker = *ctx.app.worker;
  selftest_start_group(ctx, "Images to PDF and combine");
  const fs::path photo = ctx.folder / "photo.png", small = ctx.folder / "small.jpg", sample = ctx.folder / "sample.pdf";
  const std::string sample_bytes = core::build_sample_pdf();
  (void)platform::replace_file(photo, photo_png());
  (void)platform::replace_file(small, small_jpeg());
  (void)platform::replace_file(sample, std::vector<std::uint8_t>(sample_bytes.begin(), sample_bytes.end()));

  auto combined = worker_call_sync(worker, combine_job({photo, sample, small}));
  if (!combined) {
    selftest_check(ctx, "combines files", false, combined.error());
  } else {
    // The texts have to be read here, because the bytes are moved into the opened fixture further
    // down.
    const auto texts = worker_bytes_page_texts(worker, combined->bytes, std::nullopt);
    // The photo gives page 1, the two-page sample pages 2 and 3, and the JPEG page 4. Text index 1
    // is therefore the sample's first page, and finding its words there shows that the photo came
    // before it.
    const bool in_order = texts && texts->page_count == 4 && texts->texts.size() == 4 &&
                          texts->texts[1].find("Account number") != std::string::npos && combined->left_out.empty();
    selftest_check(ctx, "combines an image, a PDF and a JPEG in order", in_order, selftest_debug_page_texts(texts));

    if (auto doc = selftest_open_fixture(ctx, std::move(combined->bytes), "Combined")) {
      const auto& pages = doc->file.info.pages;
      // The paper expected, asked of the locale here rather than of the code under test.
      const auto [landscape_w, landscape_h] =
          measures_in_us_units() ? std::pair{792.0f, 612.0f} : std::pair{842.0f, 595.0f};
      // The size is the one displayed, after any page rotation. The check allows a difference of
      // under one point, since A4 isn't a whole number of points.
      const PageSize first = pages.empty() ? PageSize{} : displayed_size(pages[0]);
      selftest_check(ctx, "a photo bigger than a page fits a landscape page",
                     std::fabs(first.width - landscape_w) < 1 && std::fabs(first.height - landscape_h) < 1,
                     fmt::format("{}×{}", first.width, first.height));
      // At 72 pixels per inch one pixel is one point, so the 300 × 200 JPEG should give a page of
      // 300 × 200 points.
      const PageSize fourth = pages.size() < 4 ? PageSize{} : displayed_size(pages[3]);
      selftest_check(ctx, "a small image keeps its size at 72 ppi",
                     std::fabs(fourth.width - 300) < 1 && std::fabs(fourth.height - 200) < 1,
                     fmt::format("{}×{}", fourth.width, fourth.height));
      worker_close(worker, doc->file.id);
    }
  }

  selftest_check(ctx, "images are told apart from PDFs", is_image_path(small) && !is_image_path(sample), "");
  // A single file lends its stem, so small.jpg gives "small", while two files give the fixed name
  // "Images".
  selftest_check(ctx, "one image names the document after it",
                 file_stem({small}) == "small" && file_stem({small, photo}) == "Images", "");
}

void selftest_reading_memory(SelfTestContext& ctx) {
  selftest_start_group(ctx, "Reading memory and settings");
  Prefs prefs;
  const fs::path report = "/Docs/Report.pdf";
  record_reading_spot(prefs, report, 7, 0.25f, ZoomMode::scale(1.5f), PageLayout::TwoPages);
  // With the report this makes 501 different paths, enough to go past the limit of 400 that the
  // next check expects.
  for (int i = 0; i < 500; ++i) {
    record_reading_spot(prefs, fmt::format("/Docs/f{}.pdf", i), 0, 0.0f, ZoomMode::fit_width(), PageLayout::Continuous);
  }
  selftest_check(ctx, "remembers at most 400 files", prefs.reading.size() == 400, std::to_string(prefs.reading.size()));

  // Recorded again so that the lookup below doesn't depend on whether the 500 other files pushed
  // the first entry out.
  record_reading_spot(prefs, report, 7, 0.25f, ZoomMode::scale(1.5f), PageLayout::TwoPages);
  // File names are case-sensitive here: another spelling of the same path finds the
  // spot, another case names another file.
  const std::optional<ReadingSpot> spot = find_reading_spot(prefs, "/Docs/./Notes/../Report.pdf");
  // The zoom factor can be compared exactly, because 1.5 has an exact float form.
  const bool found = spot && spot->zoom.kind == ZoomMode::Kind::Scale && spot->zoom.factor == 1.5f && spot->page == 7 &&
                     spot->layout == PageLayout::TwoPages;
  selftest_check(ctx, "finds a file's spot however its path is written",
                 found && !find_reading_spot(prefs, "/docs/report.PDF"), "");

  const auto back = prefs_from_json(prefs_to_json(prefs, false));
  // The parser answers with a variant, and the pointer is null when it holds something other than
  // Prefs, which fails the check below. Of the settings read back, the check compares the number
  // of reading spots.
  const Prefs* read = std::get_if<Prefs>(&back);
  selftest_check(ctx, "settings survive a round trip", read && read->reading.size() == prefs.reading.size(), "");

  const std::string line = version_line();
  selftest_check(ctx, "version line", line.starts_with(APP_VERSION), line);
  const std::string agent = update_user_agent(APP_VERSION, platform::system_version());
  selftest_check(ctx, "User-Agent", agent.starts_with("NorvaneApp/") && agent.ends_with("; x64)"), agent);
}

}  // namespace norvane
