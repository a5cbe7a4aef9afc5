// Per-page facts that the page view needs while it draws (a page's links and its
// characters), read on the PDF thread without waiting for them: the frame asks, goes
// on without them, and finds them in the document's caches once they came. A PDF
// thread that stays busy with one page is told in the status line.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "base/channel.h"
#include "base/text.h"
#include "pdf/doc_file.h"
#include "pdf/links.h"
#include "pdf/worker.h"

namespace norvane {

// The fetches under way: page → (edit version asked for, the reply).
struct PageFactsFetch {
  std::map<std::uint64_t, std::pair<std::uint64_t, Receiver<std::vector<PageLink>>>> links;
  std::map<std::uint64_t, std::pair<std::uint64_t, Receiver<std::vector<PageChar>>>> chars;
};

// The page's links of the current edit version, or null while they are being read
// (the read is queued on first ask).
PageLinksRef links_when_ready(PdfWorker& worker, DocFile& file, PageFactsFetch& fetch, std::uint64_t page);
// The page's characters of the current edit version, or null while they are read.
PageCharsRef chars_when_ready(PdfWorker& worker, DocFile& file, PageFactsFetch& fetch, std::uint64_t page);

// Takes the answers that came into the document's caches; a read that ended without
// an answer counts as a page without links or characters. Answers of an older edit
// version are dropped.
void page_facts_poll(DocFile& file, PageFactsFetch& fetch);

// How many bytes of characters and of links the document's caches keep: a dense page's
// characters take some 70 KB, so this holds about a hundred pages around the current one.
inline constexpr std::uint64_t kPageFactsCacheBytes = 8u << 20;

// Keeps each of the document's page-fact caches within `budget` bytes, dropping the
// pages farthest from `current_page` first (entries of an older edit version before any).
void trim_page_facts(DocFile& file, std::uint64_t current_page, std::uint64_t budget = kPageFactsCacheBytes);

// How long the PDF thread may work on one page before the status line says so.
inline constexpr std::chrono::seconds kStillDrawingAfter{3};

// "Still drawing page N…" when the PDF thread has been drawing a page of this document
// for kStillDrawingAfter or longer (N counted from 1); none otherwise.
std::optional<std::string> still_drawing_text(const std::optional<WorkerBusy>& busy, std::uint64_t doc_id);

// The logic pass's look at the PDF thread for one document: the status line while it
// is stuck on one of its pages, and the time to look again.
void watch_pdf_thread(PdfWorker& worker, std::uint64_t doc_id, std::optional<StatusLine>& status,
                      std::optional<double>& look_again_in);

}  // namespace norvane
