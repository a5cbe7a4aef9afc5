// Heavy pages, from opening the file: a drawing of 200,000 strokes (600,000 operators),
// a scanned page (one 2550 × 3300 JPEG, a US Letter page at 300 dpi) and a page of 415
// image strips of 4810 × 16 pixels.
//
// BM_HeavyFirstPreviewPaired: the program reads and opens the file on the PDF thread and
// draws page 1's 480-pixel preview through the render queue, as the page view asks for
// it; against PDFium alone on this thread reading the file, loading it and drawing page 1
// at the same size.
//
// BM_HeavyViewPaired: the same open, then the whole view at 125 %: the preview and the
// 512-pixel tiles of the whole page asked for at once, as the page view asks for them,
// until the last is drawn; against PDFium alone reading the file, loading it and drawing
// the page once at 125 % (as many pixels as the tiles).
//
// Both ways in turn within each iteration; prints the ratios of the minimum times (and of
// the medians) at the end. The documents are closed after the clock stops, on both sides.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pdf/doc_calls.h"
#include "pdf/doc_file.h"
#include "pdf/draw_process.h"
#include "pdf/pdfium.h"
#include "pdf/worker.h"
#include "sample_pdf.h"
#include "view/view_tiles.h"

#include "bench_support.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// --- Documents -------------------------------------------------------------------------

using norvane_bench::Lcg;
using norvane_bench::scan_jpeg;

// One page of `width` × `height` points whose content (Flate-compressed) is `content`,
// drawing the images `images` (stream dictionaries and data) named /I0, /I1, ….
struct Image {
  std::string dict;
  std::string data;
};
std::vector<std::uint8_t> one_page_pdf(int width, int height, const std::string& content,
                                       const std::vector<Image>& images = {}) {
  std::string out = "%PDF-1.7\n";
  std::vector<std::size_t> offsets;
  auto add = [&](const std::string& obj) {
    offsets.push_back(out.size());
    out += obj;
  };
  std::string xobjects;
  for (std::size_t i = 0; i < images.size(); ++i)
    xobjects += "/I" + std::to_string(i) + " " + std::to_string(5 + i) + " 0 R ";
  add("1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n");
  add("2 0 obj\n<< /Type /Pages /Count 1 /Kids [3 0 R] >>\nendobj\n");
  add("3 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + std::to_string(width) + " " + std::to_string(height) +
      "] /Contents 4 0 R /Resources << /XObject << " + xobjects + ">> >> >>\nendobj\n");
  const std::string packed = norvane::core::pdf::zlib_compress(content);
  add("4 0 obj\n<< /Length " + std::to_string(packed.size()) + " /Filter /FlateDecode >>\nstream\n" + packed +
      "\nendstream\nendobj\n");
  for (std::size_t i = 0; i < images.size(); ++i)
    add(std::to_string(5 + i) + " 0 obj\n<< " + images[i].dict + " /Length " + std::to_string(images[i].data.size()) +
        " >>\nstream\n" + images[i].data + "\nendstream\nendobj\n");
  return norvane_bench::finish_pdf(std::move(out), offsets);
}

// 200,000 short strokes in four greys over a US Letter page: a plotted drawing.
std::vector<std::uint8_t> strokes_pdf() {
  Lcg r;
  std::string content = "0.3 w 1 J\n";
  content.reserve(5u << 20);
  for (int i = 0; i < 200000; ++i) {
    if (i % 50000 == 0) content += std::to_string(i / 50000 * 0.2) + " G\n";
    const std::uint32_t x = 20 + r.next(572), y = 20 + r.next(752);
    content += std::to_string(x) + " " + std::to_string(y) + " m " + std::to_string(x + r.next(20)) + " " +
               std::to_string(y + r.next(20)) + " l S\n";
  }
  return one_page_pdf(612, 792, content);
}

Image jpeg_image(std::string jpeg, std::uint32_t width, std::uint32_t height) {
  return Image{"/Type /XObject /Subtype /Image /Width " + std::to_string(width) + " /Height " + std::to_string(height) +
                   " /ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /DCTDecode",
               std::move(jpeg)};
}

