#include "app_main.h"

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/message_box.h"
#include "worker.h"

namespace norvane {

namespace {

// Ends the program's PDF threads before static objects go away.
int finish(int code) {
  std::fflush(stdout);
  if (!pdf_threads_wait_ended(std::chrono::seconds(20))) {
    std::fflush(stderr);
    std::_Exit(code);
  }
  return code;
}

}  // namespace

void show_fatal_error(const char* message) { platform::show_error_box(message); }

int app_main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  for (const auto& a : args) {
    if (a == "--version") {
      std::printf("%s (%s)\n", NORVANE_VERSION, NORVANE_BUILD);
      return finish(0);
    }
  }

  auto worker = worker_spawn();
  if (!worker) {
    show_fatal_error(worker.error().c_str());
    return finish(1);
  }
  // The window comes with the application shell; until then a start sets PDFium up
  // and reports the version.
  std::printf("%s (%s)\n", NORVANE_VERSION, NORVANE_BUILD);
  worker_stop(std::move(*worker));
  return finish(0);
}

}  // namespace norvane
