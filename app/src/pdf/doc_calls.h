// Blocking calls on the documents the PDF thread keeps under ids: open, close, read
// back, replace, undo and redo, refresh after a change, and page characters through
// a per-version cache. Each call queues one job, waits for its answer and then
// applies it to the caller's DocFile. Call them from any thread but the PDF thread;
// a PDF thread that has gone raises PdfThreadStopped.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/expected.h"
#include "content_limit.h"
#include "pdf/doc.h"
#include "pdf/doc_file.h"
#include "pdf/engine.h"
#include "pdf/worker.h"

namespace norvane {

struct WorkerShared;

// Why a document did not open.
struct OpenError {
  enum class Kind { Password, Other };
  Kind kind = Kind::Other;
  std::string message;  // a sentence for the person; empty for Password

  static OpenError password() { return {Kind::Password, {}}; }
  static OpenError other(std::string message) { return {Kind::Other, std::move(message)}; }
  bool operator==(const OpenError&) const = default;
};

// "Password", or "Other(\"…\")" with the message quoted and escaped.
std::string debug_text(const OpenError& error);

// A page count and the text of each page, in page order.
struct PageTexts {
  std::uint64_t page_count = 0;
  std::vector<std::string> texts;
};

// Opens the bytes as a new document under a new id. A protected file without its
// password gives Password; a file without pages gives "This PDF has no pages.". The
// id is used up either way. The page list comes in time that does not grow with the
// page count: the first kSizeAtOnce pages' sizes are read and the first kSurveyAtOnce
// pages surveyed; the other sizes and facts arrive through survey_step.
Expected<DocFile, OpenError> worker_open(PdfWorker& worker, std::vector<std::uint8_t> bytes,
                                         std::optional<std::filesystem::path> path, std::string name,
                                         std::optional<std::string> password);

// What opening a file on the PDF thread answers: the file read and loaded under the
// id, or why not. The bytes stay with a file that needs a password (for its locked tab).
struct FileOpened {
  Expected<DocFile, OpenError> file = unexpected(OpenError::other(""));
  std::vector<std::uint8_t> locked_bytes;
  bool unreadable = false;  // the file couldn't be read: the error is the system's detail
  // A file PDFium refused that the core's library reads: its repaired bytes, which
  // PDFium loads (empty otherwise).
  std::vector<std::uint8_t> repaired;
};

// On the PDF thread: reads the file and opens it as worker_open opens bytes, under the
// id (used up either way). The DocFile is named `name`, with the path. A file PDFium
// refuses (not for its password) is repaired through the core when it can be.
FileOpened open_file_job(Engine& engine, std::uint64_t id, const std::filesystem::path& path, std::string name);

// A file read before its opening is handed to the PDF thread, with what its first page
// costs to draw measured from it: the PDF thread then neither reads the file nor
// measures that page, and other documents' work waits for neither. No PDFium: any
// thread may read ahead.
struct FileReadAhead {
  Expected<std::vector<std::uint8_t>> bytes;
  std::optional<core::PageContentCost> first_cost;
};
// None when reading ahead failed outside what it answers (no memory for the bytes, say):
// the PDF thread then reads the file itself, and says why it can't. A first page likely
// heavy has its drawing process started (on the PDF thread of `shared`, when given) for
// the document the opening will load under `id`, while the page is measured here.
std::optional<FileReadAhead> read_file_ahead(const std::filesystem::path& path, WorkerShared* shared = nullptr,
                                             std::uint64_t id = 0);
// open_file_job with the file read ahead.
FileOpened open_file_job(Engine& engine, std::uint64_t id, const std::filesystem::path& path, std::string name,
                         FileReadAhead read);

// On the PDF thread: opens a repaired copy of the file at `path` (the bytes from
// FileOpened::repaired) under the id, as the file's document marked changed, so that
// saving it writes the repair over the damaged file.
FileOpened open_repaired_job(Engine& engine, std::uint64_t id, const std::filesystem::path& path, std::string name,
                             std::vector<std::uint8_t> bytes);

// Closes the document; an id that is not open changes nothing. Queued, not waited
// for: jobs queued later find the document closed.
void worker_close(PdfWorker& worker, std::uint64_t id);

// The document's current bytes (unencrypted).
Expected<std::vector<std::uint8_t>> worker_save_bytes(PdfWorker& worker, std::uint64_t id);

// Loads the new bytes in place of the document's, records the previous bytes as one
// undo step with the label and refreshes the document (`changed`: the pages the new
// bytes differ on, when known). On failure the DocFile and the document stay as they were.
Expected<Done> worker_replace_bytes(PdfWorker& worker, DocFile& file, std::string label,
                                    std::vector<std::uint8_t> bytes, ChangedPages changed = std::nullopt);

// Undoes (redo false) or redoes the newest step: true when a step was swapped in,
// false when there was none. A swap that fails keeps its step where it was, leaves
// the document as it was and answers the failure's text.
Expected<bool> worker_swap_bytes(PdfWorker& worker, DocFile& file, bool redo);

// The refresh after any change: a new edit version, empty per-page caches, the
// modified flag, and the page list read again (the old one stays when that fails).
// Page sizes, outline and title are read at once; of the facts that need a loaded
// page, only the `changed` pages are surveyed again (every page when none are named:
// the first screen's at once, the others later through survey_step).
void worker_doc_info(PdfWorker& worker, DocFile& file, const ChangedPages& changed = std::nullopt);

// What a change made on the PDF thread answers: the bytes from before it, and the page
// list read again right after it (none when that failed: the old list stays).
struct ChangeAnswer {
  std::vector<std::uint8_t> previous;
  std::optional<DocInfo> info;
};

// On the PDF thread, right after a change to the document with this id: the answer,
// with the page list read again as worker_doc_info reads it (`old_count`: the page
// count the window knew before the change).
ChangeAnswer change_answer(Engine& engine, std::uint64_t id, std::vector<std::uint8_t> previous,
                           const ChangedPages& changed, std::size_t old_count);

// On the PDF thread: loads the bytes in place of the document's and answers the change.
Expected<ChangeAnswer> replace_change_job(Engine& engine, std::uint64_t id, std::vector<std::uint8_t> bytes,
                                          const ChangedPages& changed, std::size_t old_count);

// On the window's side, once a change's answer came: the refresh worker_doc_info makes,
// with the page list the PDF thread read (the old one stays without it).
void take_refresh(DocFile& file, const ChangedPages& changed, std::optional<DocInfo> info);

// On the window's side: a change that was made becomes the newest undo step with the
// label, and the document is refreshed.
void take_change(DocFile& file, std::string label, ChangeAnswer answer, const ChangedPages& changed);

// The page's characters, fetched once per edit version.
PageCharsRef worker_page_chars(PdfWorker& worker, DocFile& file, std::uint64_t page);

// The text of every page of bytes that are not open as a document.
Expected<PageTexts> worker_bytes_page_texts(PdfWorker& worker, std::vector<std::uint8_t> bytes,
                                            std::optional<std::string> password);

// On the PDF thread: loads the new bytes under the document's id in place of its
// current ones and answers the bytes it had before. A failure leaves the document as
// it was.
Expected<std::vector<std::uint8_t>> engine_replace_bytes(Engine& engine, std::uint64_t id,
                                                         std::vector<std::uint8_t> bytes);

}  // namespace norvane