// One 2550 × 3300 JPEG over a US Letter page: a page scanned at 300 dpi.
std::vector<std::uint8_t> scan_pdf() {
  return one_page_pdf(612, 792, "q 612 0 0 792 0 0 cm /I0 Do Q\n", {jpeg_image(scan_jpeg(2550, 3300, 42), 2550, 3300)});
}

// 415 strips of 4810 × 16 pixels, one under the other, over a 12 × 16.6-inch page (400
// dpi): a scan stored in bands.
std::vector<std::uint8_t> strips_pdf() {
  constexpr int kStrips = 415;
  const int width = 864, height = static_cast<int>(std::lround(kStrips * 16 * 72.0 / 400));
  std::vector<Image> images;
  std::string content;
  const std::string strip = scan_jpeg(4810, 16, 14);
  for (int i = 0; i < kStrips; ++i) {
    images.push_back(jpeg_image(strip, 4810, 16));
    const double h = 16 * 72.0 / 400, top = height - (i + 1) * h;
    char line[96];
    std::snprintf(line, sizeof line, "q %d 0 0 %.4f 0 %.4f cm /I%d Do Q\n", width, h, top, i);
    content += line;
  }
  return one_page_pdf(width, height, content, images);
}

const norvane_bench::TempFolder& bench_folder() {
  static const norvane_bench::TempFolder folder("norvane-bench-heavy");
  return folder;
}

fs::path write_doc(const std::vector<std::uint8_t>& bytes, const char* name) {
  return norvane_bench::write_bench_file(bench_folder().path / name, bytes);
}

// The document's file, written on first use: 0 the strokes, 1 the scan, 2 the strips.
const fs::path& doc_file(std::int64_t kind) {
  if (kind == 0) {
    static const fs::path strokes = write_doc(strokes_pdf(), "strokes.pdf");
    return strokes;
  }
  if (kind == 1) {
    static const fs::path scan = write_doc(scan_pdf(), "scan.pdf");
    return scan;
  }
  static const fs::path strips = write_doc(strips_pdf(), "strips.pdf");
  return strips;
}

norvane_bench::BenchWorker& pdf_thread() {
  static norvane_bench::BenchWorker w = norvane_bench::spawn_bench_worker();
  return w;
}

// The view's zoom: 125 %, 1.25 pixels a point.
constexpr double kViewScale = 1.25;

// The tiles of the whole page at 125 %, rows top to bottom, as the page view asks for
// them when the page is on screen whole.
std::vector<norvane::RenderRequest> view_tiles(std::uint64_t id, std::uint64_t version, const norvane::PageInfo& info) {
  const std::uint32_t W = norvane::round_to_u32((info.x1 - info.x0) * kViewScale);
  const std::uint32_t H = norvane::round_to_u32((info.y1 - info.y0) * kViewScale);
  std::vector<norvane::RenderRequest> out;
  for (std::uint32_t y = 0; y < H; y += norvane::kTileSize)
    for (std::uint32_t x = 0; x < W; x += norvane::kTileSize)
      out.push_back(norvane::RenderRequest{.doc_id = id,
                                           .page = 0,
                                           .version = version,
                                           .zoom = norvane::round_to_u32(1000 * kViewScale),
                                           .x = x,
                                           .y = y,
                                           .width = std::min(norvane::kTileSize, W - x),
                                           .height = std::min(norvane::kTileSize, H - y)});
  return out;
}

// --- Norvane ---------------------------------------------------------------------------

// Reads and opens the file and waits for page 1's preview, and with `whole_view` for
// the tiles of the page at 125 % too; the seconds that took, or none with the reason in
// `error`. The document is closed afterwards, off the clock.
std::optional<double> norvane_open(const fs::path& path, bool whole_view, std::string& error) {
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
  std::vector<norvane::RenderRequest> wanted = {
      norvane::preview_request(file->id, 0, file->version, file->info.pages[0], false)};
  if (whole_view)
    for (const norvane::RenderRequest& tile : view_tiles(file->id, file->version, file->info.pages[0]))
      wanted.push_back(tile);
  std::vector<norvane::RenderResult> results = norvane_bench::render_and_wait(w, file->id, wanted);
  const auto t1 = Clock::now();
  bool drawn = results.size() == wanted.size();
  for (const norvane::RenderResult& r : results)
    drawn = drawn && r.pixels.size() == std::size_t{r.request.width} * r.request.height * 4;
  benchmark::DoNotOptimize(results.data());
  norvane::worker_close(*w.worker, file->id);
  if (!drawn) {
    error = "page 1's pictures did not all come back";
    return std::nullopt;
  }
  return std::chrono::duration<double>(t1 - t0).count();
}

