// Recognising the ten scanned pages of a document through Norvane (each page drawn on
// the PDF thread at 300 ppi and read on the recognition thread, the lines added as one
// edit) against the `tesseract` command on the same page images at the same
// resolution, in paired runs. Both read with one thread (OMP_THREAD_LIMIT=1 for the
// command). The command is skipped, with an error, when it isn't installed.
#include <benchmark/benchmark.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_support.h"
#include "export/ocr_pages.h"
#include "export/ocr_sync.h"
#include "export/ocr_thread.h"
#include "export/png_encode.h"
#include "pdf/combine.h"
#include "pdf/doc.h"
#include "pdf/doc_calls.h"
#include "pdf/page_image.h"
#include "samples/sample.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using norvane_bench::print_ratio;
using norvane_bench::RatioReporter;
using norvane_bench::set_ratio_counters;

constexpr int kPages = 10;

norvane_bench::BenchWorker& bench_worker() {
  static norvane_bench::BenchWorker w = norvane_bench::spawn_bench_worker();
  return w;
}
norvane::PdfWorker& worker() { return *bench_worker().worker; }

fs::path folder() {
  static const norvane_bench::TempFolder dir("norvane-ocr-bench");
  return dir.path;
}

// Ten pages of the chapters sample, each printed at 150 ppi and scanned back as a
// picture-only page; and each such page as Norvane draws it for recognition, written as
// a grey PGM file for the command.
struct Fixture {
  Bytes scanned;
  std::vector<fs::path> images;
};

const Fixture& fixture() {
  static const Fixture f = [] {
    Fixture out;
    auto text = norvane::sample_chapters_pdf(kPages);
    if (!text) std::abort();
    Bytes source(text->begin(), text->end());
    auto scanned = norvane::worker_call_sync(worker(), [&](norvane::Engine& engine) -> Bytes {
      const norvane::Pdfium& pdfium = engine.pdfium;
      auto doc = norvane::engine_load_bytes(pdfium, source, std::nullopt);
      if (!doc) std::abort();
      std::unique_ptr<norvane::OpenDoc> made = std::make_unique<norvane::OpenDoc>();
      made->pdfium = &pdfium;
      made->doc = pdfium.FPDF_CreateNewDocument();
      for (int p = 0; p < kPages; ++p) {
        auto picture = norvane::render_page_image(**doc, static_cast<std::uint64_t>(p), 150.0f / 72.0f);
        auto png = norvane::png_encode_rgb(picture->pixels, picture->width, picture->height);
        const fs::path path = folder() / ("scan-" + std::to_string(p) + ".png");
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(png->data()), static_cast<std::streamsize>(png->size()));
        if (!norvane::image_to_pdf_page(pdfium, made->doc, path, std::nullopt)) std::abort();
      }
      return *norvane::engine_save_bytes(*made);
    });
    out.scanned = std::move(scanned);
    auto images = norvane::worker_call_sync(worker(), [&](norvane::Engine& engine) {
      auto doc = norvane::engine_load_bytes(engine.pdfium, out.scanned, std::nullopt);
      std::vector<fs::path> paths;
      for (int p = 0; p < kPages; ++p) {
        auto image = norvane::ocr_render_page(**doc, static_cast<std::uint64_t>(p));
        const fs::path path = folder() / ("page-" + std::to_string(p) + ".pgm");
        std::string pgm = "P5\n" + std::to_string(image->width) + " " + std::to_string(image->height) + "\n255\n";
        const std::uint8_t* px = image->pixels.data();
        for (std::size_t i = 0; i < std::size_t{image->width} * image->height; ++i, px += 4)
          pgm.push_back(static_cast<char>((px[2] * 299u + px[1] * 587u + px[0] * 114u + 500u) / 1000u));
        std::ofstream(path, std::ios::binary).write(pgm.data(), static_cast<std::streamsize>(pgm.size()));
        paths.push_back(path);
      }
      return paths;
    });
    out.images = std::move(images);
    return out;
  }();
  return f;
}

double seconds_since(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

// Norvane: the document opened, then the synchronous recognition of every page.
std::uint64_t norvane_run() {
  auto file = norvane::worker_open(worker(), fixture().scanned, std::nullopt, "scan.pdf", std::nullopt);
  if (!file) std::abort();
  std::vector<std::uint64_t> pages;
  for (std::uint64_t p = 0; p < kPages; ++p) pages.push_back(p);
  auto added = norvane::ocr_recognize_document(worker(), *file, pages);
  norvane::worker_close(worker(), file->id);
  return added ? *added : 0;
}

// The command on each page image at 300 ppi, its text thrown away.
bool tesseract_run() {
  for (const fs::path& image : fixture().images) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::setenv("OMP_THREAD_LIMIT", "1", 1);
      std::freopen("/dev/null", "w", stdout);
      std::freopen("/dev/null", "w", stderr);
      ::execlp("tesseract", "tesseract", image.c_str(), "-", "--dpi", "300", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return false;
  }
  return true;
}

void BM_RecognizeTenPagesPaired(benchmark::State& state) {
  state.SetLabel("Norvane / tesseract command");
  (void)fixture();
  if (!norvane::ocr_language_available()) {
    state.SkipWithError("no recognition language installed");
    return;
  }
  std::vector<double> ours, raw;
  std::uint64_t pages = 0;
  for (auto _ : state) {
    auto t = std::chrono::steady_clock::now();
    pages = norvane_run();
    ours.push_back(seconds_since(t) * 1000);
    t = std::chrono::steady_clock::now();
    if (!tesseract_run()) {
      state.SkipWithError("tesseract is not installed or failed");
      return;
    }
    raw.push_back(seconds_since(t) * 1000);
  }
  state.counters["pages_with_text"] = static_cast<double>(pages);
  set_ratio_counters(state, ours, raw, "_ms");
}
BENCHMARK(BM_RecognizeTenPagesPaired)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  print_ratio(reporter, "BM_RecognizeTenPagesPaired", "ten scanned pages, Norvane / tesseract command", 1.2);
  bench_worker().worker.reset();
  norvane::pdf_threads_wait_ended(std::chrono::seconds(10));
  return 0;
}
