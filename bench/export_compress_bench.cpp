// The compressed copy of an image-heavy 50-page document at each of the Export panel's
// presets (the compress job on the PDF thread, as the Compress dialog measures it)
// against Ghostscript's pdfwrite with /ebook on the same file in the same run. Each
// run reports the output's size, and the quality as the PSNR of every page drawn at
// 72 ppi against the original's drawing. Ghostscript is skipped, with a line on
// standard error, when `gs` isn't installed.
#include <benchmark/benchmark.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "bench_support.h"
#include "export/compress.h"
#include "export/png_encode.h"
#include "export/write_copy.h"
#include "pdf/doc.h"
#include "pdf/page_image.h"
#include "pdf/page_jobs.h"
#include "pdf/worker.h"
#include "sample_jpeg.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

constexpr int kPages = 50;

norvane::PdfWorker& worker() {
  static norvane_bench::BenchWorker w = norvane_bench::spawn_bench_worker();
  return *w.worker;
}

fs::path folder() {
  static const norvane_bench::TempFolder dir("norvane-export-bench");
  return dir.path;
}

// A photograph-like picture: smooth shapes and gradients with sensor-like noise.
Bytes photo(std::uint32_t w, std::uint32_t h, std::uint32_t seed) {
  Bytes px(std::size_t{w} * h * 3);
  std::size_t i = 0;
  for (std::uint32_t y = 0; y < h; ++y)
    for (std::uint32_t x = 0; x < w; ++x) {
      const double fx = x / static_cast<double>(w), fy = y / static_cast<double>(h);
      const bool hill = std::sin(fx * 9 + seed) * 0.15 + 0.6 <= fy;
      for (int c = 0; c < 3; ++c) {
        seed = seed * 1664525u + 1013904223u;
        const double base = hill ? 60 + 80 * fx + 30 * c * fy : 120 + 120 * (1 - fy) - 30 * (2 - c) * fx;
        const double texture = 12 * std::sin(x * 0.07 + c) * std::cos(y * 0.05);
        px[i++] = static_cast<std::uint8_t>(std::clamp(base + texture + static_cast<int>(seed >> 28) - 8, 0.0, 255.0));
      }
    }
  return px;
}

// 50 pages, each one photograph of 1400 × 1050 pixels stored as PNG samples, fitted to
// the page as Images to PDF does (about 190 ppi).
const Bytes& source() {
  static const Bytes bytes = [] {
    std::vector<fs::path> paths;
    for (int i = 0; i < kPages; ++i) {
      const fs::path p = folder() / ("photo-" + std::to_string(i) + ".png");
      const auto png = norvane::png_encode_rgb(photo(1400, 1050, static_cast<std::uint32_t>(i + 1)), 1400, 1050);
      std::ofstream(p, std::ios::binary)
          .write(reinterpret_cast<const char*>(png->data()), static_cast<std::streamsize>(png->size()));
      paths.push_back(p);
    }
    auto made = norvane::worker_call_sync(worker(), norvane::combine_job(paths));
    if (!made) {
      std::fprintf(stderr, "couldn't make the document: %s\n", made.error().c_str());
      std::exit(1);
    }
    std::ofstream(folder() / "source.pdf", std::ios::binary)
        .write(reinterpret_cast<const char*>(made->bytes.data()), static_cast<std::streamsize>(made->bytes.size()));
    return made->bytes;
  }();
  return bytes;
}

// Every page drawn at 72 ppi, one after the other.
std::vector<Bytes> pages_of(const Bytes& pdf) {
  return norvane::worker_call_sync(worker(), [pdf](norvane::Engine& engine) {
    std::vector<Bytes> out;
    auto doc = norvane::engine_load_bytes(engine.pdfium, pdf, std::nullopt);
    if (!doc) return out;
    for (std::uint64_t i = 0; i < norvane::pdfium_page_count(engine.pdfium, (*doc)->doc); ++i) {
      auto picture = norvane::render_page_image(**doc, i, 1.0f);
      out.push_back(picture ? std::move(picture->pixels) : Bytes{});
    }
    return out;
  });
}

