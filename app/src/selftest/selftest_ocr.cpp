// The "Recognize Text" group: a scanned page is seen as a picture of text, recognised
// lines land in user space without characters Helvetica can't write, and recognition
// makes the page searchable without changing its look, as one undo step, once.
#include <chrono>
#include <cmath>
#include <cstdio>

#include <fmt/format.h>

#include "export/ocr_pages.h"
#include "export/ocr_sync.h"
#include "export/ocr_text_layer.h"
#include "export/ocr_thread.h"
#include "selftest/selftest.h"
#include "view/view_search.h"

namespace norvane {

namespace {

// Flushing puts the line on the console at once, before a slow step that may follow.
void say(const std::string& line) {
  std::fputs(line.c_str(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

std::string debug_result(const Expected<std::uint64_t>& r) {
  return r ? fmt::format("Ok({})", *r) : fmt::format("Err({})", debug_quoted(r.error()));
}

// Reads the first page's characters through the worker on each call, so a call after recognition
// sees the new text layer. A page without a character list gives an empty string.
std::string page_text(SelfTestContext& ctx, SelfTestDoc& doc) {
  PageCharsRef chars = worker_page_chars(*ctx.app.worker, doc.file, 0);
  return chars ? page_chars_text(*chars) : std::string();
}

// Counts on the worker, since the job needs the engine. The lambda takes the document's id by
// value and looks nothing up in doc while it runs.
std::uint64_t dark_pixels(SelfTestContext& ctx, const SelfTestDoc& doc) {
  return worker_call_sync(*ctx.app.worker,
                          [id = doc.file.id](Engine& engine) { return selftest_dark_pixels_job(engine, id); });
}

}  // namespace

// Makes a scan, checks the coordinate mapping by itself, then recognizes the page twice. The order
// matters: the dark pixels must be counted before the first recognition, and the second has to
// meet the text layer the first one left.
void selftest_recognize_text(SelfTestContext& ctx) {
  selftest_start_group(ctx, "Recognize Text");
  PdfWorker& worker = *ctx.app.worker;
  const std::filesystem::path picture = ctx.folder / "scan.png";
  auto bytes = worker_call_sync(worker, [picture](Engine& engine) { return ocr_scan_sample(engine, picture); });
  if (!bytes) {
    selftest_check(ctx, "makes a scanned page", false, bytes.error());
    return;
  }
  std::optional<SelfTestDoc> doc = selftest_open_fixture(ctx, std::move(*bytes), "scan.pdf");
  if (!doc) return;

  const bool scanned = !doc->file.info.pages.empty() && doc->file.info.pages[0].scanned;
  // Both signs are needed: the page is marked as scanned, and its text is empty once trimmed.
  selftest_check(ctx, "the scanned page is a picture of text", scanned && search_trim(page_text(ctx, *doc)).empty(),
                 "not seen as scanned");

  const OcrLine line{"Café ∑ ok", 300, 600, 900, 100};
  // At 300 dots per inch a point is 300 / 72 pixels, so the left edge 300 becomes 72 and the width
  // 900 becomes 216. The ∑ is dropped while the spaces on both sides stay, hence the two spaces in
  // the expected text.
  auto specs = ocr_text_layer_op(std::span<const OcrLine>(&line, 1), 300.0f / 72.0f, 0, 792, 0);
  // A key missing from the spec reads as a JSON null, which isn't a number, so it fails here
  // instead of throwing.
  auto near = [](const nlohmann::json& v, double want) {
    return v.is_number() && std::fabs(v.get<double>() - want) <= 0.1;
  };
  const bool mapped = specs.size() == 1 && specs[0].is_object() && specs[0].value("text", "") == "Café  ok" &&
                      near(specs[0]["x"], 72) && near(specs[0]["width"], 216);
  selftest_check(ctx, "recognized lines map back to user space, without characters Helvetica can't write", mapped,
                 nlohmann::json(specs).dump());

  if (!ocr_language_available()) {
    say("  skipped (no OCR language)");
    // The document is already open at this point, so leaving early has to close it too.
    worker_close(worker, doc->file.id);
    return;
  }
  const std::uint64_t before = dark_pixels(ctx, *doc);
  const auto started = std::chrono::steady_clock::now();
  Expected<std::uint64_t> first = ocr_recognize_document(worker, doc->file, {0});
  const std::chrono::duration<float> took = std::chrono::steady_clock::now() - started;
  say(fmt::format("  (recognized in {:.1f} s)", took.count()));

  const std::string text = page_text(ctx, *doc);
  PageCharsRef chars = worker_page_chars(worker, doc->file, 0);
  // The character list may be null, so it is tested before the search uses it.
  const bool found = chars && !search_find_in_page(*chars, 0, "compost").empty();
  selftest_check(ctx, "after recognizing, search finds the words on the scanned page", first && *first == 1 && found,
                 fmt::format("{} text: {}", debug_result(first), text));

  const std::uint64_t after = dark_pixels(ctx, *doc);
  // A count of 0 before would equal a count of 0 after even if nothing had been drawn, so the
  // first count must not be zero.
  selftest_check(ctx, "the text layer is invisible (the page looks the same) and undoable",
                 before != 0 && after == before && !doc->file.undo.empty(), fmt::format("{} → {}", before, after));

  // Success with a count of 0 is the expected answer here: the page was passed over, which is not
  // an error.
  Expected<std::uint64_t> second = ocr_recognize_document(worker, doc->file, {0});
  selftest_check(ctx, "a page with text isn't recognized again", second && *second == 0, debug_result(second));
  worker_close(worker, doc->file.id);
}

}  // namespace norvane
