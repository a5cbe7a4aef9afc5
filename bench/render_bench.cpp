// Drawing a page through the PDF thread (a render request and its result) against
// drawing the same page at the same size with PDFium directly on the calling thread;
// and opening a 1000-page document (load and survey through the PDF thread) against
// PDFium's own load and a loop over the page sizes. Prints the ratios.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "pdf/doc.h"
#include "pdf/doc_calls.h"
#include "pdf/engine.h"
#include "pdf/pdfium.h"
#include "pdf/render.h"
#include "pdf/worker.h"

#include "bench_support.h"

namespace {

using norvane::Engine;
using norvane::Pdfium;
using norvane::PdfWorker;
using norvane::RenderRequest;
using norvane_bench::long_doc;
using norvane_bench::pdfium;
using norvane_bench::print_ratio;
using norvane_bench::RatioReporter;
using norvane_bench::render_direct;
using norvane_bench::set_ratio_counters;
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
  return RenderRequest{.doc_id = thread_side().doc_id,
                       .page = 0,
                       .version = 1,
                       .zoom = zoom,
                       .x = RenderRequest::kPreviewX,
                       .y = 0,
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
    if (!render_direct(pdfium(), doc, static_cast<int>(req.width), static_cast<int>(req.height)))
      state.SkipWithError("PDFium did not draw the page");
  pdfium().FPDF_CloseDocument(doc);
}

// Both ways taken in turn within each iteration (see the paired runs in bench_support.h).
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
    if (!render_direct(pdfium(), doc, static_cast<int>(req.width), static_cast<int>(req.height)))
      state.SkipWithError("PDFium did not draw the page");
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
BENCHMARK(BM_RenderPaired)->Arg(784)->Arg(1500)->MinTime(3)->UseRealTime()->Unit(benchmark::kMicrosecond);

// --- Opening a long document -------------------------------------------------------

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

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  print_ratio(reporter, "BM_RenderPaired/784/", "preview 480x621, PDF thread / PDFium directly", 1.10);
  print_ratio(reporter, "BM_RenderPaired/1500/", "page 918x1188, PDF thread / PDFium directly", 1.10);
  print_ratio(reporter, "BM_OpenPaired/0/", "open and survey of the 1000-page sample / PDFium load and page sizes",
              1.5);
  print_ratio(reporter, "BM_OpenPaired/1/", "open and survey of 1000 pages of 50 lines / PDFium load and page sizes",
              1.5);
  thread_side().pdf.worker.reset();
  norvane::pdf_threads_wait_ended(std::chrono::seconds(10));
  return 0;
}
