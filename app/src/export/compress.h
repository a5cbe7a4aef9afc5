// The compressed copy: as soon as the Compress dialog opens, the document's bytes are
// compressed on the PDF thread with each preset in turn, one job at a time, and every
// result is kept, so the dialog can show the sizes before the person chooses and the
// save only writes bytes already made.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

#include "base/expected.h"
#include "documents/doc_tasks.h"
#include "export/export_state.h"
#include "pdf/engine.h"
#include "pdf/worker.h"

namespace norvane {

inline constexpr const char* kCompressFailed = "This PDF couldn’t be compressed.";

// Starts measuring the document's presets, unless the measurement of its current edit
// version is running or complete. Fetches the document's bytes with a blocking call.
void compress_estimate_start(PdfWorker& worker, Doc& doc);

// Queues the compression of the bytes with one preset and returns the channel of its
// answer. The job asks the window for a repaint once it has answered.
Receiver<CompressAnswer> compress_submit(PdfWorker& worker, SharedBytes source, std::size_t preset);

// On the PDF thread: the bytes with their images recompressed, or the core's error.
CompressAnswer compress_job(Engine& engine, const std::vector<std::uint8_t>& source, std::uint32_t max_ppi,
                            std::uint32_t quality);

// Takes, without waiting, the answer of the running job into the measurement and
// queues the next preset. A job that ends without answering stops the measurement
// with its error text, like a failed one.
void compress_estimate_poll(PdfWorker& worker, Doc& doc);

// Whether the measurement awaits an answer.
bool compress_estimate_pending(const Doc& doc);

// Polls up to 6000 times, 10 ms apart, until no answer is pending.
void compress_wait(PdfWorker& worker, Doc& doc);

// Saves the preset's measured result, written on the PDF thread as a document task.
// With no target the Save a Copy dialog is started and the save finishes when it is
// answered (`done` then gets an empty text). The outcome, "Saved {}: {}." or "The
// compressed copy couldn’t be saved: {}", becomes the document's status line and goes
// to `done`; a result not measured yet only answers "The compressed copy isn’t ready
// yet.".
void compress_save_copy(AppShared& app, Doc& doc, std::size_t preset, std::optional<std::filesystem::path> target,
                        TaskDone<std::string> done = {});

}  // namespace norvane
