// From opening a long file to its first page's preview: Norvane reads the file,
// opens it on the PDF thread (load, page sizes and the first screen's survey) and draws page 1's
// 480-pixel preview through the PDF thread's render queue, as the page view asks for
// it; against PDFium alone on this thread reading the same file, loading its bytes and
// drawing page 1 at the same size. Both in turn within each iteration; prints the ratio
// of the minimum times (and of the medians) for each document at the end.
//
// Argument 0: the program's 1000-page chapters sample; 1: 1000 pages of 50 text lines
// (bench_support.h's long_doc); 2: 10,000 such pages. The documents are closed after the clock stops, on both
// sides.
#include <benchmark/benchmark.h>

#include <unistd.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "pdf/doc_calls.h"
#include "pdf/doc_file.h"
#include "pdf/pdfium.h"
#include "pdf/worker.h"
#include "view/view_tiles.h"

#include "bench_support.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// A folder of its own for the two documents, removed at the end.
const fs::path& bench_folder() {
  static const fs::path folder = [] {
    fs::path f = fs::temp_directory_path() / ("norvane-bench-open-" + std::to_string(::getpid()));
    fs::create_directories(f);
    return f;
  }();
  return folder;
}

// long_doc(kind) written to a file in that folder.
fs::path write_doc(std::int64_t kind, const char* name) {
  return norvane_bench::write_bench_file(bench_folder() / name, norvane_bench::long_doc(kind));
}

// The document's file, written on first use.
const fs::path& doc_file(std::int64_t kind) {
  static const fs::path chapters = write_doc(0, "chapters.pdf");
  static const fs::path lines = write_doc(1, "lines.pdf");
  if (kind == 0) return chapters;
  if (kind == 1) return lines;
  static const fs::path longest = write_doc(2, "lines-10000.pdf");
  return longest;
}

norvane_bench::BenchWorker& pdf_thread() {
  static norvane_bench::BenchWorker w = norvane_bench::spawn_bench_worker();
  return w;
}

// --- Norvane ---------------------------------------------------------------------------

// Reads and opens the file and waits for page 1's preview; the seconds that took, or
// none with the reason in `error`. The document is closed afterwards, off the clock.
std::optional<double> norvane_open_first_preview(const fs::path& path, std::string& error) {
  norvane_bench::BenchWorker& w = pdf_thread();
  const auto t0 = Clock::now();
  auto bytes = norvane::read_document_file(path);
  if (!bytes) {
    error = bytes.error();
    return std::nullopt;
  }
  auto file = norvane::worker_open(*w.worker, std::move(*bytes), path, path.filename().string(), std::nullopt);
  if (!file) {
    error = "the document did not open: " + norvane::debug_text(file.error());
    return std::nullopt;
  }
  const norvane::RenderRequest req = norvane::preview_request(file->id, 0, file->version, file->info.pages[0], false);
  std::vector<norvane::RenderResult> results = norvane_bench::render_and_wait(w, file->id, {req});
  const auto t1 = Clock::now();
  const bool drawn = results.size() == 1 && results[0].request == req &&
                     results[0].pixels.size() == std::size_t{req.width} * req.height * 4;
  benchmark::DoNotOptimize(results.data());
  norvane::worker_close(*w.worker, file->id);
  if (!drawn) {
    error = "page 1's preview did not come back";
    return std::nullopt;
  }
  return std::chrono::duration<double>(t1 - t0).count();
}

// --- PDFium alone ----------------------------------------------------------------------

// Reads the file, loads it and draws page 1 480 pixels wide; the seconds that took.
// The document is closed afterwards, off the clock.
std::optional<double> pdfium_open_first_page(const fs::path& path, std::string& error) {
  const norvane::Pdfium& p = norvane_bench::pdfium();
  const auto t0 = Clock::now();
  const std::vector<std::uint8_t> bytes = norvane_bench::read_whole(path);
  FPDF_DOCUMENT doc = p.FPDF_LoadMemDocument64(bytes.data(), bytes.size(), nullptr);
  if (!doc) {
    error = "PDFium did not load the document";
    return std::nullopt;
  }
  const int width = static_cast<int>(norvane::kPreviewWidth);
  const int height = norvane_bench::first_page_height(p, doc, width);
  const bool drawn = height > 0 && norvane_bench::render_direct(p, doc, width, height);
  const auto t1 = Clock::now();
  p.FPDF_CloseDocument(doc);
  if (!drawn) {
    error = height > 0 ? "PDFium did not draw page 1" : "PDFium gave no size for page 1";
    return std::nullopt;
  }
  return std::chrono::duration<double>(t1 - t0).count();
}

// --- The benchmarks --------------------------------------------------------------------

// Both ways in turn within each iteration (see the paired runs in bench_support.h); an
// iteration's time is the sum of the two measured parts.
void BM_OpenFirstPreviewPaired(benchmark::State& state) {
  const fs::path& path = doc_file(state.range(0));
  std::vector<double> ours, raw;
  std::string error;
  for (auto _ : state) {
    const std::optional<double> a = norvane_open_first_preview(path, error);
    const std::optional<double> b = a ? pdfium_open_first_page(path, error) : std::nullopt;
    if (!a || !b) {
      state.SkipWithError(error.c_str());
      break;
    }
    state.SetIterationTime(*a + *b);
    ours.push_back(*a * 1e3);
    raw.push_back(*b * 1e3);
  }
  norvane_bench::set_ratio_counters(state, ours, raw, "_ms");
}

BENCHMARK(BM_OpenFirstPreviewPaired)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->MinTime(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  norvane_bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  norvane_bench::print_ratio(reporter, "BM_OpenFirstPreviewPaired/0/",
                             "open to first preview of the 1000-page chapters sample, Norvane / PDFium alone");
  norvane_bench::print_ratio(reporter, "BM_OpenFirstPreviewPaired/1/",
                             "open to first preview of 1000 pages of 50 text lines, Norvane / PDFium alone", 1.5);
  norvane_bench::print_ratio(reporter, "BM_OpenFirstPreviewPaired/2/",
                             "open to first preview of 10,000 pages of 50 text lines, Norvane / PDFium alone", 1.5);
  pdf_thread().worker.reset();
  norvane::pdf_threads_wait_ended(std::chrono::seconds(10));
  std::error_code ignored;
  fs::remove_all(bench_folder(), ignored);
  return 0;
}
