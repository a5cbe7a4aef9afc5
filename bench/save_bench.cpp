// A save through PDFium of a 2,000-page document whose every page box holds numbers
// single precision cannot keep (595.28, 3.84), after one page was turned: the
// program's bytes (PDFium's save with the rounded numbers and made-up appearances
// put back as they were read) against PDFium's save alone.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>

#include "bench_support.h"
#include "pdf/doc.h"
#include "pdf/doc_calls.h"
#include "pdf/page_change_jobs.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using norvane_bench::print_ratio;
using norvane_bench::RatioReporter;
using norvane_bench::set_ratio_counters;

// Compares two saves of one changed document, both timed on the PDF thread inside the same job.
// The document is made with QPDF, opened and turned once, then kept in a static object for later
// runs. Each iteration saves first through the program's function and then through PDFium into a
// byte buffer, and the two lists of milliseconds become the printed ratio.
constexpr std::uint64_t kPages = 2000;

// The chapters sample with A4 boxes in points to two decimals and a crop box inset by
// 3.84 on every page.
std::vector<std::uint8_t> document_with_reals() {
  auto sample = norvane::sample_chapters_pdf(kPages);
  if (!sample) {
    std::fprintf(stderr, "%s\n", sample.error().c_str());
    std::exit(1);
  }
  QPDF pdf;
  // QPDF reads this memory without copying it, so the sample has to outlive the QPDF object; it is
  // declared first and therefore destroyed last.
  pdf.processMemoryFile("sample", reinterpret_cast<const char*>(sample->data()), sample->size());
  for (QPDFObjectHandle page : pdf.getAllPages()) {
    page.replaceKey("/MediaBox", QPDFObjectHandle::parse("[0 0 595.28 841.89]"));
    // The far corner is the page size less the inset: 595.28 - 3.84 = 591.44 and 841.89 - 3.84 =
    // 838.05.
    page.replaceKey("/CropBox", QPDFObjectHandle::parse("[3.84 3.84 591.44 838.05]"));
  }
  QPDFWriter writer(pdf);
  writer.setOutputMemory();
  writer.write();
  auto buffer = writer.getBufferSharedPointer();
  return {buffer->getBuffer(), buffer->getBuffer() + buffer->getSize()};
}

struct Side {
  norvane_bench::BenchWorker pdf = norvane_bench::spawn_bench_worker();
  norvane::DocFile file;
};

// The first call opens the document and turns page index 0 before the timed loop starts; later
// calls reuse it, so the page is not turned again.
Side& side() {
  static Side s = [] {
    Side s;
    auto file = norvane::worker_open(*s.pdf.worker, document_with_reals(), fs::path("/bench/Boxes.pdf"), "Boxes.pdf",
                                     std::nullopt);
    if (!file) std::exit(1);
    s.file = std::move(*file);
    auto turned = norvane::worker_call_sync(*s.pdf.worker, norvane::RotatePagesJob{{0}, 1, s.file.id});
    if (!turned || turned->message) std::exit(1);
    return s;
  }();
  return s;
}

double ms_since(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

struct ByteSink : FPDF_FILEWRITE {
  std::vector<std::uint8_t> bytes;
};

int sink_block(FPDF_FILEWRITE* self, const void* data, unsigned long size) {
  auto* sink = static_cast<ByteSink*>(self);
  const auto* p = static_cast<const std::uint8_t*>(data);
  sink->bytes.insert(sink->bytes.end(), p, p + size);
  // A nonzero return tells PDFium the block was stored; zero would make the save fail.
  return 1;
}

void BM_SaveAfterTurnPaired(benchmark::State& state) {
  Side& s = side();
  std::vector<double> ours, raw;
  for (auto _ : state) {
    // The call blocks until the job has run, so the locals captured by reference stay alive, and
    // the clocks inside the job leave out the hand-over to the thread.
    norvane::worker_call_sync(*s.pdf.worker, [&](norvane::Engine& engine) {
      norvane::OpenDoc* doc = *norvane::engine_doc(engine, s.file.id);
      const auto t0 = Clock::now();
      auto saved = norvane::engine_save_bytes(*doc);
      ours.push_back(ms_since(t0));
      if (!saved) state.SkipWithError("the save failed");
      ByteSink sink;
      sink.version = 1;
      sink.WriteBlock = &sink_block;
      const auto t1 = Clock::now();
      if (!doc->pdfium->FPDF_SaveAsCopy(doc->doc, &sink, norvane::fpdf::kRemoveSecurity))
        state.SkipWithError("PDFium's save failed");
      raw.push_back(ms_since(t1));
      benchmark::DoNotOptimize(sink.bytes.data());
    });
  }
  set_ratio_counters(state, ours, raw, "_ms");
}

BENCHMARK(BM_SaveAfterTurnPaired)->MinTime(3)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  print_ratio(reporter, "BM_SaveAfterTurnPaired",
              "save 2,000 pages with exact numbers after a turn / PDFium's save alone");
  // The static object would otherwise hold the worker until after main, so it is let go before the
  // wait.
  side().pdf.worker.reset();
  norvane::pdf_threads_wait_ended(std::chrono::seconds(10));
  return 0;
}
