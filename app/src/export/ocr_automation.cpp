/*
 * Turns the automation words for text recognition into calls on the recognition code and prints
 * how they went. The blocking path runs the whole recognition before it replies, while "ocr-start"
 * only begins a run that ocr_poll carries on later. Replies share one convention: success waits a
 * few frames, failure gives no wait.
 */
#include "export/ocr_automation.h"

#include <filesystem>
#include <numeric>

#include <fmt/format.h>

#include "app/app_state.h"
#include "export/ocr_pages.h"
#include "export/ocr_run.h"
#include "export/ocr_sync.h"
#include "export/ocr_thread.h"
#include "platform/replace_file.h"
#include "view/view_search.h"

namespace norvane {

namespace {

std::optional<AutomationWait> failed(std::string_view cmd, const std::string& text) {
  automation_say(fmt::format("automation: {} failed: {}", cmd, text));
  return std::nullopt;
}

std::optional<AutomationWait> replied(const std::string& text) {
  if (!text.empty()) automation_say(fmt::format("automation: {}", text));
  return Frames{3};
}

}  // namespace

// The two optionals mean different things: the outer one is empty when the word isn't handled
// here, the inner one when it was handled and failed. A success holds Frames{3}.
std::optional<std::optional<AutomationWait>> ocr_automation_step(AppState& app, Doc& doc, std::string_view cmd,
                                                                 std::string_view rest) {
  if (cmd == "ocr-start") {
    ocr_start_recognize_text(app.shared, doc);
    return replied(std::string());
  }
  if (cmd != "ocr") return std::nullopt;
  std::vector<std::uint64_t> pages;
  // Page n alone when a number is given, else every page.
  if (const auto n = automation_count(rest)) {
    // Pages are counted from 1 in the command and from 0 in the list: "ocr 3" gives index 2. Zero
    // is taken as the first page, since 0 - 1 would wrap around in an unsigned number.
    pages.push_back(*n == 0 ? 0 : *n - 1);
  } else {
    pages.resize(doc.file.page_count());
    std::iota(pages.begin(), pages.end(), std::uint64_t{0});
  }
  if (!ocr_language_available()) return failed(cmd, kOcrNoLanguage);
  Expected<std::uint64_t> added = ocr_recognize_document(*app.shared.worker, doc.file, pages);
  if (!added) return failed(cmd, added.error());
  std::string text = fmt::format("Added a searchable text layer to {}.", ocr_pages_text(*added));
  set_status(doc.status, text);
  if (!doc.view.search.query.empty()) search_start(doc.view.search, doc.file, *app.shared.worker);
  return replied(text);
}

std::optional<AutomationWait> ocr_sample_command(AppState& app, std::string_view rest) {
  const std::filesystem::path path{std::string(rest)};
  std::filesystem::path picture = path;
  // For "out/scan.pdf" the picture becomes "out/scan.png", so ocr_scan_sample takes its PNG
  // branch.
  picture.replace_extension("png");
  Expected<std::vector<std::uint8_t>> bytes =
      worker_call_sync(*app.shared.worker, [picture](Engine& engine) { return ocr_scan_sample(engine, picture); });
  if (!bytes) return failed("ocr-sample", bytes.error());
  if (auto written = platform::replace_file(path, *bytes); !written) return failed("ocr-sample", written.error());
  return replied("scanned sample written");
}

}  // namespace norvane
