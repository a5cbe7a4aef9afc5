#include "pdf/page_survey.h"

namespace norvane {

std::vector<std::uint64_t> pages_to_survey(const DocInfo& info, std::uint64_t near, std::size_t limit) {
  std::vector<std::uint64_t> out;
  const std::uint64_t n = info.pages.size();
  if (n == 0) return out;
  near = std::min(near, n - 1);
  for (std::uint64_t d = 0; out.size() < limit && (d <= near || near + d < n); ++d) {
    if (near + d < n && !info.pages[near + d].surveyed) out.push_back(near + d);
    if (d > 0 && d <= near && out.size() < limit && !info.pages[near - d].surveyed) out.push_back(near - d);
  }
  return out;
}

std::vector<std::pair<std::uint64_t, PageInfo>> survey_pages_job(Engine& engine, std::uint64_t id,
                                                                 const std::vector<std::uint64_t>& pages,
                                                                 std::vector<PageInfo> before) {
  std::vector<std::pair<std::uint64_t, PageInfo>> out;
  Expected<OpenDoc*> doc = engine_doc(engine, id);
  if (!doc) return out;
  const std::uint64_t count = pdfium_page_count(engine.pdfium, (*doc)->doc);
  for (std::size_t i = 0; i < pages.size() && i < before.size(); ++i) {
    if (pages[i] >= count) continue;
    out.emplace_back(pages[i], engine_survey_page(**doc, pages[i], before[i]));
  }
  return out;
}

void survey_take(DocFile& file, const SurveyReply& reply) {
  if (reply.version != file.version) return;
  for (const auto& [page, info] : reply.pages) {
    if (page < file.info.pages.size() && !file.info.pages[page].surveyed) file.info.pages[page] = info;
  }
}

namespace {

Receiver<SurveyReply> submit_survey(PdfWorker& worker, const DocFile& file, std::vector<std::uint64_t> pages) {
  std::vector<PageInfo> before;
  before.reserve(pages.size());
  for (std::uint64_t p : pages) before.push_back(file.info.pages[p]);
  return worker_submit_async(worker, [id = file.id, version = file.version, pages = std::move(pages),
                                      before = std::move(before)](Engine& engine) mutable {
    return SurveyReply{version, survey_pages_job(engine, id, pages, std::move(before))};
  });
}

}  // namespace

bool survey_step(PdfWorker& worker, DocFile& file, std::uint64_t near) {
  bool changed = false;
  if (file.survey) {
    std::optional<SurveyReply> reply;
    Poll poll = file.survey->try_recv(reply);
    if (poll == Poll::Empty) return false;
    if (reply) {
      survey_take(file, *reply);
      changed = true;
    }
    file.survey.reset();
  }
  if (file.surveyed_version == file.version) return changed;
  std::vector<std::uint64_t> pages = pages_to_survey(file.info, near, kSurveyBatch);
  if (pages.empty()) {
    file.surveyed_version = file.version;
    return changed;
  }
  file.survey = std::make_shared<Receiver<SurveyReply>>(submit_survey(worker, file, std::move(pages)));
  return changed;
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
  file.surveyed_version = file.version;
}

}  // namespace norvane
