// Pages mode on a 2,000-page document: moving the last page to the front, and
// splitting the document every 10 pages, each against QPDF alone doing the same from
// the document's bytes. The program's way includes what a person's action costs: the
// undo step's copy of the document, the new survey after the move, and for the split
// the safe write of every part (read back and reopened before it replaces anything).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include "app/app_state.h"
#include "bench_support.h"
#include "modes/pages/extract_split.h"
#include "modes/pages/page_ops_now.h"
#include "pdf/doc_calls.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using norvane_bench::print_ratio;
using norvane_bench::RatioReporter;
using norvane_bench::set_ratio_counters;

// The labels printed in main spell out 2,000 pages and 200 files, so they must change together
// with this number.
constexpr std::uint64_t kPages = 2000;

// State shared by both benchmarks. `bytes` stays as generated and is QPDF's input in each
// iteration, while `doc` is the open document that the program's moves change. Members are
// destroyed in reverse order, so `doc` goes before `app`, which holds the worker.
struct Side {
  norvane_bench::BenchWorker pdf = norvane_bench::spawn_bench_worker();
  std::vector<std::uint8_t> bytes;
  norvane::AppShared app;
  std::unique_ptr<norvane::Doc> doc = std::make_unique<norvane::Doc>();
  fs::path folder = fs::temp_directory_path() / "norvane-pages-bench";
  // The application services around the bench's own PDF thread.
  norvane::AppShared& app_ref() {
    // The first call hands the worker over and leaves `pdf.worker` empty; without the test, a
    // second call would overwrite the live worker with that empty one.
    if (!app.worker) app.worker = std::move(pdf.worker);
    return app;
  }
};

Side& side() {
  static Side s = [] {
    Side s;
    auto bytes = norvane::sample_chapters_pdf(kPages);
    if (!bytes) {
      std::fprintf(stderr, "%s\n", bytes.error().c_str());
      std::exit(1);
    }
    s.bytes = *bytes;
    auto file =
        norvane::worker_open(*s.app_ref().worker, s.bytes, fs::path("/bench/Long.pdf"), "Long.pdf", std::nullopt);
    if (!file) std::exit(1);
    s.doc->file = std::move(*file);
    s.doc->mode = norvane::Mode::Pages;
    fs::create_directories(s.folder / "ours");
    fs::create_directories(s.folder / "qpdf");
    return s;
  }();
  return s;
}

double ms_since(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

void qpdf_move_last_to_front(const std::vector<std::uint8_t>& bytes) {
  QPDF pdf;
  pdf.processMemoryFile("in.pdf", reinterpret_cast<const char*>(bytes.data()), bytes.size());
  QPDFPageDocumentHelper pages(pdf);
  auto all = pages.getAllPages();
  // The handle is copied out first because removePage takes the page out of the list; it remains
  // usable for adding the page back.
  QPDFPageObjectHelper last = all.back();
  pages.removePage(last);
  // `true` inserts at the front. QPDF would add a copy if the page were still in the document,
  // hence the removal before this.
  pages.addPage(last, true);
  QPDFWriter w(pdf);
  w.setOutputMemory();
  w.write();
  benchmark::DoNotOptimize(w.getBufferSharedPointer());
}

void qpdf_split_every(const std::vector<std::uint8_t>& bytes, std::size_t n, const fs::path& folder) {
  QPDF pdf;
  pdf.processMemoryFile("in.pdf", reinterpret_cast<const char*>(bytes.data()), bytes.size());
  auto all = QPDFPageDocumentHelper(pdf).getAllPages();
  // Part k covers pages first to first + n - 1, counted from 0: with n = 10, part 1 holds 0 to 9
  // and part 200 holds 1990 to 1999. The std::min below shortens the last part when n doesn't
  // divide the page count.
  for (std::size_t first = 0, k = 1; first < all.size(); first += n, ++k) {
    QPDF out;
    out.emptyPDF();
    QPDFPageDocumentHelper out_pages(out);
    for (std::size_t i = first; i < std::min(first + n, all.size()); ++i) out_pages.addPage(all[i], false);
    QPDFWriter w(out, (folder / ("part " + std::to_string(k) + ".pdf")).c_str());
    // `pdf` must still be alive here, since the copied pages' stream data may be read from it only
    // at this point.
    w.write();
  }
}

void BM_MoveLastToFrontPaired(benchmark::State& state) {
  Side& s = side();
  std::vector<double> ours, raw;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    // The document keeps its new order between iterations: after two moves it starts 1998, 1999,
    // 0. The page count doesn't change, so kPages - 1 remains the last index.
    auto moved = norvane::pages_move_now(s.app_ref(), *s.doc, {kPages - 1}, 0);
    ours.push_back(ms_since(t0));
    if (!moved || !*moved) state.SkipWithError("the move failed");
    const auto t1 = Clock::now();
    qpdf_move_last_to_front(s.bytes);
    raw.push_back(ms_since(t1));
    // Keeps the clearing out of the benchmark's own time; `ours` and `raw` are already recorded.
    state.PauseTiming();
    s.doc->file.undo.clear();  // the bench keeps no history of 2,000-page copies
    state.ResumeTiming();
  }
  set_ratio_counters(state, ours, raw, "_ms");
}

void BM_SplitEvery10Paired(benchmark::State& state) {
  Side& s = side();
  // Planned once, outside both measured parts; its size is also the number of files each split
  // must report.
  const auto plan = norvane::plan_split(kPages, false, 10, {});
  std::vector<double> ours, raw;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    auto written = norvane::pages_split_now(s.app_ref(), *s.doc, plan, s.folder / "ours");
    ours.push_back(ms_since(t0));
    if (!written || written->written.size() != plan.size()) state.SkipWithError("the split failed");
    const auto t1 = Clock::now();
    qpdf_split_every(s.bytes, 10, s.folder / "qpdf");
    raw.push_back(ms_since(t1));
  }
  set_ratio_counters(state, ours, raw, "_ms");
}

// Real time is used because work done on the PDF thread doesn't count towards this thread's CPU
// time.
BENCHMARK(BM_MoveLastToFrontPaired)->MinTime(3)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SplitEvery10Paired)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  print_ratio(reporter, "BM_MoveLastToFrontPaired", "move the last of 2,000 pages to the front / QPDF alone");
  print_ratio(reporter, "BM_SplitEvery10Paired", "split 2,000 pages every 10 (200 files) / QPDF alone");
  std::error_code ec;
  fs::remove_all(side().folder, ec);
  // The document is released while its worker still exists, then the worker is dropped and its
  // thread given up to ten seconds to end before static objects are destroyed.
  side().doc.reset();
  side().app.worker.reset();
  norvane::pdf_threads_wait_ended(std::chrono::seconds(10));
  return 0;
}
