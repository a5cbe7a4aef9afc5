#include "test_support.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <mutex>
#include <vector>

namespace norvane::test {

namespace fs = std::filesystem;

namespace {
std::vector<fs::path>& folders() {
  static std::vector<fs::path> v;
  return v;
}
struct Cleanup {
  ~Cleanup() {
    std::error_code ec;
    for (auto& f : folders()) fs::remove_all(f, ec);
  }
} cleanup;
}  // namespace

fs::path temp_folder(const std::string& prefix) {
  std::string tmpl = (fs::temp_directory_path() / (prefix + "-XXXXXX")).string();
  char* made = ::mkdtemp(tmpl.data());
  if (!made) throw std::runtime_error("mkdtemp failed");
  folders().emplace_back(made);
  return fs::path(made);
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

EnvGuard::EnvGuard(const char* name, const char* value) : name_(name) {
  if (const char* old = std::getenv(name)) {
    had_ = true;
    old_ = old;
  }
  if (value) ::setenv(name, value, 1);
  else ::unsetenv(name);
}

EnvGuard::~EnvGuard() {
  if (had_) ::setenv(name_.c_str(), old_.c_str(), 1);
  else ::unsetenv(name_.c_str());
}

}  // namespace norvane::test
