// Redaction of a 200-page text document, one box on every page, in one batch
// (opening, rewriting every page, pruning and saving). Reports pages per second.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core_bench_support.h"
#include "ops.h"

namespace {

using norvane_core_bench::Bytes;
constexpr int kPages = 200;

// 200 pages of 40 lines each in Helvetica, sharing one font.
const Bytes& text_document() {
  static const Bytes bytes = norvane_core_bench::text_pages(kPages, ": the account number 4711 0815 stays private");
  return bytes;
}

// One "redact" per page: a box over the middle of ten lines, painted black.
norvane::core::EditRequest one_box_per_page() {
  norvane::core::EditRequest request;
  for (int i = 0; i < kPages; ++i) {
    norvane::core::op::Redact redact;
    redact.page = static_cast<std::size_t>(i);
    redact.rects = {norvane::core::EditRect{200, 500, 320, 640}};
    request.ops.emplace_back(redact);
  }
  return request;
}

void BM_CoreRedactEveryPage(benchmark::State& state) {
  const Bytes& input = text_document();
  const norvane::core::EditRequest request = one_box_per_page();
  for (auto _ : state) {
    auto out = norvane::core::apply_ops(input, request, {});
    if (!out.ok()) {
      state.SkipWithError(out.error().message.c_str());
      return;
    }
    benchmark::DoNotOptimize(out.value().bytes.data());
  }
  state.counters["pages_per_second"] =
      benchmark::Counter(static_cast<double>(kPages), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_CoreRedactEveryPage)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
