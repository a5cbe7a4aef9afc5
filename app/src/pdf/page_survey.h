// The facts that need a loaded page (form widgets, the scanned look, the exact box and
// turn) arrive after a document opens or changes: the PDF thread surveys the pages a
// few at a time, nearest the page being looked at first, and the window takes each
// answer in on a later frame. Opening and refreshing never wait for the whole survey.
#pragma once

#include <cstdint>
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

// Per frame: takes a finished answer in and asks for the next pages, nearest `near`
// first: the sizes still missing, and the pages not yet surveyed. True when an answer
// changed a page's displayed size or turn.
bool survey_step(PdfWorker& worker, DocFile& file, std::uint64_t near);

// Blocking: surveys every page not yet surveyed (for checks that read all facts at once).
void worker_survey_all(PdfWorker& worker, DocFile& file);

}  // namespace norvane
