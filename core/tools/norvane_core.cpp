// norvane-core: a test driver for the edit-operation core.
//   norvane-core apply IN.pdf REQUEST.json OUT.pdf
// Applies the request ({"password": ..., "ops": [...]}) to IN.pdf. On success it
// writes OUT.pdf, prints the core's reply as JSON and exits 0; on failure it
// prints {"field": ..., "message": ...}, writes nothing and exits 1. Images the
// core cannot decode are rasterized through PDFium, loaded on first need.
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ops.h"
#include "pdf/doc_file.h"
#include "pdf/edit_bridge.h"
#include "pdf/pdfium.h"
#include "platform/replace_file.h"

namespace {

using nlohmann::json;

int usage() {
  std::cerr << "usage: norvane-core apply IN.pdf REQUEST.json OUT.pdf\n";
  return 2;
}

int failure(const std::string& field, const std::string& message) {
  std::cout << json::object({{"field", field}, {"message", message}}).dump() << "\n";
  return 1;
}

// The host rasterizer, PDFium set up on the first image that needs it.
norvane::core::RasterizeCallback lazy_rasterizer() {
  return [](std::span<const std::uint8_t> pdf, std::uint32_t width,
            std::uint32_t height) -> std::optional<std::vector<std::uint8_t>> {
    auto pdfium = norvane::pdfium_load();
    if (!pdfium) return std::nullopt;
    return norvane::rasterize_callback(**pdfium, pdf, width, height);
  };
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5 || std::string(argv[1]) != "apply") return usage();
  const std::string in_path = argv[2], request_path = argv[3], out_path = argv[4];

  auto pdf = norvane::read_document_file(in_path);
  if (!pdf) return failure("input", "The file " + in_path + " couldn’t be read.");
  auto request_bytes = norvane::read_document_file(request_path);
  if (!request_bytes) return failure("request", "The file " + request_path + " couldn’t be read.");
  json request_json = json::parse(request_bytes->begin(), request_bytes->end(), nullptr, false);
  if (request_json.is_discarded()) return failure("request", "Bad engine request: the request is not JSON");
  auto request = norvane::core::deserialize_edit_request(request_json);
  if (auto* error = std::get_if<norvane::core::ReadError>(&request)) {
    return failure("request", "Bad engine request: " + error->description);
  }

  auto applied =
      norvane::core::apply_ops(*pdf, std::move(std::get<norvane::core::EditRequest>(request)), lazy_rasterizer());
  if (!applied) return failure(applied.error().field, applied.error().message);
  if (!norvane::platform::replace_file(out_path, applied.value().bytes)) {
    return failure("output", "The file " + out_path + " couldn’t be written.");
  }
  std::cout << applied.value().reply.dump() << "\n";
  return 0;
}
