// Sets PDFium up once and prints "ok" or the set-up's error text (exit 0 or 1).
#include <chrono>
#include <cstdio>

#include "pdf/pdfium.h"
#include "pdf/worker.h"

int main() {
  auto w = norvane::worker_spawn();
  if (!w) {
    std::printf("%s\n", w.error().c_str());
    return 1;
  }
  int pages = norvane::worker_call_sync(**w, [](norvane::Engine&) { return 1; });
  std::printf("ok %d\n", pages);
  norvane::worker_stop(std::move(*w));
  norvane::pdf_threads_wait_ended(std::chrono::seconds(10));
  return 0;
}
