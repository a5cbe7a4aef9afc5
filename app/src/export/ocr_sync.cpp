#include "export/ocr_sync.h"

#include <nlohmann/json.hpp>

#include "export/ocr_pages.h"
#include "export/ocr_text_layer.h"
#include "export/ocr_thread.h"
#include "pdf/edit_bridge.h"

namespace norvane {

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
    std::optional<OcrPageImage> image =
        worker_call_sync(worker, [id, p](Engine& engine) -> std::optional<OcrPageImage> {
          Expected<OpenDoc*> open = engine_doc(engine, id);
          if (!open) return std::nullopt;
          return ocr_render_page(**open, p);
        });
    if (!image) continue;
    const float scale = image->scale, left = image->page_box[0], top = image->page_box[3];
    std::optional<OcrReply> reply = ocr_recognize_request(std::move(*image)).recv();
    if (!reply) return unexpected(std::string(kOcrStopped));
    if (!*reply) return unexpected(std::move(reply->error()));
    auto entries = ocr_text_layer_op(**reply, scale, left, top, p);
    if (!entries.empty()) ++with_text;
    for (auto& e : entries) texts.push_back(std::move(e));
  }
  if (texts.empty()) return with_text;
  nlohmann::json ops = nlohmann::json::array({{{"op", "add_texts"}, {"texts", std::move(texts)}}});
  auto applied = worker_apply_ops(worker, file, "Recognize Text", std::move(ops));
  if (!applied) return unexpected(std::move(applied.error()));
  return with_text;
}

}  // namespace norvane
