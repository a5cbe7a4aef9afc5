/*
 * Runs the app's built-in checks against a real PDF worker and prints one line per check, then a
 * total. The run first empties a scratch folder and points the data folder into it, then starts
 * the worker and hands one context through the groups. That context holds the worker, the current
 * group's name and the pass and fail counts that decide the result. The document opened by the
 * first group is passed on to later ones, so their order matters and a failed open ends the run
 * early.
 */
#include "selftest.h"

#include <stdlib.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include <fmt/format.h>

#include "doc_calls.h"
#include "folders.h"
#include "pdfium.h"
#include "render.h"
#include "sample_engine.h"

namespace norvane {

namespace fs = std::filesystem;

namespace {

void print_line(const std::string& line) {
  std::fputs(line.c_str(), stdout);
  std::fputc('\n', stdout);
  // Flushed per line, so what was reached is already out if a later check crashes or hangs.
  std::fflush(stdout);
}

// The page's size as shown: its box, the sides exchanged on a quarter turn.
std::pair<float, float> shown_size(const PageInfo& p) {
  const float w = p.x1 - p.x0, h = p.y1 - p.y0;
  return p.rotation == 90 || p.rotation == 270 ? std::pair{h, w} : std::pair{w, h};
}

// Zero and below give 0, because a negative value must not reach the unsigned cast.
std::uint32_t round_u32(double v) { return v <= 0 ? 0 : static_cast<std::uint32_t>(std::lround(v)); }

// "Open and render": PDFium, the engine sample's pages, a preview and a Dark Pages tile.
std::optional<SelfTestDoc> open_and_render(SelfTestContext& ctx) {
  selftest_start_group(ctx, "Open and render");
  selftest_check(ctx, "PDFium loads and its SHA-256 matches", pdfium_load().has_value(), "PDFium didn't load");

  const std::string sample = core::build_sample_pdf();
  auto doc = selftest_open_fixture(ctx, std::vector<std::uint8_t>(sample.begin(), sample.end()), "engine-sample.pdf");
  if (!doc) return std::nullopt;

  const auto& pages = doc->file.info.pages;
  selftest_check(ctx, "engine sample has 2 pages", pages.size() == 2, std::to_string(pages.size()));
  // Without pages the size falls back to 0 x 0, so the check fails instead of reading pages[0].
  const auto [w, h] = pages.empty() ? std::pair{0.0f, 0.0f} : shown_size(pages[0]);
  selftest_check(ctx, "page size is US Letter", w == 612.0f && h == 792.0f, fmt::format("({:.1f}, {:.1f})", w, h));

  // Scales the page to 480 pixels wide: 480 / 612 is about 0.784, so zoom becomes 784 and the
  // height 792 * 0.784, rounded to 621. The floor of 1 keeps a zero width from dividing by zero.
  const double s = 480.0 / std::max(w, 1.0f);
  RenderRequest preview;
  preview.doc_id = doc->file.id;
  preview.page = 0;
  preview.version = doc->file.version;
  preview.zoom = round_u32(s * 1000);
  preview.x = RenderRequest::kPreviewX;
  preview.y = 0;
  preview.width = 480;
  preview.height = std::clamp<std::uint32_t>(round_u32(h * s), 1, 4000);
  const auto pixels = worker_selftest_render(*ctx.app.worker, preview);
  bool dark = false;
  if (pixels) {
    // Looks at the first byte of each four-byte pixel and stops at the first one below 128.
    for (std::size_t i = 0; i + 3 < pixels->size() && !dark; i += 4) dark = (*pixels)[i] < 128;
  }
  // A row is 480 * 4 = 1920 bytes, so a 621-row preview must hold 1,192,320.
  selftest_check(ctx, "renders a page with dark text on it",
                 pixels && pixels->size() == std::size_t{preview.height} * 1920 && dark, "blank or failed render");

  RenderRequest tile = preview;
  tile.zoom = 4000;
  tile.x = 512;
  tile.y = 512;
  tile.width = 512;
  tile.height = 512;
  tile.dark = true;
  const auto tile_pixels = worker_selftest_render(*ctx.app.worker, tile);
  // 512 * 512 pixels of 4 bytes make 1,048,576.
  selftest_check(ctx, "renders a tile of a zoomed page (Dark Pages)", tile_pixels && tile_pixels->size() == 1048576,
                 "tile render failed");
  return doc;
}

bool is_white_space(std::uint32_t c) {
  return (c >= 9 && c <= 13) || c == 32 || c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) ||
         c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// "Text and search": the checks that read page text (searching and copying come with
// the page view).
void text_and_search(SelfTestContext& ctx, SelfTestDoc& doc) {
  selftest_start_group(ctx, "Text and search");
  const std::string text = page_chars_text(*worker_page_chars(*ctx.app.worker, doc.file, 0));
  selftest_check(ctx, "reads page text", text.find("Account number 1234-5678") != std::string::npos, text);

  bool boxed = true;
  for (const PageChar& c : *worker_page_chars(*ctx.app.worker, doc.file, 0)) {
    if (is_white_space(c.ch)) continue;
    // Written as a negation so that a NaN edge fails as well as an empty or reversed width. Height
    // isn't tested.
    if (!(c.x1 > c.x0)) {
      boxed = false;
      break;
    }
  }
  selftest_check(ctx, "every character has a box", boxed, "a character without a box");
}

}  // namespace

std::string debug_quoted(std::string_view text) {
  std::string out = "\"";
  // Read as unsigned, so UTF-8 bytes from 0x80 up don't turn negative and get escaped as control
  // characters; they pass through unchanged.
  for (unsigned char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20 || c == 0x7F) out += fmt::format("\\u{{{:x}}}", c);
        else out.push_back(static_cast<char>(c));
    }
  }
  return out + "\"";
}

