// Shared helpers of the application's tests.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

#include "worker.h"

namespace norvane::test {

// A fresh folder under the system's temporary folder, removed at process exit.
std::filesystem::path temp_folder(const std::string& prefix);

// Points the cache folder at a private temporary folder (once per process) and
// starts a PDF thread.
std::unique_ptr<PdfWorker> spawn_worker();

// Sets an environment variable for the life of the guard and restores it afterwards.
class EnvGuard {
 public:
  EnvGuard(const char* name, const char* value);  // value null: unset
  ~EnvGuard();
  EnvGuard(const EnvGuard&) = delete;
  EnvGuard& operator=(const EnvGuard&) = delete;

 private:
  std::string name_;
  bool had_ = false;
  std::string old_;
};

}  // namespace norvane::test