const std::vector<Bytes>& reference() {
  static const std::vector<Bytes> pages = pages_of(source());
  return pages;
}

// The PSNR in dB of every page against the original's, over all pages together.
double psnr(const Bytes& pdf) {
  const std::vector<Bytes> pages = pages_of(pdf);
  const std::vector<Bytes>& ref = reference();
  if (pages.size() != ref.size()) return 0;
  double sum = 0, n = 0;
  for (std::size_t p = 0; p < ref.size(); ++p) {
    if (pages[p].size() != ref[p].size()) return 0;
    for (std::size_t i = 0; i < ref[p].size(); ++i) {
      const double d = static_cast<double>(pages[p][i]) - ref[p][i];
      sum += d * d;
    }
    n += static_cast<double>(ref[p].size());
  }
  return sum == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / (sum / n));
}

void report(benchmark::State& state, const Bytes& out) {
  state.counters["source_MB"] = static_cast<double>(source().size()) / 1e6;
  state.counters["output_MB"] = static_cast<double>(out.size()) / 1e6;
  state.counters["ratio"] = static_cast<double>(out.size()) / static_cast<double>(source().size());
  state.counters["psnr_dB"] = psnr(out);
}

void BM_PresetCompress(benchmark::State& state) {
  const std::size_t preset = static_cast<std::size_t>(state.range(0));
  state.SetLabel(norvane::kCompressPresets[preset].name);
  const auto shared = std::make_shared<const Bytes>(source());
  (void)reference();
  Bytes out;
  for (auto _ : state) {
    const norvane::CompressPreset& p = norvane::kCompressPresets[preset];
    auto answer = norvane::worker_call_sync(worker(), [shared, p](norvane::Engine& engine) {
      return norvane::compress_job(engine, *shared, p.max_ppi, p.quality);
    });
    if (!answer) {
      state.SkipWithError(answer.error().c_str());
      return;
    }
    out = std::move(*answer);
  }
  report(state, out);
}
BENCHMARK(BM_PresetCompress)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// Ghostscript, run as its own process on the same file.
void BM_GhostscriptEbook(benchmark::State& state) {
  state.SetLabel("gs /ebook");
  (void)source();
  (void)reference();
  const std::string in = (folder() / "source.pdf").string(), out_path = (folder() / "gs.pdf").string();
  Bytes out;
  for (auto _ : state) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      const std::string output = "-sOutputFile=" + out_path;
      ::execlp("gs", "gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=pdfwrite", "-dPDFSETTINGS=/ebook",
               output.c_str(), in.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("gs is not installed or failed");
      return;
    }
  }
  std::ifstream f(out_path, std::ios::binary);
  out.assign(std::istreambuf_iterator<char>(f), {});
  report(state, out);
}
BENCHMARK(BM_GhostscriptEbook)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// --- The Compress panel on a file of JPEG photographs --------------------------------
//
// What opening the Compress panel and saving a copy costs: all three presets measured,
// then the middle one saved to a file, against Ghostscript's /ebook on the same file in
// the same run, taken in turn within each iteration so that the machine's load weighs on
// both alike.

constexpr int kPhotoPages = 24;
constexpr std::uint32_t kPhotoWidth = 3000, kPhotoHeight = 2250;

