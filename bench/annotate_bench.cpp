// Markups: reading the markups of a page with 1,000 annotations, and adding one
// highlight to a 500-page document as one undo step, each on a real PDF thread,
// against the PDF object library alone opening and writing the same file in the same
// iteration. Prints the ratios.
#include <chrono>
#include <cstdio>

#include <qpdf/QPDFPageDocumentHelper.hh>

#include "app/app_state.h"
#include "bench_support.h"
#include "core_bench_support.h"
#include "modes/annotate/changes.h"
#include "modes/annotate/markup_write.h"
#include "pdf/doc_calls.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;

// One page with 1,000 highlights, each with its appearance, written by the markup
// writer itself.
const Bytes& thousand_markups() {
  // Built once, on the first call, and shared by later callers.
  static const Bytes bytes = [] {
    const Bytes base = norvane_core_bench::text_pages(1, "");
    QPDF pdf;
    // QPDF reads from this buffer without copying it, so base has to outlive pdf; being declared
    // first, it is destroyed last.
    pdf.processMemoryFile("base", reinterpret_cast<const char*>(base.data()), base.size());
    QPDFObjectHandle page = pdf.getAllPages()[0];
    std::vector<QPDFObjectHandle> refs;
    for (int i = 0; i < 1000; ++i) {
      norvane::Markup m;
      m.subtype = "Highlight";
      // Twenty to a row, 28 apart, with rows 14 apart. Number 999 is in column 19 of row 49, at x
      // 552 and y 726. The boxes are 26 × 12, so none overlap.
      const float x = 20.0f + static_cast<float>(i % 20) * 28.0f, y = 40.0f + static_cast<float>(i / 20) * 14.0f;
      m.rect = {x, y, x + 26, y + 12};
      // Corner order is top left, top right, bottom left, bottom right.
      m.quad_points = {{x, y + 12, x + 26, y + 12, x, y, x + 26, y}};
      m.colour = norvane::Rgb{1, 0.83f, 0};
      m.opacity = 0.55f;
      QPDFObjectHandle dict = QPDFObjectHandle::parse("<< /Type /Annot /Subtype /Highlight /F 4 >>");
      norvane::write_markup_dict(pdf, dict, m, true);
      refs.push_back(pdf.makeIndirectObject(dict));
    }
    page.replaceKey("/Annots", QPDFObjectHandle::newArray(refs));
    return norvane_core_bench::written(pdf);
  }();
  return bytes;
}

const Bytes& five_hundred_pages() {
  static const Bytes bytes = norvane_core_bench::text_pages(500, "");
  return bytes;
}

// The yardstick for both benchmarks: parse the bytes and write them back to memory, in
// milliseconds. DoNotOptimize keeps the compiler from discarding the unused output.
double qpdf_open_and_write(const Bytes& input) {
  const auto start = Clock::now();
  QPDF pdf;
  pdf.setSuppressWarnings(true);
  pdf.processMemoryFile("input", reinterpret_cast<const char*>(input.data()), input.size());
  QPDFWriter writer(pdf);
  writer.setOutputMemory();
  writer.write();
  benchmark::DoNotOptimize(writer.getBufferSharedPointer()->getBuffer());
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Members are destroyed in reverse order, so doc goes before app and the worker that app holds.
struct OpenDocument {
  norvane::AppShared app;
  norvane::Doc doc;
};

std::unique_ptr<OpenDocument> open_document(const Bytes& bytes) {
  auto d = std::make_unique<OpenDocument>();
  d->app.worker = std::move(norvane_bench::spawn_bench_worker().worker);
  auto file = norvane::worker_open(*d->app.worker, bytes, std::nullopt, "bench.pdf", std::nullopt);
  // There is no benchmark state here to report through, so a failure ends the whole program.
  if (!file) {
    std::fprintf(stderr, "the document did not open\n");
    std::exit(1);
  }
  d->doc.file = std::move(*file);
  return d;
}

void BM_ReadPageMarkups(benchmark::State& state) {
  const Bytes& input = thousand_markups();
  auto d = open_document(input);
  std::vector<double> ours, raw;
  for (auto _ : state) {
    // Without the reset, later iterations could time a lookup in the cache instead of a read.
    d->doc.annotate.markups.reset();  // read again, as after any change of the file
    const auto start = Clock::now();
    norvane::MarkupCacheRef cache = norvane::doc_markups(d->app, d->doc);
    ours.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    // Checked after the clock is read, so it adds nothing to the measured time. The test for empty
    // must come first, as [0] needs an element.
    if (cache->empty() || (*cache)[0].size() != 1000) {
      state.SkipWithError("the markups were not read");
      break;
    }
    // Run right after our own measurement, so that both halves of a ratio meet similar machine
    // load.
    raw.push_back(qpdf_open_and_write(input));
  }
  norvane_bench::set_ratio_counters(state, ours, raw, "_ms");
}

void BM_AddHighlight(benchmark::State& state) {
  const Bytes& input = five_hundred_pages();
  auto d = open_document(input);
  norvane::Markup m;
  m.subtype = "Highlight";
  m.index = norvane::NEW_MARKUP;
  m.rect = {72, 700, 300, 714};
  m.quad_points = {{72, 714, 300, 714, 72, 700, 300, 700}};
  m.colour = norvane::Rgb{1, 0.83f, 0};
  m.opacity = 0.55f;
  std::vector<double> ours, raw;
  for (auto _ : state) {
    const auto start = Clock::now();
    // Page index 250 is in the middle of the document.
    auto added = norvane::markups_add_now(d->app, d->doc, 250, {m}, "Highlight");
    ours.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    if (!added) {
      state.SkipWithError(added.error().c_str());
      break;
    }
    raw.push_back(qpdf_open_and_write(input));
    // The step back is kept out of the library's own timing. Without it highlights would pile up,
    // and later iterations would work on a different file from the yardstick's.
    state.PauseTiming();
    (void)norvane::worker_swap_bytes(*d->app.worker, d->doc.file, false);  // back to the same file
    state.ResumeTiming();
  }
  norvane_bench::set_ratio_counters(state, ours, raw, "_ms");
}

// The counts are fixed, giving 20 and 10 pairs of samples rather than a number chosen by the
// library.
BENCHMARK(BM_ReadPageMarkups)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_AddHighlight)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

int main(int argc, char** argv) {
  // Initialize removes the flags it knows from argv, so whatever is left is reported as
  // unrecognized and ends the run with 1.
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  // Asking for the sizes also builds both inputs here, before a benchmark is timed.
  std::printf("inputs: 1 page with 1000 highlights, %zu bytes; 500 pages, %zu bytes\n", thousand_markups().size(),
              five_hundred_pages().size());
  // The reporter has to outlive the run, because the ratio lines below are printed from what it
  // collected.
  norvane_bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  norvane_bench::print_ratio(reporter, "BM_ReadPageMarkups", "read a page's 1000 markups / library open and write");
  norvane_bench::print_ratio(reporter, "BM_AddHighlight", "add one highlight / library open and write");
  benchmark::Shutdown();
  return 0;
}
