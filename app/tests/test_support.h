// Shared helpers of the application's tests.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "pdf/doc_file.h"
#include "pdf/worker.h"

namespace norvane::test {

// A page of w × h points, its box starting at the origin.
inline PageInfo page_of_size(float w, float h, std::uint16_t rotation = 0) {
  PageInfo p;
  p.x1 = w;
  p.y1 = h;
  p.rotation = rotation;
  return p;
}

// Sets or unsets one environment variable and puts the old state back when it goes.
class EnvGuard {
 public:
  EnvGuard(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    apply(value);
  }
  ~EnvGuard() { apply(old_); }
  EnvGuard(const EnvGuard&) = delete;
  EnvGuard& operator=(const EnvGuard&) = delete;

  void set(std::optional<std::string> value) { apply(value); }

 private:
  void apply(const std::optional<std::string>& value) {
    if (value)
      ::setenv(name_.c_str(), value->c_str(), 1);
    else
      ::unsetenv(name_.c_str());
  }

  std::string name_;
  std::optional<std::string> old_;
};

// A fresh folder under the system's temporary folder, removed at process exit.
std::filesystem::path temp_folder(const std::string& prefix);

// The names in a folder, sorted.
std::vector<std::string> folder_entries(const std::filesystem::path& dir);

// The whole file (empty when it can't be read), and a file written whole.
std::vector<std::uint8_t> read_file(const std::filesystem::path& path);
inline std::string read_text(const std::filesystem::path& path) {
  const auto bytes = read_file(path);
  return std::string(bytes.begin(), bytes.end());
}
void write_file(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);

// A PNG of w × h pixels, RGB or RGBA, rows from the top.
std::vector<std::uint8_t> png_bytes(std::uint32_t w, std::uint32_t h, const std::vector<std::uint8_t>& pixels,
                                    bool alpha);

// A PNG of w × h pixels, all of one grey level.
inline std::vector<std::uint8_t> grey_png(std::uint32_t w, std::uint32_t h, std::uint8_t level) {
  return png_bytes(w, h, std::vector<std::uint8_t>(std::size_t{w} * h * 3, level), false);
}

// The exit status of a program run with an argument vector (no shell); -1 when it
// could not be started or did not exit.
int run_program(std::vector<std::string> args);

// Points the cache folder at a private temporary folder (once per process) and
// starts a PDF thread.
std::unique_ptr<PdfWorker> spawn_worker();

// Holds the PDF thread inside a job until released.
struct Gate {
  std::promise<void> entered, release;
  void hold(WorkerShared& shared);
  void open() { release.set_value(); }
};

// How many documents the PDF thread holds open.
std::size_t open_documents(PdfWorker& worker);

// Opens the bytes as "/docs/a.pdf"; a failure to open throws.
DocFile open_doc(PdfWorker& worker, std::vector<std::uint8_t> bytes,
                 std::optional<std::string> password = std::nullopt);

// The bytes without the trailer's file identifier, which PDFium makes anew at every
// save, so that two saves of the same content compare equal.
std::vector<std::uint8_t> with_id_removed(const std::vector<std::uint8_t>& bytes);

// The document's current bytes as the PDF thread saves them, identifier removed.
std::vector<std::uint8_t> current_bytes(PdfWorker& worker, const DocFile& file);

// The labels of an undo or redo stack, oldest first.
std::vector<std::string> labels(const std::vector<UndoEntry>& stack);

}  // namespace norvane::test