// 24 pages, each one photograph of 3000 × 2250 pixels stored as a JPEG at quality 92,
// fitted to the page (about 400 ppi).
const Bytes& jpeg_source() {
  static const Bytes bytes = [] {
    std::vector<fs::path> paths;
    for (int i = 0; i < kPhotoPages; ++i) {
      const fs::path p = folder() / ("photo-" + std::to_string(i) + ".jpg");
      const auto jpeg = norvane::core::jpeg_encode(photo(kPhotoWidth, kPhotoHeight, static_cast<std::uint32_t>(i + 7)),
                                                   kPhotoWidth, kPhotoHeight, 3, 92);
      std::ofstream(p, std::ios::binary)
          .write(reinterpret_cast<const char*>(jpeg->data()), static_cast<std::streamsize>(jpeg->size()));
      paths.push_back(p);
    }
    auto made = norvane::worker_call_sync(worker(), norvane::combine_job(paths));
    if (!made) {
      std::fprintf(stderr, "couldn't make the document: %s\n", made.error().c_str());
      std::exit(1);
    }
    std::ofstream(folder() / "photos.pdf", std::ios::binary)
        .write(reinterpret_cast<const char*>(made->bytes.data()), static_cast<std::streamsize>(made->bytes.size()));
    return made->bytes;
  }();
  return bytes;
}

// The document open in the PDF thread's engine under this id, as a tab holds it.
constexpr std::uint64_t kPanelDoc = 9001;

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The three presets measured as the panel measures them, then the middle one saved.
norvane::Expected<std::uint64_t> panel_measure_and_save(const fs::path& target) {
  return norvane::worker_call_sync(worker(), [target](norvane::Engine& engine) -> norvane::Expected<std::uint64_t> {
    std::shared_ptr<const norvane::core::KeptCompress> kept;
    auto measured = norvane::compress_measure(engine, kPanelDoc, [&](std::size_t preset, norvane::CompressSizes sizes) {
      if (preset == 1) kept = std::move(sizes.kept);
    });
    if (!measured) return norvane::unexpected(measured.error());
    if (!kept) return norvane::unexpected(std::string("Balanced kept no images"));
    auto bytes = norvane::compress_doc_kept(engine, kPanelDoc, 1, *kept);
    if (!bytes) return norvane::unexpected(bytes.error());
    return norvane::engine_write_copy(engine, norvane::CopyTarget{std::nullopt, std::nullopt, kPhotoPages, target},
                                      std::move(*bytes));
  });
}

bool run_ghostscript(const std::string& in, const std::string& out) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    const std::string output = "-sOutputFile=" + out;
    ::execlp("gs", "gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=pdfwrite", "-dPDFSETTINGS=/ebook",
             output.c_str(), in.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void BM_PanelMeasureAndSaveVsGhostscript(benchmark::State& state) {
  state.SetLabel("three presets measured, Balanced saved / gs /ebook");
  const Bytes& source = jpeg_source();
  auto opened = norvane::worker_call_sync(worker(), [&source](norvane::Engine& engine) -> norvane::Expected<bool> {
    auto doc = norvane::engine_load_bytes(engine.pdfium, source, std::nullopt);
    if (!doc) return norvane::unexpected(doc.error());
    engine.docs[kPanelDoc] = std::move(*doc);
    return true;
  });
  if (!opened) {
    state.SkipWithError(opened.error().c_str());
    return;
  }
  const std::string in = (folder() / "photos.pdf").string(), gs_out = (folder() / "photos-gs.pdf").string();
  const fs::path ours_out = folder() / "photos-compressed.pdf";
  std::vector<double> ours, raw;
  std::uint64_t saved = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    auto written = panel_measure_and_save(ours_out);
    ours.push_back(seconds_since(start));
    if (!written) {
      state.SkipWithError(written.error().c_str());
      return;
    }
    saved = *written;
    start = std::chrono::steady_clock::now();
    if (!run_ghostscript(in, gs_out)) {
      state.SkipWithError("gs is not installed or failed");
      return;
    }
    raw.push_back(seconds_since(start));
  }
  norvane_bench::set_ratio_counters(state, ours, raw, "_s");
  state.counters["source_MB"] = static_cast<double>(source.size()) / 1e6;
  state.counters["saved_MB"] = static_cast<double>(saved) / 1e6;
  state.counters["gs_MB"] = static_cast<double>(fs::file_size(gs_out)) / 1e6;
}
BENCHMARK(BM_PanelMeasureAndSaveVsGhostscript)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
