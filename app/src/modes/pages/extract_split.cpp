#include "modes/pages/extract_split.h"

#include <fmt/format.h>

#include "base/app_state.h"
#include "base/folders.h"
#include "documents/save.h"
#include "pdf/page_change_jobs.h"

namespace norvane {

Expected<std::vector<std::uint8_t>> pages_to_pdf_bytes(PdfWorker& worker, std::uint64_t doc_id,
                                                       const std::vector<std::uint64_t>& pages) {
  ExtractPagesJob job;
  job.doc_id = doc_id;
  job.pages.reserve(pages.size());
  for (std::uint64_t p : pages) {
    if (p > static_cast<std::uint64_t>(INT32_MAX)) return unexpected(std::string("PDFium couldn’t copy the pages."));
    job.pages.push_back(static_cast<std::int32_t>(p));
  }
  return worker_call_sync(worker, std::move(job));
}

Expected<std::string> pages_extract_to_file(AppShared& app, std::uint64_t doc_id,
                                            const std::vector<std::uint64_t>& pages,
                                            const std::filesystem::path& path) {
  if (!app.worker) return unexpected(std::string("The PDF thread isn’t running."));
  auto bytes = pages_to_pdf_bytes(*app.worker, doc_id, pages);
  if (!bytes) return unexpected(bytes.error());
  auto saved = safe_save_file(*app.worker, path, std::move(*bytes), pages.size(), std::nullopt);
  if (!saved) return unexpected(saved.error());
  const std::string count = pages.size() == 1 ? std::string("1 page") : fmt::format("{} pages", pages.size());
  return fmt::format("Saved {} as {}.", count, file_name_text(path));
}

Expected<std::vector<std::filesystem::path>> pages_split(AppShared& app, Doc& doc, const std::vector<PageRange>& plan,
                                                         const std::filesystem::path& folder) {
  if (!app.worker) return unexpected(std::string("The PDF thread isn’t running."));
  const std::string stem = doc_file_stem(doc.file.path, doc.file.name);
  std::vector<std::filesystem::path> written;
  std::optional<std::string> last_error;
  std::uint64_t k = 0;
  for (const auto& [first, end] : plan) {
    ++k;
    std::vector<std::uint64_t> pages;
    for (std::uint64_t p = first; p < end; ++p) pages.push_back(p);
    const std::filesystem::path path = folder / split_file_name(stem, k, pages);
    auto bytes = pages_to_pdf_bytes(*app.worker, doc.file.id, pages);
    if (!bytes) {
      last_error = bytes.error();
      continue;
    }
    auto saved = safe_save_file(*app.worker, path, std::move(*bytes), pages.size(), std::nullopt);
    if (saved)
      written.push_back(path);
    else
      last_error = saved.error();
  }
  if (written.empty() && last_error) return unexpected(*last_error);
  return written;
}

void split_result_text(Doc& doc, const Expected<std::vector<std::filesystem::path>>& result, std::uint64_t parts,
                       const std::filesystem::path& folder) {
  if (!result) {
    set_status(doc.status, result.error());
    return;
  }
  if (result->size() == parts) {
    std::string name = file_name_text(folder);
    if (name.empty()) name = folder.string();
    set_status(doc.status, fmt::format("Saved {} files in {}.", parts, name));
  } else {
    set_status(doc.status, fmt::format("Saved {} of {} files.", result->size(), parts));
  }
}

}  // namespace norvane
