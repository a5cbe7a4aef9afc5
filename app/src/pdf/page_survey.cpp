#include "pdf/page_survey.h"

#include "pdf/content_guard.h"

namespace norvane {

namespace {

// Up to `limit` pages for which `wanted` holds, nearest `near` first.
template <class Wanted>
std::vector<std::uint64_t> pages_nearest(const DocInfo& info, std::uint64_t near, std::size_t limit, Wanted&& wanted) {
  std::vector<std::uint64_t> out;
  const std::uint64_t n = info.pages.size();
  if (n == 0) return out;
  near = std::min(near, n - 1);
  for (std::uint64_t d = 0; out.size() < limit && (d <= near || near + d < n); ++d) {
    if (near + d < n && wanted(info.pages[near + d])) out.push_back(near + d);
    if (d > 0 && d <= near && out.size() < limit && wanted(info.pages[near - d])) out.push_back(near - d);
  }
  return out;
}

// The size and turn as the layout sees them.
bool same_place(const PageInfo& a, const PageInfo& b) {
  return a.x1 - a.x0 == b.x1 - b.x0 && a.y1 - a.y0 == b.y1 - b.y0 && a.rotation % 180 == b.rotation % 180;
}

}  // namespace

std::vector<std::uint64_t> pages_to_survey(const DocInfo& info, std::uint64_t near, std::size_t limit) {
  return pages_nearest(info, near, limit, [](const PageInfo& p) { return !p.surveyed; });
}

std::vector<std::uint64_t> pages_to_size(const DocInfo& info, std::uint64_t near, std::size_t limit) {
  return pages_nearest(info, near, limit, [](const PageInfo& p) { return !p.sized; });
}

std::vector<std::pair<std::uint64_t, PageInfo>> survey_pages_job(Engine& engine, std::uint64_t id,
                                                                 const std::vector<std::uint64_t>& pages,
                                                                 std::vector<PageInfo> before) {
  Expected<OpenDoc*> doc = engine_doc(engine, id);
  if (!doc) return {};
  const std::uint64_t count = pdfium_page_count(engine.pdfium, (*doc)->doc);
  std::vector<std::uint64_t> in_range;
  std::vector<PageInfo> their_before;
  for (std::size_t i = 0; i < pages.size() && i < before.size(); ++i) {
    if (pages[i] >= count) continue;
    in_range.push_back(pages[i]);
    their_before.push_back(std::move(before[i]));
  }
  engine_measure_pages(**doc, in_range);  // together: what the pages share is read once
  return engine_survey_pages(**doc, in_range, their_before);
}

bool survey_take(DocFile& file, const SurveyReply& reply) {
  if (reply.version != file.version) return false;
  bool moved = false;
  for (const auto& [page, info] : reply.pages) {
    if (page >= file.info.pages.size()) continue;
    PageInfo& known = file.info.pages[page];
    // A surveyed page replaces what is known unless it was surveyed already; a size
    // only fills in a page whose size is still a stand-in.
    if (known.surveyed || (!info.surveyed && known.sized)) continue;
    moved = moved || !same_place(known, info);
    known = info;
  }
  return moved;
}

namespace {

// Pages farther than this from the reader's page are surveyed when the reader comes
// near them: a document left open costs no loading of all its pages. Sizes, read
// without loading a page, are read for every page.
constexpr std::uint64_t kSurveyReach = 24;

// Up to `limit` pages not yet surveyed within kSurveyReach of `near`, nearest first.
std::vector<std::uint64_t> pages_to_survey_near(const DocInfo& info, std::uint64_t near, std::size_t limit) {
  std::vector<std::uint64_t> pages = pages_to_survey(info, near, limit);
  if (!info.pages.empty()) near = std::min<std::uint64_t>(near, info.pages.size() - 1);
  std::erase_if(pages, [near](std::uint64_t p) { return (p > near ? p - near : near - p) > kSurveyReach; });
  return pages;
}

// The survey's side on the PDF thread: what it knows of every page (as the window knew
// it when the survey started, and the answers since).
struct SurveyChain {
  std::shared_ptr<SurveyShared> shared;
  std::shared_ptr<WorkerShared> worker;
  std::shared_ptr<RepaintSlot> repaint;
  std::uint64_t doc_id = 0;
  DocInfo known;
};

// The survey's own document goes when the survey ends: the pages it loaded are let go.
void survey_rest(Engine& engine, std::uint64_t doc_id) {
  if (Expected<OpenDoc*> doc = engine_doc(engine, doc_id)) engine_survey_rest(**doc);
}

void survey_chain_step(const std::shared_ptr<SurveyChain>& run, Engine& engine) {
  SurveyChain& c = *run;
  SurveyShared& sh = *c.shared;
  if (sh.stopped.load()) return survey_rest(engine, c.doc_id);
  const std::uint64_t near = sh.near.load();
  const std::vector<std::uint64_t> sizes = pages_to_size(c.known, near, kSizeBatch);
  const std::vector<std::uint64_t> pages = pages_to_survey_near(c.known, near, kSurveyBatch);
  std::vector<std::pair<std::uint64_t, PageInfo>> answers;
  if (!pages.empty()) {
    std::vector<PageInfo> before;
    before.reserve(pages.size());
    for (std::uint64_t p : pages) before.push_back(c.known.pages[p]);
    answers = survey_pages_job(engine, c.doc_id, pages, std::move(before));
  }
  if (!sizes.empty()) {
    if (Expected<OpenDoc*> doc = engine_doc(engine, c.doc_id)) {
      auto sized = engine_page_sizes(**doc, sizes);
      answers.insert(answers.end(), sized.begin(), sized.end());
    }
  }
  // Whether the window must look now: a page near the reader, or the layout moves.
  bool wake = false;
  for (const auto& [page, info] : answers) {
    PageInfo& k = c.known.pages[page];
    if (k.surveyed || (!info.surveyed && k.sized)) continue;
    wake = wake || !same_place(k, info) || (page + kSurveyWakeBefore >= near && page <= near + kSurveyWakeAfter);
    k = info;
  }
  // A page the job could not read (the document closed meanwhile) counts as done.
  for (std::uint64_t p : pages) c.known.pages[p].surveyed = true;
  for (std::uint64_t p : sizes) c.known.pages[p].sized = true;
  const bool done = pages.empty() && sizes.empty();
  {
    std::lock_guard<std::mutex> g(sh.m);
    sh.answers.insert(sh.answers.end(), answers.begin(), answers.end());
    sh.done = done;
  }
  if (done || sh.stopped.load()) survey_rest(engine, c.doc_id);
  if (sh.stopped.load()) return;
  if (wake || done) worker_ask_repaint(*c.repaint);
  if (!done) worker_submit_background(*c.worker, Job([run](Engine& e) { survey_chain_step(run, e); }));
}

}  // namespace

bool survey_step(PdfWorker& worker, DocFile& file, std::uint64_t near) {
  if (file.survey && file.survey->version != file.version) file.survey.reset();  // stops it
  if (file.survey) {
    SurveyShared& sh = *file.survey->shared;
    SurveyReply reply{file.version, {}};
    bool done = false;
    {
      std::lock_guard<std::mutex> g(sh.m);
      reply.pages.swap(sh.answers);
      done = sh.done;
    }
    sh.near.store(near);
    const bool moved = survey_take(file, reply);
    if (done) {
      file.survey.reset();
      if (pages_to_survey(file.info, near, 1).empty()) file.surveyed_version = file.version;
    }
    return moved;
  }
  if (file.surveyed_version == file.version) return false;
  if (pages_to_survey_near(file.info, near, 1).empty() && pages_to_size(file.info, near, 1).empty()) {
    // Nothing near the reader is left; the pages farther away wait for the reader.
    if (pages_to_survey(file.info, near, 1).empty()) file.surveyed_version = file.version;
    return false;
  }
  auto run = std::make_shared<SurveyChain>();
  run->shared = std::make_shared<SurveyShared>();
  run->shared->near.store(near);
  run->worker = worker.shared;
  run->repaint = worker.repaint;
  run->doc_id = file.id;
  run->known.pages = file.info.pages;
  file.survey = std::make_shared<SurveyRun>();
  file.survey->version = file.version;
  file.survey->shared = run->shared;
  worker_submit_background(*worker.shared, Job([run](Engine& e) { survey_chain_step(run, e); }));
  return false;
}

void worker_survey_all(PdfWorker& worker, DocFile& file) {
  file.survey.reset();
  for (;;) {
    std::vector<std::uint64_t> pages = pages_to_survey(file.info, 0, kSurveyBatch * 16);
    if (pages.empty()) break;
    std::vector<PageInfo> before;
    for (std::uint64_t p : pages) before.push_back(file.info.pages[p]);
    const std::uint64_t id = file.id;
    SurveyReply reply{file.version,
                      worker_call_sync(worker, [id, pages, before = std::move(before)](Engine& engine) mutable {
                        return survey_pages_job(engine, id, pages, std::move(before));
                      })};
    survey_take(file, reply);
    // A page the job could not survey (the document closed meanwhile) counts as done.
    for (std::uint64_t p : pages) file.info.pages[p].surveyed = true;
  }
  worker_call_sync(worker, [id = file.id](Engine& engine) { survey_rest(engine, id); });
  file.surveyed_version = file.version;
}

}  // namespace norvane
