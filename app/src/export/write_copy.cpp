/*
 * Decides whether a path may be written to and writes document copies there. The refusal functions
 * rest on one comparison, copy_target_is_open_file, applied either to a single document or to the
 * open tabs, and return a sentence when the path is taken. For the write itself, copy_target takes
 * a snapshot of the document's data, and engine_write_copy uses it on the PDF thread to compare
 * once more, encrypt if needed and save.
 */
#include "export/write_copy.h"

#include <system_error>

#include <fmt/format.h>

#include "app/app_state.h"
#include "base/folders.h"
#include "documents/save.h"
#include "pdf/edit_bridge.h"
#include "platform/replace_file.h"

namespace norvane {

namespace fs = std::filesystem;

bool copy_target_is_open_file(const std::optional<fs::path>& doc_path, const fs::path& target) {
  if (!doc_path) return false;
  std::error_code ec;
  const bool same = fs::equivalent(*doc_path, target, ec);
  // The answer of equivalent counts only when it reports no error; otherwise the paths are
  // compared below.
  if (!ec) return same;
  // Neither is there (or one can't be looked at): the paths decide, as a file written
  // there now would be the document's on its next save.
  const auto resolved = [](const fs::path& path) {
    std::error_code ec;
    // weakly_canonical accepts a path whose last parts don't exist yet, which a new file's name
    // needs. If it fails, the path is compared as given.
    fs::path real = fs::weakly_canonical(path, ec);
    return ec ? path : real;
  };
  return path_key(resolved(*doc_path)) == path_key(resolved(target));
}

namespace {

// Whether `target` is the file of one of `tabs` (a document or a file waiting for its
// password), leaving out the document `except`.
bool open_in_tabs(const std::vector<Tab>& tabs, const fs::path& target, std::optional<std::uint64_t> except) {
  for (const Tab& tab : tabs) {
    // Stays empty for an untitled document, and an empty path matches no target.
    std::optional<fs::path> path;
    if (const Doc* doc = tab_doc(tab)) {
      if (except && doc->file.id == *except) continue;
      path = doc->file.path;
    }
    if (const LockedFile* locked = tab_locked(tab)) path = locked->path;
    if (copy_target_is_open_file(path, target)) return true;
  }
  return false;
}

}  // namespace

bool target_is_an_open_document(const std::vector<Tab>& tabs, const fs::path& target) {
  return open_in_tabs(tabs, target, std::nullopt);
}

std::optional<std::string> open_document_refusal(const AppShared& app, const fs::path& target, std::string_view what,
                                                 std::optional<std::uint64_t> except) {
  if (!app.open_tabs || !open_in_tabs(*app.open_tabs, target, except)) return std::nullopt;
  return fmt::format("Choose another name: {} can’t replace an open document.", what);
}

std::optional<std::string> print_file_refusal(const std::vector<Tab>& tabs, const fs::path& target) {
  if (target_is_an_open_document(tabs, target)) return std::string(kPrintReplacesOpenFile);
  // Only the error is of interest here; the resolved path is not passed on.
  if (auto file = platform::write_target(target); !file) return std::move(file.error());
  return std::nullopt;
}

std::optional<std::string> copy_refusal(const AppShared& app, const Doc& doc, const fs::path& target) {
  // Tested first so that the document's own file gets the sentence about "the open document"; the
  // tab search would also match it, but with the general wording.
  if (copy_target_is_open_file(doc.file.path, target)) return std::string(kCopyReplacesOpenFile);
  return open_document_refusal(app, target, "the copy");
}

std::string print_to_pdf_proposal(const std::vector<Tab>& tabs, const std::optional<fs::path>& folder,
                                  const std::string& doc_name) {
  std::string stem = doc_name.empty() ? std::string("Untitled") : doc_name;
  // Only the last extension goes: "report.v2.pdf" becomes "report.v2". A leading dot is kept, so
  // ".notes" stays whole.
  if (const auto dot = stem.rfind('.'); dot != std::string::npos && dot > 0) stem.erase(dot);
  for (int n = 1;; ++n) {
    std::string name = n == 1 ? stem + " (printed).pdf" : fmt::format("{} (printed {}).pdf", stem, n);
    if (!folder) return name;
    const fs::path path = *folder / name;
    std::error_code ec;
    // symlink_status doesn't follow links, so a link whose target is missing still counts as a
    // taken name. The tab check also covers an open document whose file is no longer on disk.
    if (!fs::exists(fs::symlink_status(path, ec)) && !target_is_an_open_document(tabs, path)) return name;
  }
}

CopyTarget copy_target(const DocFile& file, fs::path target) {
  return CopyTarget{file.path, file.password, file.page_count(), std::move(target), false};
}

Expected<std::uint64_t> engine_write_copy(Engine& engine, const CopyTarget& copy, std::vector<std::uint8_t> bytes) {
  // export_write_copy reaches this without calling copy_refusal, so the document's own file is
  // compared here, before any encryption or writing.
  if (copy_target_is_open_file(copy.doc_path, copy.target)) return unexpected(std::string(kCopyReplacesOpenFile));
  // Encryption comes before the save, which receives finished bytes together with the password and
  // the expected page count.
  if (copy.password) {
    Expected<std::vector<std::uint8_t>> encrypted = encrypt_bytes_job(engine, std::move(bytes), *copy.password);
    if (!encrypted) return unexpected(std::move(encrypted.error()));
    bytes = std::move(*encrypted);
  }
  if (copy.every_page)
    return engine_safe_save_copy(engine, copy.target, std::move(bytes), copy.page_count, copy.password);
  return engine_safe_save_file(engine, copy.target, std::move(bytes), copy.page_count, copy.password);
}

void copy_outcome(AppShared& app, Doc& doc, Expected<std::string> outcome, TaskDone<std::string>& done) {
  // The status line reads the outcome before the next line moves it away.
  set_status(doc.status, outcome ? *outcome : outcome.error());
  if (done) done(app, doc, std::move(outcome));
}

Expected<std::uint64_t> export_write_copy(PdfWorker& worker, const DocFile& file, const fs::path& target,
                                          std::vector<std::uint8_t> bytes) {
  // The snapshot is built before the job is queued, so the PDF thread works on its own copy and
  // not on the DocFile.
  return worker_call_sync(worker, [copy = copy_target(file, target), bytes = std::move(bytes)](Engine& engine) mutable {
    return engine_write_copy(engine, copy, std::move(bytes));
  });
}

}  // namespace norvane
