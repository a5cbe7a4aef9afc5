// Drawing a page through the PDF thread (a render request and its result) against
// drawing the same page at the same size with PDFium directly on the calling thread;
// and opening a 1000-page document (load and survey through the PDF thread) against
// PDFium's own load and a loop over the page sizes. Prints the ratios.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "doc.h"
#include "doc_calls.h"
#include "engine.h"
#include "pdfium.h"
#include "render.h"
#include "sample.h"
#include "worker.h"

#include "bench_support.h"

namespace {

using norvane::Engine;
using norvane::Pdfium;
using norvane::PdfWorker;
using norvane::RenderRequest;
using norvane_bench::pdfium;
using norvane_bench::render_direct;
using norvane_bench::text_pdf;

// --- A page with the usual things on it -----------------------------------------------

const std::vector<std::uint8_t>& page_bytes() {
  static const std::vector<std::uint8_t> bytes = text_pdf(1);
  return bytes;
}

// --- Through the PDF thread -----------------------------------------------------------

struct ThreadSide {
  norvane_bench::BenchWorker pdf;
  std::uint64_t doc_id = UINT64_MAX;  // never handed out by the open job, which counts from 1
};

ThreadSide& thread_side() {
  static ThreadSide side = [] {
    ThreadSide s{norvane_bench::spawn_bench_worker()};
    const std::uint64_t id = s.doc_id;
    const std::string error = norvane::worker_call_sync(*s.pdf.worker, [id](Engine& e) {
      auto doc = norvane::engine_load_bytes(e.pdfium, page_bytes(), std::nullopt);
      if (!doc) return doc.error();
      e.docs[id] = std::move(*doc);
      return std::string();
    });
    if (!error.empty()) {
      std::fprintf(stderr, "%s\n", error.c_str());
      std::exit(1);
    }
    return s;
  }();
  return side;
}

RenderRequest request_for(std::uint32_t zoom) {
  norvane::PictureSize size = norvane::picture_size(612, 792, zoom);
  return RenderRequest{.doc_id = thread_side().doc_id, .page = 0, .version = 1, .zoom = zoom,
                       .x = RenderRequest::kPreviewX, .y = 0,
                       .width = static_cast<std::uint32_t>(size.width),
                       .height = static_cast<std::uint32_t>(size.height)};
}

// One render through the PDF thread as the window sees it: hand the request over,
// sleep until the thread asks for a repaint, take the result.
bool render_through_thread(ThreadSide& side, const RenderRequest& req) {
  auto results = norvane_bench::render_and_wait(side.pdf, side.doc_id, {req});
  benchmark::DoNotOptimize(results.data());
  return results.size() == 1;
}

// The paired runs' figures: minimum and median times of both ways and their ratios.
void set_ratio_counters(benchmark::State& state, std::vector<double>& ours,
                        std::vector<double>& raw, const std::string& unit) {
  if (ours.empty()) return;
  auto median = [](std::vector<double>& v) {
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
    return v[v.size() / 2];
  };
  const double ours_min = *std::min_element(ours.begin(), ours.end());
  const double raw_min = *std::min_element(raw.begin(), raw.end());
  const double ours_median = median(ours), raw_median = median(raw);
  state.counters["ours_min" + unit] = ours_min;
  state.counters["raw_min" + unit] = raw_min;
  state.counters["ratio"] = ours_min / raw_min;
  state.counters["ratio_median"] = ours_median / raw_median;
}

FPDF_DOCUMENT direct_doc() {
  const std::vector<std::uint8_t>& bytes = page_bytes();
  return pdfium().FPDF_LoadMemDocument64(bytes.data(), bytes.size(), nullptr);
}

void BM_RenderThread(benchmark::State& state) {
  ThreadSide& side = thread_side();
  const RenderRequest req = request_for(static_cast<std::uint32_t>(state.range(0)));
  for (auto _ : state)
    if (!render_through_thread(side, req)) state.SkipWithError("the render gave no result");
}

void BM_RenderDirect(benchmark::State& state) {
  const RenderRequest req = request_for(static_cast<std::uint32_t>(state.range(0)));
  FPDF_DOCUMENT doc = direct_doc();
  for (auto _ : state)
    render_direct(pdfium(), doc, static_cast<int>(req.width), static_cast<int>(req.height));
  pdfium().FPDF_CloseDocument(doc);
}

// Both ways taken in turn within each iteration, so that a machine whose load changes
// during the run weighs on both alike. On a shared machine the fastest times are the
// ones other programs disturbed least: the ratio is that of the minimum times, and the
// ratio of the medians is shown beside it.
void BM_RenderPaired(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  ThreadSide& side = thread_side();
  const RenderRequest req = request_for(static_cast<std::uint32_t>(state.range(0)));
  FPDF_DOCUMENT doc = direct_doc();
  std::vector<double> thread, direct;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    if (!render_through_thread(side, req)) state.SkipWithError("the render gave no result");
    const auto t1 = Clock::now();
    render_direct(pdfium(), doc, static_cast<int>(req.width), static_cast<int>(req.height));
    const auto t2 = Clock::now();
    thread.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
    direct.push_back(std::chrono::duration<double, std::micro>(t2 - t1).count());
  }
  pdfium().FPDF_CloseDocument(doc);
  set_ratio_counters(state, thread, direct, "_us");
}

