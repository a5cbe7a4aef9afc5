// The one writer of the Export panel's document copies: it refuses the open document's
// own file, protects the copy with the document's save password when it has one, and
// writes through the safe save, so a copy is never left half-written. "Print to PDF"
// refuses the file of every open document by the same comparison.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/expected.h"
#include "documents/task_refusal.h"
#include "pdf/doc_file.h"
#include "pdf/engine.h"
#include "pdf/worker.h"

namespace norvane {

inline constexpr const char* kCopyReplacesOpenFile = "Choose another name: the copy can’t replace the open document.";

// Whether the target names the document's own file: when both exist, whether they are
// the same file (device and inode, through symbolic links and hard links); else their
// paths compared with the symbolic links of their folders resolved, by path key
// (absolute, normalised, letter case kept, as file names on this system keep it). An
// untitled document has no file to protect.
bool copy_target_is_open_file(const std::optional<std::filesystem::path>& doc_path,
                              const std::filesystem::path& target);

inline constexpr const char* kPrintReplacesOpenFile =
    "Choose another name: the printed file can’t replace an open document.";

// Whether the target names the file of a document open in any tab (a locked one too),
// compared as copy_target_is_open_file compares: writing there would change a document
// behind its tab's back.
bool target_is_an_open_document(const std::vector<Tab>& tabs, const std::filesystem::path& target);

// The sentence that refuses to write a new file over an open document's file, as
// "Choose another name: the printed file can’t replace an open document." with `what`
// "the printed file"; nothing when the target names no document open in the
// application's tabs as they are now (AppShared::open_tabs). The document with the id
// `except` (a save onto its own file) is passed over.
std::optional<std::string> open_document_refusal(const AppShared& app, const std::filesystem::path& target,
                                                 std::string_view what, std::optional<std::uint64_t> except = {});

// Why "Print to PDF" must not write to the target: it names an open document's file, or
// what is there is not a regular file (platform::write_target); nothing when it may.
std::optional<std::string> print_file_refusal(const std::vector<Tab>& tabs, const std::filesystem::path& target);

// The file name "Print to PDF" proposes in the document's folder: the document's name
// without its extension and with " (printed).pdf", numbered " (printed 2).pdf",
// " (printed 3).pdf"… while something of that name is in the folder or an open document
// has it. Without a folder the first name is given.
std::string print_to_pdf_proposal(const std::vector<Tab>& tabs, const std::optional<std::filesystem::path>& folder,
                                  const std::string& doc_name);

// What writing a copy needs of the document, copied so that the PDF thread can write it.
struct CopyTarget {
  std::optional<std::filesystem::path> doc_path;
  std::optional<std::string> password;
  std::uint64_t page_count = 0;
  std::filesystem::path target;
  // Whether the written copy must load every page to be kept (engine_safe_save_copy):
  // a copy whose pages were made anew, as the flattened copy's are.
  bool every_page = false;
};
CopyTarget copy_target(const DocFile& file, std::filesystem::path target);

// On the PDF thread: writes the copy's bytes to the target: the number of bytes
// written, or a sentence saying why nothing was written. The document itself is never
// changed.
Expected<std::uint64_t> engine_write_copy(Engine& engine, const CopyTarget& copy, std::vector<std::uint8_t> bytes);

// A copy's outcome: on the document's status line, then to `done`.
void copy_outcome(AppShared& app, Doc& doc, Expected<std::string> outcome, TaskDone<std::string>& done);

// Why a copy of the document must not be written to the target: it is the document's
// own file (kCopyReplacesOpenFile) or another open document's; nothing when it may.
std::optional<std::string> copy_refusal(const AppShared& app, const Doc& doc, const std::filesystem::path& target);

// Makes and writes a copy to the target as a document task: `work`
// (Expected<std::string>(Engine&), or handed: void(Engine&, TaskReply<std::string>))
// answers the outcome's text, which copy_outcome then
// gives. Refused, the same way and before anything is made, while the document is busy
// or when the target names an open document (`prefix` leads that sentence).
template <class Work>
void copy_task(AppShared& app, Doc& doc, const std::filesystem::path& target, std::string_view prefix, Work work,
               TaskDone<std::string> done) {
  TaskDone<std::string> told = [done = std::move(done)](AppShared& app, Doc& doc,
                                                        Expected<std::string> outcome) mutable {
    copy_outcome(app, doc, std::move(outcome), done);
  };
  if (auto refused = copy_refusal(app, doc, target)) {
    told(app, doc, unexpected(std::string(prefix) + *refused));
    return;
  }
  if (refuse_task(app, doc, told)) return;
  if constexpr (std::is_invocable_v<Work&, Engine&, TaskReply<std::string>>)
    doc_task_handed<std::string>(app, doc, "Saving a copy…", std::move(work), std::move(told));
  else
    doc_task<std::string>(app, doc, "Saving a copy…", std::move(work), std::move(told));
}

// engine_write_copy queued, and waited for.
Expected<std::uint64_t> export_write_copy(PdfWorker& worker, const DocFile& file, const std::filesystem::path& target,
                                          std::vector<std::uint8_t> bytes);

}  // namespace norvane
