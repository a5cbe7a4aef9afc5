#include "test_support.h"

#include <gtest/gtest.h>
#include <png.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <mutex>
#include <stdexcept>

#include "pdf/doc_calls.h"
#include "pdf/engine.h"
#include "pdf/worker.h"
#include "platform/fd_io.h"

extern char** environ;

namespace norvane::test {

namespace fs = std::filesystem;

namespace {
// The list outlives the clean-up below: a plain function-local vector would be made on
// first use, after `cleanup`, and so destroyed before `cleanup` reads it at exit, which
// left every test folder behind.
std::vector<fs::path>& folders() {
  static auto* v = new std::vector<fs::path>;
  return *v;
}
struct Cleanup {
  ~Cleanup() {
    std::error_code ec;
    for (auto& f : folders()) fs::remove_all(f, ec);
  }
} cleanup;

// PDF threads are detached, and one that still runs a background step (a search, a
// survey) when the process exits would meet libraries already torn down. Every worker a
// test made has been asked to stop by its owner; the run ends only after their threads
// have. The bound only guards against a thread that never ends.
class PdfThreadsEnd : public ::testing::Environment {
 public:
  void TearDown() override { (void)pdf_threads_wait_ended(std::chrono::minutes(5)); }
};
[[maybe_unused]] const auto* const pdf_threads_end = ::testing::AddGlobalTestEnvironment(new PdfThreadsEnd);
}  // namespace

fs::path temp_folder(const std::string& prefix) {
  std::string tmpl = (fs::temp_directory_path() / (prefix + "-XXXXXX")).string();
  char* made = ::mkdtemp(tmpl.data());
  if (!made) throw std::runtime_error("mkdtemp failed");
  folders().emplace_back(made);
  return fs::path(made);
}

std::vector<std::string> folder_entries(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::uint8_t> read_file(const fs::path& path) {
  auto bytes = platform::read_regular_file(path);
  return bytes ? std::move(*bytes) : std::vector<std::uint8_t>{};
}

void write_file(const fs::path& path, std::span<const std::uint8_t> bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::uint8_t> png_bytes(std::uint32_t w, std::uint32_t h, const std::vector<std::uint8_t>& pixels,
                                    bool alpha) {
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  img.width = w;
  img.height = h;
  img.format = alpha ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
  png_alloc_size_t size = 0;
  png_image_write_to_memory(&img, nullptr, &size, 0, pixels.data(), 0, nullptr);
  std::vector<std::uint8_t> out(size);
  EXPECT_TRUE(png_image_write_to_memory(&img, out.data(), &size, 0, pixels.data(), 0, nullptr));
  out.resize(size);
  return out;
}

int run_program(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::unique_ptr<PdfWorker> spawn_worker() {
  static std::once_flag once;
  std::call_once(once, [] {
    static fs::path cache = temp_folder("norvane-test-cache");
    ::setenv("NORVANE_CACHE_DIR", cache.c_str(), 1);
  });
  auto w = worker_spawn();
  if (!w) throw std::runtime_error(w.error());
  return std::move(*w);
}

void Gate::hold(WorkerShared& shared) {
  auto released = release.get_future().share();
  worker_submit(shared, Job([this, released](Engine&) {
                  entered.set_value();
                  released.wait();
                }));
  entered.get_future().wait();
}

std::size_t open_documents(PdfWorker& worker) {
  return worker_call_sync(worker, [](Engine& e) { return e.docs.size(); });
}

DocFile open_doc(PdfWorker& worker, std::vector<std::uint8_t> bytes, std::optional<std::string> password) {
  auto file = worker_open(worker, std::move(bytes), fs::path("/docs/a.pdf"), "a.pdf", std::move(password));
  if (!file) throw std::runtime_error(debug_text(file.error()));
  return std::move(*file);
}

std::vector<std::uint8_t> with_id_removed(const std::vector<std::uint8_t>& bytes) {
  std::string text(bytes.begin(), bytes.end());
  std::size_t at = text.rfind("/ID[");
  if (at != std::string::npos) text.erase(at, text.find(']', at) + 1 - at);
  return std::vector<std::uint8_t>(text.begin(), text.end());
}

std::vector<std::uint8_t> current_bytes(PdfWorker& worker, const DocFile& file) {
  auto bytes = worker_save_bytes(worker, file.id);
  if (!bytes) throw std::runtime_error(bytes.error());
  return with_id_removed(*bytes);
}

std::vector<std::string> labels(const std::vector<UndoEntry>& stack) {
  std::vector<std::string> out;
  for (const UndoEntry& e : stack) out.push_back(e.label);
  return out;
}

}  // namespace norvane::test
