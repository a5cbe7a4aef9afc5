/*
 * Runs the whole self-test and holds the helpers that its groups report through. selftest_run
 * empties a test folder, points the data folder into it, starts the PDF thread and hands one
 * SelfTestContext through the groups in a fixed order. A group names itself with
 * selftest_start_group and reports through selftest_check, which raises the passed or the failed
 * counter; the failed counter alone decides the final verdict. The application groups open the
 * engine sample once and pass that same document on, so a failed open ends them early.
 */
#include "selftest/selftest.h"

#include <stdlib.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <thread>

#include <fmt/format.h>

#include "base/folders.h"
#include "modes/annotate/annotate_selftest.h"
#include "modes/edit/edit_selftest.h"
#include "modes/pages/pages_selftest.h"
#include "pdf/doc_calls.h"
#include "pdf/page_survey.h"
#include "pdf/pdfium.h"
#include "pdf/render.h"
#include "sample_engine.h"
#include "selftest/selftest_updates.h"
#include "view/view_geometry.h"
#include "view/view_search.h"
#include "view/view_select.h"
#include "view/view_tiles.h"

namespace norvane {

namespace fs = std::filesystem;

namespace {

// Flushes after every line, because standard output is usually held back in a buffer when it goes
// to a file or pipe. Lines printed before a crash or a hang are then still there to show how far
// the run came.
void print_line(const std::string& line) {
  std::fputs(line.c_str(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

// "Open and render": PDFium, the engine sample's pages, a preview and a Dark Pages tile.
std::optional<SelfTestDoc> open_and_render(SelfTestContext& ctx) {
  selftest_start_group(ctx, "Open and render");
  selftest_check(ctx, "PDFium loads and its SHA-256 matches", pdfium_load().has_value(), "PDFium didn't load");

  const std::string sample = core::build_sample_pdf();
  auto doc = selftest_open_fixture(ctx, std::vector<std::uint8_t>(sample.begin(), sample.end()), "engine-sample.pdf");
  // The failed open is already counted by selftest_open_fixture, so nothing is recorded again
  // here.
  if (!doc) return std::nullopt;

  const auto& pages = doc->file.info.pages;
  selftest_check(ctx, "engine sample has 2 pages", pages.size() == 2, std::to_string(pages.size()));
  // A document without pages falls back to a default PageInfo instead of reading pages[0] out of
  // range. The run goes on and the checks below report the trouble.
  const PageInfo first = pages.empty() ? PageInfo{} : pages[0];
  const PageSize size = displayed_size(first);
  selftest_check(ctx, "page size is US Letter", size.width == 612.0f && size.height == 792.0f,
                 fmt::format("({:.1f}, {:.1f})", size.width, size.height));

  const RenderRequest preview = preview_request(doc->file.id, 0, doc->file.version, first, false);
  const auto pixels = worker_selftest_render(*ctx.app.worker, preview);
  bool dark = false;
  if (pixels) {
    // Steps 4 bytes at a time, one pixel per step, and looks at the first byte of each. One value
    // below 128 is enough and ends the loop; a page that came out blank white never gets there.
    // The bound i + 3 keeps a cut-off last pixel from being read.
    for (std::size_t i = 0; i + 3 < pixels->size() && !dark; i += 4) dark = (*pixels)[i] < 128;
  }
  // The size must be exact: 1920 bytes per row are 480 pixels of 4 bytes, times the height the
  // request asked for.
  selftest_check(ctx, "renders a page with dark text on it",
                 pixels && pixels->size() == std::size_t{preview.height} * 1920 && dark, "blank or failed render");

  // Starts as a copy of the preview request, so document, version and page stay the same, and only
  // the zoom, the rectangle and the dark flag change.
  RenderRequest tile = preview;
  tile.zoom = 4000;
  tile.x = 512;
  tile.y = 512;
  tile.width = 512;
  tile.height = 512;
  tile.dark = true;
  const auto tile_pixels = worker_selftest_render(*ctx.app.worker, tile);
  // 512 × 512 pixels × 4 bytes = 1048576.
  selftest_check(ctx, "renders a tile of a zoomed page (Dark Pages)", tile_pixels && tile_pixels->size() == 1048576,
                 "tile render failed");
  return doc;
}

// "Text and search": page text and character boxes, a case-folded search of the whole
// document, a search without matches and a copied selection.
void text_and_search(SelfTestContext& ctx, SelfTestDoc& doc) {
  selftest_start_group(ctx, "Text and search");
  const std::string text = page_chars_text(*worker_page_chars(*ctx.app.worker, doc.file, 0));
  selftest_check(ctx, "reads page text", text.find("Account number 1234-5678") != std::string::npos, text);

  bool boxed = true;
  for (const PageChar& c : *worker_page_chars(*ctx.app.worker, doc.file, 0)) {
    if (is_white_space(c.ch)) continue;
    if (!(c.x1 > c.x0)) {
      boxed = false;
      break;
    }
  }
  selftest_check(ctx, "every character has a box", boxed, "a character without a box");

  SearchState search;
  // The mixed case is deliberate: the check below needs exactly one hit, which a case-sensitive
  // comparison with differently cased page text would miss.
  search.query = "public LINE";
  search_start(search, doc.file, *ctx.app.worker);
  // Until the search ends, however slow the machine (a guard of two minutes only).
  const auto guard = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  // The search only moves on when it is polled, so this loop has to keep calling search_poll. The
  // poll comes before the test, so a search that ends in this round is noticed without another
  // sleep. If the guard runs out, the check below judges the hits found so far.
  for (;;) {
    search_poll(search, doc.file, 0);
    if (!search.job || std::chrono::steady_clock::now() >= guard) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  selftest_check(ctx, "search finds a match, case-insensitively", search.hits.size() == 1,
                 fmt::format("{} matches", search.hits.size()));

  const auto first_page = worker_page_chars(*ctx.app.worker, doc.file, 0);
  // Searches the characters of one page directly, without a search job, so there is nothing to
  // wait for.
  const auto none = search_find_in_page(*first_page, 0, "café");
  selftest_check(ctx, "search without matches finds none", none.empty(), std::to_string(none.size()));

  // The last index is included: characters 0 to 6 of the first page are the 7 letters of
  // "Account".
  const std::optional<TextSelection> selection = TextSelection{0, 0, 0, 6};
  const std::string copied = copy_selection_text(*ctx.app.worker, doc.file, selection);
  selftest_check(ctx, "copies the selected text", copied == "Account", copied);
}

// "Geometry": a point of a quarter-turned US Letter page mapped to the display and
// back, over a grid that reaches every edge of the page.
void geometry(SelfTestContext& ctx) {
  selftest_start_group(ctx, "Geometry");
  PageInfo page;
  page.x1 = 612;
  page.y1 = 792;
  page.rotation = 90;
  const PageSize shown = displayed_size(page);
  // Lays the turned page out at an offset of (40, 30) and scale 1. The slot's box uses the
  // displayed size, so it runs to x = 40 + 792 = 832 and y = 30 + 612 = 642, while x1, y1 and
  // rotation stay those of the unturned page. The offset is not zero, so a mapping that forgets it
  // fails.
  PageSlot slot;
  slot.min_x = 40;
  slot.min_y = 30;
  slot.max_x = slot.min_x + shown.width;
  slot.max_y = slot.min_y + shown.height;
  slot.scale = 1;
  slot.x1 = page.x1;
  slot.y1 = page.y1;
  slot.rotation = page.rotation;
  // A quarter turn must swap width and height. If it doesn't, the loops below don't run at all and
  // the check fails with the size in its detail.
  bool round_trip = shown.width == 792.0f && shown.height == 612.0f;
  for (int i = 0; i <= 8 && round_trip; ++i) {
    for (int j = 0; j <= 8 && round_trip; ++j) {
      // Nine steps each way, 0 to 8, give 81 points spaced 76.5 by 99 apart. Steps 0 and 8 lie
      // exactly on the page's edges.
      const float px = 612.0f * static_cast<float>(i) / 8, py = 792.0f * static_cast<float>(j) / 8;
      const ImVec2 screen = page_to_screen(slot, px, py);
      const ImVec2 back = screen_to_page(slot, screen.x, screen.y);
      // Two conditions per point: the display point lies inside the slot, and mapping it back
      // gives the starting point. Without the first, two mappings that are wrong in the same way
      // could cancel each other out. The 0.01 allows for float rounding.
      round_trip = screen.x >= slot.min_x - 0.01f && screen.x <= slot.max_x + 0.01f && screen.y >= slot.min_y - 0.01f &&
                   screen.y <= slot.max_y + 0.01f && std::fabs(back.x - px) < 0.01f && std::fabs(back.y - py) < 0.01f;
    }
  }
  selftest_check(ctx, "user space ↔ display points round trip on a turned page", round_trip,
                 fmt::format("({:.1f}, {:.1f})", shown.width, shown.height));
}

}  // namespace

std::string selftest_debug_page_texts(const Expected<PageTexts>& t) {
  if (!t) return "Err(" + debug_quoted(t.error()) + ")";
  std::string texts;
  for (const auto& s : t->texts) texts += (texts.empty() ? "" : ", ") + debug_quoted(s);
  return fmt::format("Ok(({}, [{}]))", t->page_count, texts);
}

void selftest_start_group(SelfTestContext& ctx, std::string name) {
  ctx.group = std::move(name);
  print_line(ctx.group);
}

// Callers build the detail before the call, even for a check that passes, so its expression has to
// be valid for both results.
void selftest_check(SelfTestContext& ctx, std::string_view name, bool passed, std::string detail) {
  if (passed) {
    ++ctx.passed;
    print_line(fmt::format("  ok   {} › {}", ctx.group, name));
  } else {
    ++ctx.failed;
    print_line(fmt::format("  FAIL {} › {}: {}", ctx.group, name, detail));
  }
}

// A successful open records no check of its own; callers only have to stop when they get nothing.
std::optional<SelfTestDoc> selftest_open_fixture(SelfTestContext& ctx, std::vector<std::uint8_t> bytes,
                                                 std::string name) {
  auto opened = worker_open(*ctx.app.worker, std::move(bytes), std::nullopt, name, std::nullopt);
  if (!opened) {
    selftest_check(ctx, "open " + name, false, debug_text(opened.error()));
    return std::nullopt;
  }
  // The checks read every page's facts at once.
  worker_survey_all(*ctx.app.worker, *opened);
  return SelfTestDoc{std::move(*opened), std::nullopt};
}

std::string selftest_debug_outcome(const Expected<Done>& outcome) {
  return outcome ? "Ok(())" : "Err(" + debug_quoted(outcome.error()) + ")";
}

// An unreadable file and an empty one give the same answer. Callers pass the bytes on to a parser
// or a check, where no bytes count as a failure.
std::vector<std::uint8_t> selftest_read_file(const fs::path& path) {
  auto bytes = read_document_file(path);
  return bytes ? std::move(*bytes) : std::vector<std::uint8_t>{};
}

// The order matters: the undo and password groups act on the same document that the text group has
// read, so they come after it.
void selftest_app_groups(SelfTestContext& ctx) {
  auto doc = open_and_render(ctx);
  if (!doc) return;
  text_and_search(ctx, *doc);
  geometry(ctx);
  selftest_undo_and_save(ctx, *doc);
  selftest_password(ctx, *doc);
  selftest_images_and_combine(ctx);
  selftest_reading_memory(ctx);
}

bool selftest_run() {
  const auto start = std::chrono::steady_clock::now();
  const fs::path folder = cache_dir() / "SelfTest";
  std::error_code ec;
  // Files of an earlier run must go first, or a check could read an old file back and pass. Errors
  // land in ec instead of being thrown, as on a first run there is nothing to remove.
  fs::remove_all(folder, ec);
  fs::create_directories(folder, ec);
  // Settings, backups and signatures of the run land in the test folder, never in the
  // person's own data folder.
  if (::setenv("NORVANE_DATA_DIR", (folder / "Data").c_str(), 1) != 0) {
    throw std::runtime_error("the self-test couldn’t point the data folder at its own folder");
  }

  // Comes after the environment variable is set, since changing the environment while other
  // threads may read it is not safe.
  auto worker = worker_spawn();
  if (!worker) {
    // There is no context to count in yet, so the summary is written out by hand as one failure.
    print_line(fmt::format("Self-test: 0 passed, 1 failed (PDFium: {})", worker.error()));
    return false;
  }
  SelfTestContext ctx;
  ctx.app.worker = std::move(*worker);
  ctx.app.launched = std::chrono::steady_clock::now();
  ctx.app.automation_on = true;
  ctx.folder = folder;

  // The groups in their fixed order (Fill & Sign's saved-signature and placing groups
  // run inside its own, on the form it filled).
  selftest_app_groups(ctx);
  annotate_self_test(ctx);
  fill_self_test(ctx);
  edit_self_test(ctx);
  pages_self_test(ctx);
  export_self_test(ctx);
  selftest_print(ctx);
  selftest_recognize_text(ctx);
  updater_self_test(ctx);
  selftest_sample_report(ctx);

  const auto elapsed = std::chrono::steady_clock::now() - start;
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count();
  // Whole seconds and the remaining nanoseconds are converted apart: 2500000000 ns give 2 + 0.5 =
  // 2.5 s.
  const float seconds =
      ns > 0 ? static_cast<float>(ns / 1'000'000'000) + static_cast<float>(ns % 1'000'000'000) / 1e9f : 0.0f;
  print_line(fmt::format("Self-test: {} passed, {} failed ({:.1f} s)", ctx.passed, ctx.failed, seconds));
  const bool ok = ctx.failed == 0;
  // Gives the worker up, so no group may run after this line. The verdict was taken before it.
  worker_stop(std::move(ctx.app.worker));
  return ok;
}

}  // namespace norvane
