// norvane-core: a test driver for the edit-operation core.
//   norvane-core apply IN.pdf REQUEST.json OUT.pdf
// Applies the request ({"password": ..., "ops": [...]}) to IN.pdf. On success it
// writes OUT.pdf, prints the core's reply as JSON and exits 0; on failure it
// prints {"field": ..., "message": ...}, writes nothing and exits 1. Images the
// core cannot decode are rasterized through PDFium, loaded on first need.
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "edit_bridge.h"
#include "ops.h"
#include "pdfium.h"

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

std::optional<std::vector<std::uint8_t>> read_all(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return bytes;
}

// Writes beside the target and renames, so a failed write leaves no output file.
bool write_all(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  const std::string temporary = path + ".part";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.flush();
    if (!out) {
      std::remove(temporary.c_str());
      return false;
    }
  }
  if (std::rename(temporary.c_str(), path.c_str()) != 0) {
    std::remove(temporary.c_str());
    return false;
  }
  return true;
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

  auto pdf = read_all(in_path);
  if (!pdf) return failure("input", "The file " + in_path + " couldn’t be read.");
  auto request_bytes = read_all(request_path);
  if (!request_bytes) return failure("request", "The file " + request_path + " couldn’t be read.");
  json request_json = json::parse(request_bytes->begin(), request_bytes->end(), nullptr, false);
  if (request_json.is_discarded()) return failure("request", "Bad engine request: the request is not JSON");
  auto request = norvane::core::deserialize_edit_request(request_json);
  if (auto* error = std::get_if<norvane::core::ReadError>(&request)) {
    return failure("request", "Bad engine request: " + error->description);
  }

  auto applied = norvane::core::apply_ops(*pdf, std::move(std::get<norvane::core::EditRequest>(request)),
                                          lazy_rasterizer());
  if (!applied) return failure(applied.error().field, applied.error().message);
  if (!write_all(out_path, applied.value().bytes)) {
    return failure("output", "The file " + out_path + " couldn’t be written.");
  }
  std::cout << applied.value().reply.dump() << "\n";
  return 0;
}
