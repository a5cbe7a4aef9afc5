/*
 * Adds a searchable text layer to a document while the calling thread waits. A job on the PDF
 * worker picks the pages, then each page is drawn through the worker, read by the recognition
 * thread and turned into text entries before the next one starts. The entries gather in one list
 * and reach the document as a single edit after the loop, so an early return leaves it unedited.
 * Jobs carry the document's id and look it up again each time.
 */
#include "export/ocr_sync.h"

#include <nlohmann/json.hpp>

#include "export/export_process.h"
#include "export/ocr_pages.h"
#include "export/ocr_text_layer.h"
#include "export/ocr_thread.h"
#include "pdf/edit_bridge.h"

namespace norvane {

namespace {

// The error text stays empty because the caller only tests for failure and moves on to the next
// page.
Expected<OcrPageImage> drawn_or_passed_over(std::optional<OcrPageImage> image) {
  if (!image) return unexpected(std::string());
  return std::move(*image);
}

}  // namespace

Expected<std::uint64_t> ocr_recognize_document(PdfWorker& worker, DocFile& file,
                                               const std::vector<std::uint64_t>& pages) {
  const std::uint64_t id = file.id;
  Expected<std::vector<std::uint64_t>> needing =
      worker_call_sync(worker, [id, pages](Engine& engine) -> Expected<std::vector<std::uint64_t>> {
        Expected<OpenDoc*> open = engine_doc(engine, id);
        if (!open) return unexpected(std::move(open.error()));
        return ocr_pages_needing_text(**open, pages);
      });
  if (!needing) return unexpected(std::move(needing.error()));

  std::vector<nlohmann::json> texts;
  std::uint64_t with_text = 0;
  for (std::uint64_t p : *needing) {
    // A heavy page's image is drawn in a work process; the thread goes on meanwhile.
    // A page that can't be drawn is passed over.
    Expected<OcrPageImage> image =
        worker_call_handed<OcrPageImage>(worker, [id, p](Engine& engine, HandedAnswer<OcrPageImage> answer) {
          Expected<OpenDoc*> open = engine_doc(engine, id);
          if (!open) return answer(unexpected(std::move(open.error())));
          if (!export_in_process(**open, p)) return answer(drawn_or_passed_over(ocr_render_page(**open, p)));
          ocr_picture_in_process(**open, p, [answer = std::move(answer)](std::optional<OcrPageImage> drawn) mutable {
            answer(drawn_or_passed_over(std::move(drawn)));
          });
        });
    if (!image) continue;
    // Read before the image is moved into the request; they map the recognised pixels back to the
    // page.
    const float scale = image->scale, left = image->page_box[0], top = image->page_box[3];
    std::optional<OcrReply> reply = ocr_recognize_request(std::move(*image)).recv();
    // An empty result means the reply channel closed unanswered; the entries gathered so far are
    // dropped.
    if (!reply) return unexpected(std::string(kOcrStopped));
    if (!*reply) return unexpected(std::move(reply->error()));
    auto entries = ocr_text_layer_op(**reply, scale, left, top, p);
    if (!entries.empty()) ++with_text;
    for (auto& e : entries) texts.push_back(std::move(e));
  }
  // Without entries no edit is made, so no empty undo step appears.
  if (texts.empty()) return with_text;
  nlohmann::json ops = nlohmann::json::array({{{"op", "add_texts"}, {"texts", std::move(texts)}}});
  auto applied = worker_apply_ops(worker, file, "Recognize Text", std::move(ops));
  if (!applied) return unexpected(std::move(applied.error()));
  return with_text;
}

}  // namespace norvane