// Zoom 784: the 480-pixel preview of a Letter page; zoom 1500: a large whole page.
BENCHMARK(BM_RenderThread)->Arg(784)->Arg(1500)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RenderDirect)->Arg(784)->Arg(1500)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RenderPaired)
    ->Arg(784)
    ->Arg(1500)
    ->MinTime(3)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

// --- Opening a long document -------------------------------------------------------

// The program's own 1000-page sample (a heading and a paragraph on every page), and
// 1000 pages that each hold the 50 lines of the render page.
const std::vector<std::uint8_t>& long_doc(std::int64_t kind) {
  static const std::vector<std::uint8_t> chapters = [] {
    auto bytes = norvane::sample_chapters_pdf(1000);
    if (!bytes) {
      std::fprintf(stderr, "%s\n", bytes.error().c_str());
      std::exit(1);
    }
    return *bytes;
  }();
  static const std::vector<std::uint8_t> dense = text_pdf(1000);
  return kind == 0 ? chapters : dense;
}

// Open (load and survey) and close through the PDF thread, as the program opens a file.
double open_through_thread(const std::vector<std::uint8_t>& bytes) {
  PdfWorker& worker = *thread_side().pdf.worker;
  auto file = norvane::worker_open(worker, bytes, std::nullopt, "long.pdf", std::nullopt);
  if (!file) {
    std::fprintf(stderr, "the document did not open\n");
    std::exit(1);
  }
  const double pages = static_cast<double>(file->page_count());
  norvane::worker_close(worker, file->id);
  return pages;
}

// PDFium alone on this thread: load, read every page's size, close.
double open_direct(const std::vector<std::uint8_t>& bytes) {
  const Pdfium& p = pdfium();
  FPDF_DOCUMENT doc = p.FPDF_LoadMemDocument64(bytes.data(), bytes.size(), nullptr);
  const int count = p.FPDF_GetPageCount(doc);
  double area = 0;
  for (int i = 0; i < count; ++i) {
    FS_SIZEF size{};
    if (p.FPDF_GetPageSizeByIndexF(doc, i, &size)) area += size.width * size.height;
  }
  p.FPDF_CloseDocument(doc);
  return area;
}

void BM_OpenThread(benchmark::State& state) {
  const auto& bytes = long_doc(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(open_through_thread(bytes));
}

void BM_OpenDirect(benchmark::State& state) {
  const auto& bytes = long_doc(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(open_direct(bytes));
}

// Both in turn, ratio of the minimum times (as for the renders).
void BM_OpenPaired(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  const auto& bytes = long_doc(state.range(0));
  std::vector<double> thread, direct;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    benchmark::DoNotOptimize(open_through_thread(bytes));
    const auto t1 = Clock::now();
    benchmark::DoNotOptimize(open_direct(bytes));
    const auto t2 = Clock::now();
    thread.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
    direct.push_back(std::chrono::duration<double, std::milli>(t2 - t1).count());
  }
  set_ratio_counters(state, thread, direct, "_ms");
}

// Argument 0: the 1000-page chapters sample; 1: 1000 pages of 50 lines each.
BENCHMARK(BM_OpenThread)->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenDirect)->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenPaired)->Arg(0)->Arg(1)->MinTime(3)->UseRealTime()->Unit(benchmark::kMillisecond);

// Keeps the paired runs' ratios so they can be printed at the end.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs)
      if (run.run_type == Run::RT_Iteration && run.iterations > 0) {
        auto ratio = run.counters.find("ratio");
        auto median = run.counters.find("ratio_median");
        if (ratio != run.counters.end() && median != run.counters.end())
          ratios[run.benchmark_name()] = {ratio->second.value, median->second.value};
      }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, std::pair<double, double>> ratios;  // minimum, median
};

void print_ratio(const RatioReporter& r, const std::string& prefix, const char* what,
                 double target) {
  for (const auto& [name, ratio] : r.ratios)
    if (name.rfind(prefix, 0) == 0)
      std::printf("%s: %.3fx (medians %.3fx; target at most %.2fx)\n", what, ratio.first,
                  ratio.second, target);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  print_ratio(reporter, "BM_RenderPaired/784/",
              "preview 480x621, PDF thread / PDFium directly", 1.10);
  print_ratio(reporter, "BM_RenderPaired/1500/",
              "page 918x1188, PDF thread / PDFium directly", 1.10);
  print_ratio(reporter, "BM_OpenPaired/0/",
              "open and survey of the 1000-page sample / PDFium load and page sizes", 1.5);
  print_ratio(reporter, "BM_OpenPaired/1/",
              "open and survey of 1000 pages of 50 lines / PDFium load and page sizes", 1.5);
  thread_side().pdf.worker.reset();
  norvane::pdf_threads_wait_ended(std::chrono::seconds(10));
  return 0;
}
