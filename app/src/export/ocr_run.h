// The Recognize Text command: the scanned pages of a document get an invisible,
// searchable text layer, recognised in the background while the person reads on. A
// job on the PDF thread finds the pages that need text; page after page a job draws the
// page and the recognition thread reads it; after the last page every line goes into
// the document as one `add_texts` edit, one undo step "Recognize Text".
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/channel.h"
#include "export/ocr_records.h"

namespace norvane {

struct AppShared;
struct AppState;
struct Doc;

// The scale and page box of the page image whose lines are awaited.
struct OcrRenderInfo {
  float scale = 0;
  std::array<float, 4> page_box{};  // x0, y0, x1, y1
};

// A document's running recognition; absent while none runs.
struct OcrRun {
  std::optional<Receiver<std::vector<std::uint64_t>>> page_list_reply;  // until the list arrives
  std::optional<Receiver<std::optional<OcrPageImage>>> render_reply;    // the current page's drawing
  std::optional<Receiver<OcrReply>> recognition_reply;                  // the current page's lines
  std::vector<nlohmann::json> texts;                                    // entries so far, in page order
  std::optional<std::vector<std::uint64_t>> pages;                      // the pages that need text
  std::optional<OcrRenderInfo> render_info;                             // while the lines are awaited
  std::uint64_t doc_id = 0;
  std::size_t page_count = 0;  // the document's page count at the start
  std::uint64_t version = 0;   // its edit version at the start
  std::size_t next = 0;        // index into `pages` of the page in work
  std::size_t pages_with_text = 0;
};

// The command, from the Menu, the scanned-page banner (with the one page it shows) or
// automation: starts the run on the listed pages (every page when none are given),
// unless one runs already or no recognition language is installed.
void ocr_start_recognize_text(AppShared& app, Doc& doc, std::optional<std::vector<std::uint64_t>> pages = {});
void ocr_start_recognize_text(AppState& app, Doc& doc);

// One step of the run, taken by the logic pass every frame; nothing without a run.
void ocr_poll(AppShared& app, Doc& doc);

// Drops the run ("Stopped recognizing text."); its later answers are discarded.
void ocr_cancel(Doc& doc);

// The progress banner's text: "Recognizing text…", or with "page {} of {}" while more
// than one page is known to need text.
std::string ocr_banner_text(const OcrRun& run);

// "1 page" or "{n} pages".
std::string ocr_pages_text(std::size_t pages);

}  // namespace norvane
