// From opening a 1000-page file to its first page's preview: Norvane reads the file,
// opens it on the PDF thread (load and survey of every page) and draws page 1's
// 480-pixel preview through the PDF thread's render queue, as the page view asks for
// it; against PDFium alone on this thread reading the same file, loading its bytes and
// drawing page 1 at the same size. Prints the ratio of the median times at the end.
//
// Argument 0: the program's 1000-page chapters sample; 1: 1000 pages of 50 text lines.
// The documents are closed after the clock stops, on both sides.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

#include "doc_calls.h"
#include "doc_file.h"
#include "pdfium.h"
#include "sample.h"
#include "view_tiles.h"
#include "worker.h"

#include "bench_support.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kPages = 1000;

// A folder of its own for the two documents, removed at the end.
const fs::path& bench_folder() {
  static const fs::path folder = [] {
    fs::path f = fs::temp_directory_path() / ("norvane-bench-open-" + std::to_string(::getpid()));
    fs::create_directories(f);
    return f;
  }();
  return folder;
}

void write_file(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) {
    std::fprintf(stderr, "could not write %s\n", path.c_str());
    std::exit(1);
  }
}

// The document's file, written on first use.
const fs::path& doc_file(std::int64_t kind) {
  static const fs::path chapters = [] {
    auto bytes = norvane::sample_chapters_pdf(kPages);
    if (!bytes) {
      std::fprintf(stderr, "%s\n", bytes.error().c_str());
      std::exit(1);
    }
    fs::path p = bench_folder() / "chapters.pdf";
    write_file(p, *bytes);
    return p;
  }();
  static const fs::path lines = [] {
    fs::path p = bench_folder() / "lines.pdf";
    write_file(p, norvane_bench::text_pdf(kPages));
    return p;
  }();
  return kind == 0 ? chapters : lines;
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
  const norvane::RenderRequest req =
      norvane::preview_request(file->id, 0, file->version, file->info.pages[0], false);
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

std::vector<std::uint8_t> read_whole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Reads the file, loads it and draws page 1 480 pixels wide; the seconds that took.
// The document is closed afterwards, off the clock.
std::optional<double> pdfium_open_first_page(const fs::path& path, std::string& error) {
  const norvane::Pdfium& p = norvane_bench::pdfium();
  const auto t0 = Clock::now();
  const std::vector<std::uint8_t> bytes = read_whole(path);
  FPDF_DOCUMENT doc = p.FPDF_LoadMemDocument64(bytes.data(), bytes.size(), nullptr);
  if (!doc) {
    error = "PDFium did not load the document";
    return std::nullopt;
  }
  FS_SIZEF size{};
  if (!p.FPDF_GetPageSizeByIndexF(doc, 0, &size) || size.width <= 0) {
    p.FPDF_CloseDocument(doc);
    error = "PDFium gave no size for page 1";
    return std::nullopt;
  }
  const int width = static_cast<int>(norvane::kPreviewWidth);
  const int height = std::max(1, static_cast<int>(std::lround(size.height * static_cast<float>(width) / size.width)));
  norvane_bench::render_direct(p, doc, width, height);
  const auto t1 = Clock::now();
  p.FPDF_CloseDocument(doc);
  return std::chrono::duration<double>(t1 - t0).count();
}

// --- The benchmarks --------------------------------------------------------------------

template <auto Way>
void run(benchmark::State& state) {
  const fs::path& path = doc_file(state.range(0));
  std::string error;
  for (auto _ : state) {
    std::optional<double> seconds = Way(path, error);
    if (!seconds) {
      state.SkipWithError(error.c_str());
      break;
    }
    state.SetIterationTime(*seconds);
  }
}

void BM_Norvane(benchmark::State& state) { run<norvane_open_first_preview>(state); }
void BM_Pdfium(benchmark::State& state) { run<pdfium_open_first_page>(state); }

// Each document's two ways one after the other, so that a change in the machine's load
// during the run weighs on both about alike.
BENCHMARK(BM_Norvane)->Arg(0)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Pdfium)->Arg(0)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Norvane)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Pdfium)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// Keeps each benchmark's times, by name and argument, so the ratio of the medians can
// be printed after the table: the median of the repetitions where the library reports
// one (more than one repetition), else the median of the runs it reported.
class MedianReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.error_occurred || run.iterations <= 0) continue;
      Times& t = times[{run.run_name.function_name, run.run_name.args}];
      if (run.run_type == Run::RT_Iteration) {
        t.runs.push_back(run.GetAdjustedRealTime());
      } else if (run.aggregate_name == "median") {
        t.median = run.GetAdjustedRealTime();
        t.repetitions = static_cast<std::size_t>(run.iterations);
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }

  // The median time in milliseconds and how many repetitions it was taken over.
  std::optional<std::pair<double, std::size_t>> median(const std::string& name, const std::string& arg) const {
    auto it = times.find({name, arg});
    if (it == times.end()) return std::nullopt;
    const Times& t = it->second;
    if (t.median) return std::pair{*t.median, t.repetitions};
    if (t.runs.empty()) return std::nullopt;
    std::vector<double> v = t.runs;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return std::pair{n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2, n};
  }

 private:
  struct Times {
    std::vector<double> runs;
    std::optional<double> median;
    std::size_t repetitions = 0;
  };
  std::map<std::pair<std::string, std::string>, Times> times;
};

void print_ratio(const MedianReporter& r, const std::string& arg, const char* what) {
  auto ours = r.median("BM_Norvane", arg), raw = r.median("BM_Pdfium", arg);
  if (!ours || !raw) return;
  std::printf("open to first preview, %s: Norvane %.2f ms, PDFium %.2f ms (medians of %zu and %zu runs), "
              "Norvane / PDFium %.2fx\n",
              what, ours->first, raw->first, ours->second, raw->second, ours->first / raw->first);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  MedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  print_ratio(reporter, "0", "1000-page chapters sample");
  print_ratio(reporter, "1", "1000 pages of 50 text lines");
  pdf_thread().worker.reset();
  norvane::pdf_threads_wait_ended(std::chrono::seconds(10));
  std::error_code ignored;
  fs::remove_all(bench_folder(), ignored);
  return 0;
}
