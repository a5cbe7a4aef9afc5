// The way from the PDF thread to the edit-operation core. Page content is never
// edited through PDFium: a batch of edit operations (a JSON array of operation
// objects) is applied by the core to the document's saved bytes, and the bytes it
// answers are loaded under the same document id. `worker_apply_ops` makes one batch
// one undoable step of an open document; `encrypt_bytes_job` protects bytes with a
// password for writing them out, without touching any open document.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/expected.h"
#include "ops.h"
#include "pdf/doc_calls.h"
#include "pdf/doc_file.h"
#include "pdf/engine.h"
#include "pdf/rasterize.h"
#include "pdf/worker.h"

namespace norvane {

// What a batch gives on the PDF thread: the new file and the core's reply
// {"redacted": …, "results": […], "size": …}, which the bridge never reads.
struct AppliedBatch {
  std::vector<std::uint8_t> bytes;
  nlohmann::json reply;
};

// What `apply_ops_job` answers: the document's bytes from before the batch and the
// core's reply.
struct BatchReply {
  std::vector<std::uint8_t> previous;
  nlohmann::json reply;
};

// The sentence shown for a refusal of the core: where the core passes on the PDF library's
// own words about a damaged file ("The PDF couldn’t be read: … getStreamData called on
// unfilterable stream."), what it means for the person ("This PDF is damaged in a way that
// can’t be edited: one of its streams can’t be read."); other sentences as they are. The
// library's words go to the log (standard error).
std::string plain_refusal(const std::string& core_message);

// On the PDF thread: hands the bytes (read in place) and the batch to the core.
// Fails with "Bad engine request: {reader's text}" when the list cannot be read as
// operations, or with the sentence of the core's error (its field is dropped).
Expected<AppliedBatch> engine_apply_ops(const Pdfium& pdfium, std::span<const std::uint8_t> bytes, nlohmann::json ops);

// The same, for the size of the file the batch writes alone: the file is counted as it
// is written, never kept nor read back.
Expected<std::uint64_t> engine_measure_ops(const Pdfium& pdfium, std::span<const std::uint8_t> bytes,
                                           nlohmann::json ops);

// On the PDF thread: applies the batch to the open document with this id and loads
// the result in its place. A failure at any step leaves the document as it was.
Expected<BatchReply> apply_ops_job(Engine& engine, std::uint64_t id, nlohmann::json ops);

// What `apply_change_job` answers: the change, with the page list read again, and the
// core's reply.
struct BatchChange {
  ChangeAnswer change;
  nlohmann::json reply;
};

// On the PDF thread: `apply_ops_job`, then the page list read again after it
// (`changed`: batch_pages of the batch; `old_count`: the page count before it).
Expected<BatchChange> apply_change_job(Engine& engine, std::uint64_t id, nlohmann::json ops,
                                       const ChangedPages& changed, std::size_t old_count);

// The pages a batch changes: each of its operations works on one named page. None when
// an operation may change any page (compress, complete_form, encrypt) or the list is
// not well formed.
ChangedPages batch_pages(const nlohmann::json& ops);

// Applies the batch to the open document as one step: on success the previous bytes
// become an undo step with the label, the document is refreshed (new edit version,
// empty per-page caches, modified, the changed pages surveyed again) and the core's reply is answered.
// On failure the DocFile and the document are unchanged and the text is answered.
Expected<nlohmann::json> worker_apply_ops(PdfWorker& worker, DocFile& file, std::string label, nlohmann::json ops);

// On the PDF thread: the bytes protected with the password (also the owner
// password). An empty password fails with "Choose a password.".
Expected<std::vector<std::uint8_t>> encrypt_bytes_job(Engine& engine, std::vector<std::uint8_t> bytes,
                                                      std::string password);

// Queues `encrypt_bytes_job` and waits for its answer.
Expected<std::vector<std::uint8_t>> worker_encrypt_bytes(PdfWorker& worker, std::vector<std::uint8_t> bytes,
                                                         std::string password);

}  // namespace norvane
