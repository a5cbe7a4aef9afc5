#include "pdf/page_survey.h"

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

Receiver<SurveyReply> submit_survey(PdfWorker& worker, const DocFile& file, std::vector<std::uint64_t> sizes,
                                    std::vector<std::uint64_t> pages) {
  std::vector<PageInfo> before;
  before.reserve(pages.size());
  for (std::uint64_t p : pages) before.push_back(file.info.pages[p]);
  return worker_submit_async(worker, [id = file.id, version = file.version, sizes = std::move(sizes),
                                      pages = std::move(pages), before = std::move(before)](Engine& engine) mutable {
    SurveyReply reply{version, survey_pages_job(engine, id, pages, std::move(before))};
    if (!sizes.empty()) {
      if (Expected<OpenDoc*> doc = engine_doc(engine, id)) {
        auto sized = engine_page_sizes(**doc, sizes);
        reply.pages.insert(reply.pages.end(), sized.begin(), sized.end());
      }
    }
    return reply;
  });
}

}  // namespace

bool survey_step(PdfWorker& worker, DocFile& file, std::uint64_t near) {
  bool moved = false;
  if (file.survey) {
    std::optional<SurveyReply> reply;
    Poll poll = file.survey->try_recv(reply);
    if (poll == Poll::Empty) return false;
    if (reply) moved = survey_take(file, *reply);
    file.survey.reset();
  }
  if (file.surveyed_version == file.version) return moved;
  std::vector<std::uint64_t> sizes = pages_to_size(file.info, near, kSizeBatch);
  std::vector<std::uint64_t> pages = pages_to_survey(file.info, near, kSurveyBatch);
  if (pages.empty()) {
    file.surveyed_version = file.version;
    return moved;
  }
  file.survey =
      std::make_shared<Receiver<SurveyReply>>(submit_survey(worker, file, std::move(sizes), std::move(pages)));
  return moved;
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
