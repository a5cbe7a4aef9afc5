// One small edit of a long document, through the program's real path until the page is
// drawn again: one `add_texts` on page 1 of 1000 pages of 50 text lines, applied by the
// edit-operation core on the PDF thread (save, apply, load, the changed page surveyed
// again) and page 1's preview rendered at the new version; against the PDF object
// library alone reading and writing the same file with object streams. Both in turn
// within each iteration; prints the ratio of the minimum times (and of the medians).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "bench_support.h"
#include "core_bench_support.h"
#include "pdf/doc_calls.h"
#include "pdf/edit_bridge.h"
#include "pdf/worker.h"
#include "view/view_tiles.h"

namespace {

using Clock = std::chrono::steady_clock;

norvane_bench::BenchWorker& pdf_thread() {
  static norvane_bench::BenchWorker w = norvane_bench::spawn_bench_worker();
  return w;
}

// The edit and the redraw of page 1; the seconds that took, or a negative number.
double norvane_edit(norvane::DocFile& file) {
  norvane_bench::BenchWorker& w = pdf_thread();
  nlohmann::json text = {{"page", 0}, {"x", 72}, {"y", 72}, {"size", 12}, {"text", "Checked"}};
  nlohmann::json ops = nlohmann::json::array({{{"op", "add_texts"}, {"texts", nlohmann::json::array({text})}}});
  const auto t0 = Clock::now();
  auto reply = norvane::worker_apply_ops(*w.worker, file, "Add Text", std::move(ops));
  if (!reply) return -1;
  const norvane::RenderRequest req = norvane::preview_request(file.id, 0, file.version, file.info.pages[0], false);
  std::vector<norvane::RenderResult> results = norvane_bench::render_and_wait(w, file.id, {req});
  const auto t1 = Clock::now();
  if (results.size() != 1 || results[0].pixels.empty()) return -1;
  return std::chrono::duration<double>(t1 - t0).count();
}

double qpdf_read_write(const std::vector<std::uint8_t>& bytes) {
  const auto t0 = Clock::now();
  benchmark::DoNotOptimize(norvane_core_bench::qpdf_read_write(bytes));
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

void BM_EditFirstPagePaired(benchmark::State& state) {
  const std::vector<std::uint8_t>& bytes = norvane_bench::long_doc(1);
  auto opened = norvane::worker_open(*pdf_thread().worker, bytes, std::nullopt, "lines.pdf", std::nullopt);
  if (!opened) {
    state.SkipWithError("the document did not open");
    return;
  }
  std::vector<double> ours, raw;
  for (auto _ : state) {
    const double a = norvane_edit(*opened);
    if (a < 0) {
      state.SkipWithError("the edit or the redraw failed");
      break;
    }
    const double b = qpdf_read_write(bytes);
    state.SetIterationTime(a + b);
    ours.push_back(a * 1e3);
    raw.push_back(b * 1e3);
  }
  norvane::worker_close(*pdf_thread().worker, opened->id);
  norvane_bench::set_ratio_counters(state, ours, raw, "_ms");
}

BENCHMARK(BM_EditFirstPagePaired)->MinTime(3)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  norvane_bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  norvane_bench::print_ratio(reporter, "BM_EditFirstPagePaired",
                             "one add_texts on page 1 of 1000 text pages until redrawn, Norvane / qpdf read and write",
                             2.0);
  pdf_thread().worker.reset();
  norvane::pdf_threads_wait_ended(std::chrono::seconds(10));
  return 0;
}
