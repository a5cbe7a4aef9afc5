/*
 * Measures what three compression presets make of the open document, then writes the copy for one
 * of them. compress_estimate_start queues a single job and keeps its channel in the document's
 * estimate; the job sends its answers from the PDF thread, and compress_estimate_poll moves them
 * into the estimate by order of arrival. compress_save_copy needs the preset's size to be there
 * before it queues a task of its own, which reuses the measured images or compresses afresh. The
 * jobs carry the document's id and look the document up in the engine, so they never touch Doc.
 */
#include "export/compress.h"

#include <array>
#include <chrono>
#include <functional>
#include <thread>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "app/app_state.h"
#include "base/folders.h"
#include "export/copy_names.h"
#include "export/write_copy.h"
#include "pdf/doc_calls.h"
#include "pdf/edit_bridge.h"

namespace norvane {

// A failed measurement has no channel and lacks at least one size, so calling this again restarts
// it. An estimate of another version is replaced even while its answers are still coming.
void compress_estimate_start(PdfWorker& worker, Doc& doc) {
  std::optional<CompressEstimate>& estimate = doc.exports.compress_estimate;
  if (estimate && estimate->source_version == doc.file.version) {
    const bool complete = estimate->sizes[0] && estimate->sizes[1] && estimate->sizes[2];
    if (estimate->pending_reply || complete) return;
  }
  // The old receiver goes with the old estimate, so late answers about an earlier version can't
  // land in the fresh one.
  estimate.reset();
  CompressEstimate fresh;
  fresh.source_version = doc.file.version;
  // The file's size stands in for the bytes' until the first measurement tells it.
  fresh.source_size = doc.file.size;
  fresh.pending_reply = compress_submit(worker, doc.file.id);
  // The poll files each answer under this index, so it has to begin at the first preset.
  fresh.next_preset = 0;
  estimate = std::move(fresh);
}

namespace {

// The engine takes its edits as a JSON array of operations; this one holds a single operation.
nlohmann::json compress_ops(std::uint32_t max_ppi, std::uint32_t quality, bool sizes_only) {
  nlohmann::json op = {{"op", "compress"}, {"max_ppi", max_ppi}, {"quality", quality}};
  if (sizes_only) op["sizes_only"] = true;
  return nlohmann::json::array({std::move(op)});
}

// Runs `compress` on the bytes the open document stands for. An unchanged document is
// compressed from the bytes it was loaded from, in place: a copy of them would cost
// the file's size again for nothing.
template <class Compress>
auto from_doc_bytes(Engine& engine, std::uint64_t doc_id, Compress&& compress)
    -> decltype(compress(std::span<const std::uint8_t>())) {
  Expected<OpenDoc*> open = engine_doc(engine, doc_id);
  if (!open) return unexpected(std::move(open.error()));
  const OpenDoc& doc = **open;
  if (doc.bytes_current && !doc.bytes.empty()) return compress(std::span<const std::uint8_t>(doc.bytes));
  // Stale or empty bytes are written out anew. The result lives only until this function returns,
  // so `compress` must answer with data of its own and not keep the span.
  Expected<std::vector<std::uint8_t>> written = engine_save_bytes(doc);
  if (!written) return unexpected(std::move(written.error()));
  return compress(std::span<const std::uint8_t>(*written));
}

}  // namespace

Expected<std::vector<std::uint8_t>> compress_job(Engine& engine, std::span<const std::uint8_t> source,
                                                 std::uint32_t max_ppi, std::uint32_t quality) {
  // With sizes_only off the batch brings back the whole compressed file, which is moved out rather
  // than copied.
  Expected<AppliedBatch> applied = engine_apply_ops(engine.pdfium, source, compress_ops(max_ppi, quality, false));
  if (!applied) return unexpected(std::move(applied.error()));
  return std::move(applied->bytes);
}

Expected<std::vector<std::uint8_t>> compress_doc(Engine& engine, std::uint64_t doc_id, std::size_t preset) {
  // at() throws for a preset outside the table; compress_save_copy turns such a number away before
  // it queues the task.
  const CompressPreset& p = kCompressPresets.at(preset);
  return from_doc_bytes(engine, doc_id, [&](std::span<const std::uint8_t> source) {
    return compress_job(engine, source, p.max_ppi, p.quality);
  });
}

Expected<std::vector<std::uint8_t>> compress_doc_kept(Engine& engine, std::uint64_t doc_id, std::size_t preset,
                                                      const core::KeptCompress& kept) {
  return from_doc_bytes(engine, doc_id,
                        [&](std::span<const std::uint8_t> source) -> Expected<std::vector<std::uint8_t>> {
                          core::VectorOutput out(source.size());
                          // An error on the field "kept" leads to a full compression with the same
                          // preset; any other error is handed to the caller.
                          auto written = core::write_kept_compress(source, kept, out);
                          if (written.ok()) return std::move(out.bytes);
                          // Bytes other than the ones measured are compressed afresh.
                          if (written.error().field != "kept") return unexpected(written.error().message);
                          const CompressPreset& p = kCompressPresets.at(preset);
                          return compress_job(engine, source, p.max_ppi, p.quality);
                        });
}

Expected<std::uint64_t> compress_measure(Engine& engine, std::uint64_t doc_id,
                                         const std::function<void(std::size_t, CompressSizes)>& measured) {
  std::array<core::CompressOptions, 3> options;
  for (std::size_t i = 0; i < options.size(); ++i) {
    options[i].max_ppi = kCompressPresets[i].max_ppi;
    // The core takes the quality as one byte, so the presets' values must stay within 0 to 255.
    options[i].quality = static_cast<std::uint8_t>(kCompressPresets[i].quality);
    options[i].sizes_only = true;
  }
  return from_doc_bytes(engine, doc_id, [&](std::span<const std::uint8_t> source) -> Expected<std::uint64_t> {
    auto sizes = core::measure_compress_presets(
        source, options,
        [&](std::size_t preset, const core::MeasuredCompress& one) {
          if (measured) measured(preset, CompressSizes{source.size(), one.size, one.kept});
        },
        true);
    if (!sizes.ok()) return unexpected(sizes.error().message);
    // The answer is the size of the input, which for an edited document is that of the newly
    // written bytes and not of the file on disk.
    return source.size();
  });
}

Receiver<CompressAnswer> compress_submit(PdfWorker& worker, std::uint64_t doc_id) {
  auto [tx, rx] = make_channel<CompressAnswer>();
  worker_submit(*worker.shared, Job([tx = std::move(tx), doc_id, slot = worker.repaint](Engine& engine) mutable {
    try {
      // The preset's number is dropped here: the receiver counts answers instead, so they must be
      // sent in preset order. Each is sent before the repaint is asked for, so that the woken
      // window finds it.
      Expected<std::uint64_t> done = compress_measure(engine, doc_id, [&](std::size_t, CompressSizes sizes) {
        tx.send(sizes);
        worker_ask_repaint(*slot);
      });
      if (!done) tx.send(unexpected(std::move(done.error())));
    } catch (...) {
      // Answered below by the closed channel, which the poll takes as failure.
    }
    // After a full measurement this close goes unnoticed, since the poll drops the channel at the
    // third answer. Closing with fewer answers sent is what tells the poll of a failure.
    tx.close();
    worker_ask_repaint(*slot);
  }));
  // A structured binding is not moved implicitly on return, so the move is spelled out.
  return std::move(rx);
}

bool compress_estimate_pending(const Doc& doc) {
  return doc.exports.compress_estimate && doc.exports.compress_estimate->pending_reply;
}

void compress_estimate_poll(PdfWorker& worker, Doc& doc) {
  if (!compress_estimate_pending(doc)) return;
  CompressEstimate& estimate = *doc.exports.compress_estimate;
  // One job answers the presets in order, each as soon as it is measured.
  while (estimate.pending_reply) {
    std::optional<CompressAnswer> answer;
    const Poll got = estimate.pending_reply->try_recv(answer);
    // Nothing has arrived yet: the estimate keeps what it has, and the next poll goes on from the
    // same preset.
    if (got == Poll::Empty) return;
    // The job's own error is replaced by one fixed text. Sizes that came before it stay, so those
    // presets can still be saved.
    if (got == Poll::Closed || !*answer) {
      estimate.pending_reply.reset();
      estimate.error_text = kCompressFailed;
      ++estimate.next_preset;
      return;
    }
    estimate.source_size = (*answer)->source;
    if (estimate.next_preset < 3) {
      estimate.sizes[estimate.next_preset] = (*answer)->compressed;
      estimate.kept[estimate.next_preset] = std::move((*answer)->kept);
    }
    ++estimate.next_preset;
    // Answers for presets 0, 1 and 2 raise the index to 3. Dropping the channel then ends the loop
    // before the job's close could be read as a failure.
    if (estimate.next_preset > 2) estimate.pending_reply.reset();
  }
}

// Blocks the calling thread for about 60 seconds at most (6000 times 10 ms) and may return with
// the measurement still pending, so callers check the sizes themselves. An answer already there is
// taken without sleeping.
void compress_wait(PdfWorker& worker, Doc& doc) {
  for (int i = 0; i < 6000; ++i) {
    compress_estimate_poll(worker, doc);
    if (!compress_estimate_pending(doc)) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

void compress_save_copy(AppShared& app, Doc& doc, std::size_t preset, std::optional<std::filesystem::path> target,
                        TaskDone<std::string> done) {
  const std::optional<CompressEstimate>& estimate = doc.exports.compress_estimate;
  // The range test comes before the lookup, as `sizes` has only three places. A size from an
  // earlier version is enough to pass; the version matters only for reusing the images.
  if (!estimate || preset > 2 || !estimate->sizes[preset]) {
    if (done) done(app, doc, unexpected(std::string("The compressed copy isn’t ready yet.")));
    return;
  }
  if (!target) {
    // A document named "Report.pdf" is offered as "Report (compressed).pdf".
    auto dialog = save_copy_dialog(doc.file.path, export_default_name(doc.file.name) + " (compressed).pdf");
    if (!dialog)
      return copy_outcome(app, doc, unexpected("The compressed copy couldn’t be saved: " + dialog.error()), done);
    doc.exports.file_choice =
        ExportFileChoice{ExportFileChoice::Purpose::CompressedCopy, preset, {}, std::move(*dialog)};
    if (done) done(app, doc, std::string());
    return;
  }
  // The images measured are written again while the document is the version measured.
  std::shared_ptr<const core::KeptCompress> kept;
  // After an edit this stays null, and the task compresses the current document instead of writing
  // images of the old one.
  if (estimate->source_version == doc.file.version) kept = estimate->kept[preset];
  // The task runs later on another thread, so it captures values; its share of `kept` holds the
  // images even if the estimate is replaced meanwhile.
  copy_task(
      app, doc, *target, "The compressed copy couldn’t be saved: ",
      [id = doc.file.id, preset, copy = copy_target(doc.file, *target), kept](Engine& engine) -> Expected<std::string> {
        Expected<std::vector<std::uint8_t>> result =
            kept ? compress_doc_kept(engine, id, preset, *kept) : compress_doc(engine, id, preset);
        if (!result) return unexpected("The compressed copy couldn’t be saved: " + result.error());
        Expected<std::uint64_t> written = engine_write_copy(engine, copy, std::move(*result));
        if (!written) return unexpected("The compressed copy couldn’t be saved: " + written.error());
        return fmt::format("Saved {}: {}.", file_name_text(copy.target), format_byte_size(*written));
      },
      std::move(done));
}

}  // namespace norvane