void selftest_start_group(SelfTestContext& ctx, std::string name) {
  ctx.group = std::move(name);
  print_line(ctx.group);
}

// Counts and prints under the group set last, so selftest_start_group must come first. The detail
// is shown only on failure.
void selftest_check(SelfTestContext& ctx, std::string_view name, bool passed, std::string detail) {
  if (passed) {
    ++ctx.passed;
    print_line(fmt::format("  ok   {} › {}", ctx.group, name));
  } else {
    ++ctx.failed;
    print_line(fmt::format("  FAIL {} › {}: {}", ctx.group, name, detail));
  }
}

std::optional<SelfTestDoc> selftest_open_fixture(SelfTestContext& ctx, std::vector<std::uint8_t> bytes,
                                                 std::string name) {
  // The name is copied, not moved, because the failure line below still needs it.
  auto opened = worker_open(*ctx.app.worker, std::move(bytes), std::nullopt, name, std::nullopt);
  if (!opened) {
    // A failed open is recorded here as a failed check, so callers only have to stop; a successful
    // one adds nothing to the counts.
    selftest_check(ctx, "open " + name, false, debug_text(opened.error()));
    return std::nullopt;
  }
  return SelfTestDoc{std::move(*opened), std::nullopt};
}

void selftest_app_groups(SelfTestContext& ctx) {
  auto doc = open_and_render(ctx);
  if (!doc) return;
  text_and_search(ctx, *doc);
  selftest_undo_and_save(ctx, *doc);
  selftest_password(ctx, *doc);
  selftest_images_and_combine(ctx);
  selftest_reading_memory(ctx);
}

bool selftest_run() {
  const auto start = std::chrono::steady_clock::now();
  const fs::path folder = cache_dir() / "SelfTest";
  std::error_code ec;
  fs::remove_all(folder, ec);
  fs::create_directories(folder, ec);
  // Settings, backups and signatures of the run land in the test folder, never in the
  // person's own data folder.
  if (::setenv("NORVANE_DATA_DIR", (folder / "Data").c_str(), 1) != 0) {
    throw std::runtime_error("the self-test couldn’t point the data folder at its own folder");
  }

  // Started after setenv, which must not run while another thread may be reading the environment.
  auto worker = worker_spawn();
  if (!worker) {
    // No context exists yet, so the counts are written out by hand.
    print_line(fmt::format("Self-test: 0 passed, 1 failed (PDFium: {})", worker.error()));
    return false;
  }
  SelfTestContext ctx;
  ctx.app.worker = std::move(*worker);
  ctx.app.launched = std::chrono::steady_clock::now();
  ctx.app.automation_on = true;
  ctx.folder = folder;

  selftest_app_groups(ctx);

  const auto elapsed = std::chrono::steady_clock::now() - start;
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count();
  // Whole seconds and the remainder are converted separately to keep float precision:
  // 2,500,000,000 ns gives 2 + 0.5.
  const float seconds = ns > 0 ? static_cast<float>(ns / 1'000'000'000) + static_cast<float>(ns % 1'000'000'000) / 1e9f : 0.0f;
  print_line(fmt::format("Self-test: {} passed, {} failed ({:.1f} s)", ctx.passed, ctx.failed, seconds));
  const bool ok = ctx.failed == 0;
  worker_stop(std::move(ctx.app.worker));
  return ok;
}

}  // namespace norvane
