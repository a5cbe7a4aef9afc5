// The cost of one blocking round trip to the PDF thread, against calling the same
// work directly on the calling thread.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "bench_support.h"
#include "pdf/engine.h"
#include "pdf/pdfium.h"
#include "pdf/worker.h"

namespace {

// Times one small lookup two ways, called directly on a local engine and sent to the PDF thread
// with a wait for the answer, so the gap between them is the hand-over.
std::unique_ptr<norvane::PdfWorker>& worker() {
  static norvane_bench::BenchWorker w = norvane_bench::spawn_bench_worker();
  return w.worker;
}

int page_count_of_closed(norvane::Engine& e) {
  // Nothing here opens a document, so the lookup of id 1 finds none and the result is 0.
  auto d = norvane::engine_doc(e, 1);
  return d ? 1 : 0;
}

void BM_DirectCall(benchmark::State& state) {
  const norvane::Pdfium* pdfium = *norvane::pdfium_load();
  norvane::Engine engine{*pdfium, {}, {}};
  for (auto _ : state) benchmark::DoNotOptimize(page_count_of_closed(engine));
}
BENCHMARK(BM_DirectCall);

void BM_BlockingRoundTrip(benchmark::State& state) {
  auto& w = *worker();
  for (auto _ : state) benchmark::DoNotOptimize(norvane::worker_call_sync(w, page_count_of_closed));
}
// Wall time includes the wait for the other thread, which the calling thread's CPU time would
// miss.
BENCHMARK(BM_BlockingRoundTrip)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  worker().reset();
  norvane::pdf_threads_wait_ended(std::chrono::seconds(10));
  return 0;
}
