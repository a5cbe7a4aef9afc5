// norvane-core: a test driver for the edit-operation core.
//   norvane-core apply IN.pdf REQUEST.json OUT.pdf
// Applies the request ({"password": ..., "ops": [...]}) to IN.pdf. On success it
// writes OUT.pdf, prints the core's reply as JSON and exits 0; on failure it
// prints {"field": ..., "message": ...}, writes nothing and exits 1. Images the
// core cannot decode are rasterized through PDFium, loaded on first need. IN.pdf is
// read as the core needs it, and OUT.pdf written as the core writes it, neither held
// in memory whole.
#include <sys/stat.h>

#include <cstdio>
#include <iostream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ops.h"
#include "pdf/pdfium.h"
#include "pdf/rasterize.h"
#include "platform/fd_io.h"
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

// The core's output going into the replacement of OUT.pdf; a failure ends the batch.
class FileOutput : public norvane::core::OutputBytes {
 public:
  explicit FileOutput(norvane::platform::FileReplacement& file) : file_(file) {}
  void append(std::span<const std::uint8_t> bytes) override {
    if (auto done = file_.append(bytes); !done) fail(done.error());
  }
  std::span<const std::uint8_t> written() override {
    auto all = file_.written();
    if (!all) fail(all.error());
    return *all;
  }
  bool failed = false;

 private:
  [[noreturn]] void fail(const std::string& why) {
    failed = true;
    throw std::runtime_error(why);
  }
  norvane::platform::FileReplacement& file_;
};

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

// The input, open for reading when it is a regular file.
std::unique_ptr<std::FILE, FileCloser> open_input(const std::string& path) {
  std::unique_ptr<std::FILE, FileCloser> f(std::fopen(path.c_str(), "rbe"));
  struct stat st {};
  if (f && (::fstat(::fileno(f.get()), &st) != 0 || !S_ISREG(st.st_mode))) f.reset();
  return f;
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

  auto pdf = open_input(in_path);
  if (!pdf) return failure("input", "The file " + in_path + " couldn’t be read.");
  auto request_bytes = norvane::platform::read_regular_file(request_path);
  if (!request_bytes || request_bytes->empty())
    return failure("request", "The file " + request_path + " couldn’t be read.");
  json request_json = json::parse(request_bytes->begin(), request_bytes->end(), nullptr, false);
  if (request_json.is_discarded()) return failure("request", "Bad engine request: the request is not JSON");
  auto request = norvane::core::deserialize_edit_request(request_json);
  if (auto* error = std::get_if<norvane::core::ReadError>(&request)) {
    return failure("request", "Bad engine request: " + error->description);
  }

  auto out = norvane::platform::FileReplacement::begin(out_path);
  if (!out) return failure("output", "The file " + out_path + " couldn’t be written.");
  FileOutput output(**out);
  auto reply = norvane::core::apply_ops_to(pdf.get(), std::move(std::get<norvane::core::EditRequest>(request)),
                                           lazy_rasterizer(), output);
  if (!reply && output.failed) return failure("output", "The file " + out_path + " couldn’t be written.");
  if (!reply) return failure(reply.error().field, reply.error().message);
  if (!(*out)->commit()) return failure("output", "The file " + out_path + " couldn’t be written.");
  std::cout << reply.value().dump() << "\n";
  return 0;
}
