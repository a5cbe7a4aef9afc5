// The compressed copy: as soon as the Compress dialog opens, the document's bytes are
// compressed on the PDF thread with the three presets in one job, each image decoded
// once for all three, and only the sizes are kept, so the dialog can show them before
// the person chooses. Each preset's new images are kept in a temporary file, and saving
// writes the chosen preset's copy with them while the document is the version measured
// (otherwise it compresses the document once more). No more than one compressed copy is
// held in memory at any time.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/expected.h"
#include "documents/doc_tasks.h"
#include "export/export_state.h"
#include "pdf/engine.h"
#include "pdf/worker.h"

namespace norvane {

inline constexpr const char* kCompressFailed = "This PDF couldn’t be compressed.";

// Starts measuring the document's presets, unless the measurement of its current edit
// version is running or complete.
void compress_estimate_start(PdfWorker& worker, Doc& doc);

// Queues the measurement of the document's three presets with this id and returns the
// channel of its answers: one for each preset in order as soon as it is measured, or an
// error that ends them. The job asks the window for a repaint with each answer.
Receiver<CompressAnswer> compress_submit(PdfWorker& worker, std::uint64_t doc_id);

// On the PDF thread: the bytes with their images recompressed, or the core's error.
Expected<std::vector<std::uint8_t>> compress_job(Engine& engine, std::span<const std::uint8_t> source,
                                                 std::uint32_t max_ppi, std::uint32_t quality);

// On the PDF thread: the open document's bytes compressed with the preset.
Expected<std::vector<std::uint8_t>> compress_doc(Engine& engine, std::uint64_t doc_id, std::size_t preset);

// On the PDF thread: the open document's bytes compressed with the preset by writing the
// images a measurement kept, without decoding or encoding any; compressed afresh when the
// bytes are not the ones measured.
Expected<std::vector<std::uint8_t>> compress_doc_kept(Engine& engine, std::uint64_t doc_id, std::size_t preset,
                                                      const core::KeptCompress& kept);

// On the PDF thread: the sizes of the open document's bytes and of their compressed
// copy with each preset, counted as they are written and not kept, told to `measured`
// preset by preset. Every image is decoded once for the three, on a few threads.
// Answers the size of the bytes measured.
Expected<std::uint64_t> compress_measure(Engine& engine, std::uint64_t doc_id,
                                         const std::function<void(std::size_t, CompressSizes)>& measured);

// Takes, without waiting, the answers of the running job into the measurement. A job
// that ends without answering stops the measurement with its error text, like a failed
// one.
void compress_estimate_poll(PdfWorker& worker, Doc& doc);

// Whether the measurement awaits an answer.
bool compress_estimate_pending(const Doc& doc);

// Polls up to 6000 times, 10 ms apart, until no answer is pending.
void compress_wait(PdfWorker& worker, Doc& doc);

// Saves the document compressed with a measured preset, compressed and written on the
// PDF thread as a document task.
// With no target the Save a Copy dialog is started and the save finishes when it is
// answered (`done` then gets an empty text). The outcome, "Saved {}: {}." or "The
// compressed copy couldn’t be saved: {}", becomes the document's status line and goes
// to `done`; a result not measured yet only answers "The compressed copy isn’t ready
// yet.".
void compress_save_copy(AppShared& app, Doc& doc, std::size_t preset, std::optional<std::filesystem::path> target,
                        TaskDone<std::string> done = {});

}  // namespace norvane
