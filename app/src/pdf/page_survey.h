// The facts that need a loaded page (form widgets, the scanned look, the exact box and
// turn) arrive after a document opens or changes: the PDF thread surveys the pages near
// the page being looked at a few at a time, nearest first, and reads every page's size,
// and the window takes the answers in on a later frame. Opening and refreshing never
// wait for the survey, and pages far from the reader are surveyed when the reader comes.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "pdf/doc.h"
#include "pdf/doc_file.h"
#include "pdf/engine.h"
#include "pdf/worker.h"

namespace norvane {

// Pages surveyed in one job: a few milliseconds of work, so renders wait little.
inline constexpr std::size_t kSurveyBatch = 8;
// Pages surveyed at once by opening: the first page, so that the page a
// document opens at has its banner from the first frame. Loading a page costs as much
// as drawing it, so the others wait for the background survey.
inline constexpr std::size_t kSurveyAtOnce = 1;
// Pages surveyed at once by a refresh after a change that may touch any page (page
// moves, turns, deletions): the change itself costs far more than these few loads, and
// the pages a person was just working on show their new facts at once.
inline constexpr std::size_t kSurveyAfterChange = 8;
// Page sizes read at once by opening, enough for the first screen at the zoom the
// first layout picks; the others are read in the background.
inline constexpr std::size_t kSizeAtOnce = 16;
// Page sizes read in one background job: cheap reads of the page list, a few
// milliseconds for this many.
inline constexpr std::size_t kSizeBatch = 256;

struct SurveyReply {
  std::uint64_t version = 0;  // the edit version the pages were surveyed at
  std::vector<std::pair<std::uint64_t, PageInfo>> pages;
};

// Up to `limit` pages not yet surveyed, nearest `near` first (a tie goes to the later
// page, the one a reader meets next).
std::vector<std::uint64_t> pages_to_survey(const DocInfo& info, std::uint64_t near, std::size_t limit);
// The same for pages whose size is not read yet.
std::vector<std::uint64_t> pages_to_size(const DocInfo& info, std::uint64_t near, std::size_t limit);

// On the PDF thread: surveys the listed pages of the document with this id; pages out
// of range are passed over, and a closed document answers nothing.
std::vector<std::pair<std::uint64_t, PageInfo>> survey_pages_job(Engine& engine, std::uint64_t id,
                                                                 const std::vector<std::uint64_t>& pages,
                                                                 std::vector<PageInfo> before);

// Takes in the survey answers of the document's current version (surveyed pages, and
// sizes of pages not yet sized). An answer of an older version is dropped. True when a
// page's displayed size or turn changed, so that the layout moves.
bool survey_take(DocFile& file, const SurveyReply& reply);

// What the window and a running survey share: the answers not taken in yet, the page
// the reader is on (the survey goes on nearest it), and whether it ended or must stop.
struct SurveyShared {
  std::mutex m;
  std::vector<std::pair<std::uint64_t, PageInfo>> answers;  // guarded by m
  bool done = false;                                        // guarded by m
  std::atomic<std::uint64_t> near{0};
  std::atomic<bool> stopped{false};
};

// The survey of one edit version: a chain of short steps behind every job and render
// on the PDF thread. Its answers wake the window only when they change what it shows
// (a page near the reader, a page's displayed size or turn) or when it ends; the
// others wait in `shared` for the next frame. Dropping it stops the survey.
struct SurveyRun {
  std::uint64_t version = 0;
  std::shared_ptr<SurveyShared> shared;
  SurveyRun() = default;
  SurveyRun(const SurveyRun&) = delete;
  SurveyRun& operator=(const SurveyRun&) = delete;
  ~SurveyRun() {
    if (shared) shared->stopped.store(true);
  }
};

// Answers for pages this near the reader's page wake the window.
inline constexpr std::uint64_t kSurveyWakeBefore = 2;
inline constexpr std::uint64_t kSurveyWakeAfter = 6;

// Per frame: takes the answers that came in, tells the survey where the reader is, and
// starts a survey of the current version when pages near the reader are still to be
// surveyed or sizes to be read. True when an answer changed a page's displayed size or
// turn.
bool survey_step(PdfWorker& worker, DocFile& file, std::uint64_t near);

// Blocking: surveys every page not yet surveyed (for checks that read all facts at once).
void worker_survey_all(PdfWorker& worker, DocFile& file);

}  // namespace norvane
