// An empty edit batch on a 1000-page file against the PDF object library alone
// opening and writing the same file with object streams. Prints the ratio.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>

#include "core_bench_support.h"
#include "ops.h"

namespace {

using norvane_core_bench::Bytes;

// 1000 text pages sharing one font, written with a classic cross-reference table.
const Bytes& thousand_pages() {
  static const Bytes bytes = norvane_core_bench::text_pages(1000, "");
  return bytes;
}

void BM_CoreEmptyBatch(benchmark::State& state) {
  const Bytes& input = thousand_pages();
  for (auto _ : state) {
    auto out = norvane::core::apply_ops(input, norvane::core::EditRequest{}, {});
    if (!out.ok()) {
      state.SkipWithError(out.error().message.c_str());
      break;
    }
    benchmark::DoNotOptimize(out.value().bytes.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * input.size()));
}

void BM_QpdfOpenAndWrite(benchmark::State& state) {
  const Bytes& input = thousand_pages();
  for (auto _ : state) benchmark::DoNotOptimize(norvane_core_bench::qpdf_read_write(input));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * input.size()));
}

BENCHMARK(BM_CoreEmptyBatch)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QpdfOpenAndWrite)->Unit(benchmark::kMillisecond);

// Keeps the real time of each benchmark (the median when repetitions are asked
// for) so the ratio can be printed at the end.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      const std::string& name = run.run_name.function_name;
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
        times[name] = run.GetAdjustedRealTime();
        medians.insert(name);
      } else if (run.run_type == Run::RT_Iteration && !medians.count(name)) {
        times[name] = run.GetAdjustedRealTime();
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> times;
  std::set<std::string> medians;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  std::printf("input: 1000 pages, %zu bytes\n", thousand_pages().size());
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const auto core = reporter.times.find("BM_CoreEmptyBatch");
  const auto raw = reporter.times.find("BM_QpdfOpenAndWrite");
  if (core != reporter.times.end() && raw != reporter.times.end() && raw->second > 0) {
    const double ratio = core->second / raw->second;
    std::printf("empty batch / library alone: %.3fx (target at most 1.2x)\n", ratio);
  }
  benchmark::Shutdown();
  return 0;
}
