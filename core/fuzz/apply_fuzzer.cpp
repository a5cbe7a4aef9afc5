// Fuzzes the whole apply path on PDF bytes: the input is taken as a PDF file and
// every batch below is applied to it (open, the operations, pruning, save and
// the read-back), each answering new bytes or one error.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "ops.h"

namespace {

using norvane::core::EditRequest;

// Batches that reach every kind of operation but "add_image", whose input is a
// file rather than the document, and "encrypt", whose password hashing is slow
// by design (a second per run under the sanitizers) and does not read the input.
const char* const kBatches[] = {
    R"([{"op": "redact", "page": 0, "rects": [[0, 0, 300, 400]]},
        {"op": "remove_text", "page": 0, "rects": [[200, 300, 600, 800]]},
        {"op": "add_text", "page": 0, "x": 72, "y": 72, "size": 12, "text": "Fuzz\nline"},
        {"op": "add_rects", "page": 0, "rects": [[10, 10, 50, 50]], "color": [0, 0, 1]},
        {"op": "complete_form"}])",
    R"([{"op": "move_image", "page": 0, "op_index": 0, "matrix": [10, 0, 0, 10, 5, 5]}])",
    R"([{"op": "delete_image", "page": 0, "op_index": 1}])",
    R"([{"op": "compress", "max_ppi": 40, "quality": 30}])",
};

const std::vector<EditRequest>& batches() {
  static const std::vector<EditRequest> all = [] {
    std::vector<EditRequest> out;
    for (const char* ops : kBatches) {
      auto read =
          norvane::core::deserialize_edit_request(nlohmann::json::object({{"ops", nlohmann::json::parse(ops)}}));
      out.push_back(std::get<EditRequest>(read));
    }
    return out;
  }();
  return all;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Images the core cannot decode itself are not rasterized here.
  const norvane::core::RasterizeCallback rasterize = [](std::span<const std::uint8_t>, std::uint32_t,
                                                        std::uint32_t) -> std::optional<std::vector<std::uint8_t>> {
    return std::nullopt;
  };
  for (const EditRequest& request : batches()) {
    (void)norvane::core::apply_ops(std::span<const std::uint8_t>(data, size), request, rasterize);
  }
  return 0;
}