// --- PDFium alone ----------------------------------------------------------------------

// Reads the file, loads it and draws page 1 480 pixels wide, or at 125 % with
// `whole_view`; the seconds that took. The document is closed afterwards, off the clock.
std::optional<double> pdfium_open(const fs::path& path, bool whole_view, std::string& error) {
  const norvane::Pdfium& p = norvane_bench::pdfium();
  const auto t0 = Clock::now();
  const std::vector<std::uint8_t> bytes = norvane_bench::read_whole(path);
  FPDF_DOCUMENT doc = p.FPDF_LoadMemDocument64(bytes.data(), bytes.size(), nullptr);
  if (!doc) {
    error = "PDFium did not load the document";
    return std::nullopt;
  }
  FS_SIZEF size{};
  const bool sized = p.FPDF_GetPageSizeByIndexF(doc, 0, &size) && size.width > 0;
  const int width =
      whole_view ? static_cast<int>(std::lround(size.width * kViewScale)) : static_cast<int>(norvane::kPreviewWidth);
  const int height = whole_view ? static_cast<int>(std::lround(size.height * kViewScale))
                                : norvane_bench::first_page_height(p, doc, width);
  const bool drawn = sized && height > 0 && norvane_bench::render_direct(p, doc, width, height);
  const auto t1 = Clock::now();
  p.FPDF_CloseDocument(doc);
  if (!drawn) {
    error = "PDFium did not draw page 1";
    return std::nullopt;
  }
  return std::chrono::duration<double>(t1 - t0).count();
}

// --- The benchmarks --------------------------------------------------------------------

void paired(benchmark::State& state, bool whole_view) {
  const fs::path& path = doc_file(state.range(0));
  std::vector<double> ours, raw;
  std::string error;
  for (auto _ : state) {
    const std::optional<double> a = norvane_open(path, whole_view, error);
    const std::optional<double> b = a ? pdfium_open(path, whole_view, error) : std::nullopt;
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

void BM_HeavyFirstPreviewPaired(benchmark::State& state) { paired(state, false); }
void BM_HeavyViewPaired(benchmark::State& state) { paired(state, true); }

BENCHMARK(BM_HeavyFirstPreviewPaired)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->MinTime(4)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HeavyViewPaired)->Arg(0)->Arg(1)->Arg(2)->MinTime(4)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // `--write-docs FOLDER`: writes the three documents there (strokes.pdf, scan.pdf,
  // strips.pdf) to time the program's window on them, and does nothing else.
  if (argc == 3 && std::string_view(argv[1]) == "--write-docs") {
    const fs::path folder = argv[2];
    for (std::int64_t kind = 0; kind < 3; ++kind) {
      const fs::path& made = doc_file(kind);
      std::error_code failed;
      fs::copy_file(made, folder / made.filename(), fs::copy_options::overwrite_existing, failed);
      if (failed) {
        std::fprintf(stderr, "could not write %s: %s\n", (folder / made.filename()).c_str(), failed.message().c_str());
        return 1;
      }
    }
    return 0;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  // Heavy pages are drawn by the program's drawing process, as in the window.
  norvane::draw_process_set_program(NORVANE_PROGRAM_PATH);
  norvane_bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  const char* kinds[] = {"200,000 strokes", "a 2550 x 3300 scan", "415 image strips"};
  for (int k = 0; k < 3; ++k) {
    const std::string n = std::to_string(k);
    norvane_bench::print_ratio(
        reporter, "BM_HeavyFirstPreviewPaired/" + n + "/",
        (std::string("open to first preview of ") + kinds[k] + ", Norvane / PDFium alone").c_str(), 1.5);
    norvane_bench::print_ratio(
        reporter, "BM_HeavyViewPaired/" + n + "/",
        (std::string("open to the whole view at 125 % of ") + kinds[k] + ", Norvane / PDFium alone").c_str(), 2.0);
  }
  pdf_thread().worker.reset();
  norvane::pdf_threads_wait_ended(std::chrono::seconds(10));
  return 0;
}
