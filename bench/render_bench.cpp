// Drawing a page through the PDF thread (a render request and its result) against
// drawing the same page at the same size with PDFium directly on the calling thread;
// and opening a 1000-page document (load and survey through the PDF thread) against
// PDFium's own load and a loop over the page sizes. Prints the ratios.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "doc_calls.h"
#include "engine.h"
#include "pdfium.h"
#include "render.h"
#include "sample.h"
#include "worker.h"

namespace {

using norvane::Engine;
using norvane::OpenDoc;
using norvane::Pdfium;
using norvane::PdfWorker;
using norvane::RenderRequest;

// --- A page with the usual things on it -----------------------------------------------

std::string stream_object(int num, const std::string& data) {
  return std::to_string(num) + " 0 obj\n<< /Length " + std::to_string(data.size()) +
         " >>\nstream\n" + data + "\nendstream\nendobj\n";
}

// `pages` US Letter pages, each with 50 lines of text, a few filled and stroked shapes
// and a thin grid.
std::vector<std::uint8_t> text_pdf(int pages) {
  std::string content = "0.2 0.3 0.6 rg 72 700 468 40 re f 0 0 0 RG 0.5 w\n";
  for (int i = 0; i < 20; ++i)
    content += std::to_string(72 + i * 23) + " 60 m " + std::to_string(72 + i * 23) + " 120 l S\n";
  content += "0.9 0.2 0.2 rg 400 140 m 500 140 l 450 220 l h f\nBT /F1 10 Tf 12 TL 72 680 Td\n";
  for (int i = 0; i < 50; ++i)
    content += "(Line " + std::to_string(i) +
               ": The quick brown fox jumps over the lazy dog, again and again.) '\n";
  content += "ET\n";

  std::string out = "%PDF-1.7\n";
  std::vector<std::size_t> offsets;
  auto add = [&](const std::string& obj) {
    offsets.push_back(out.size());
    out += obj;
  };
  add("1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n");
  std::string kids;
  for (int i = 0; i < pages; ++i) kids += std::to_string(4 + i) + " 0 R ";
  add("2 0 obj\n<< /Type /Pages /Count " + std::to_string(pages) + " /Kids [" + kids +
      "] >>\nendobj\n");
  add(stream_object(3, content));  // one content stream shared by every page
  for (int i = 0; i < pages; ++i)
    add(std::to_string(4 + i) +
        " 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 3 0 R "
        "/Resources << /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> "
        ">> >>\nendobj\n");
  const std::size_t xref = out.size();
  out += "xref\n0 " + std::to_string(offsets.size() + 1) + "\n0000000000 65535 f \n";
  for (std::size_t off : offsets) {
    char line[24];
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", off);
    out += line;
  }
  out += "trailer\n<< /Size " + std::to_string(offsets.size() + 1) +
         " /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  return {out.begin(), out.end()};
}

const std::vector<std::uint8_t>& page_bytes() {
  static const std::vector<std::uint8_t> bytes = text_pdf(1);
  return bytes;
}

const Pdfium& pdfium() {
  static const Pdfium* p = [] {
    auto loaded = norvane::pdfium_load();
    if (!loaded) {
      std::fprintf(stderr, "%s\n", loaded.error().c_str());
      std::exit(1);
    }
    return *loaded;
  }();
  return *p;
}

// --- Through the PDF thread -----------------------------------------------------------

// Counts the PDF thread's repaint requests: each finished render asks for one.
struct Repaints {
  std::mutex m;
  std::condition_variable cv;
  std::uint64_t count = 0;
};

struct ThreadSide {
  std::unique_ptr<PdfWorker> worker;
  std::shared_ptr<Repaints> repaints = std::make_shared<Repaints>();
  std::uint64_t doc_id = 1;
};

ThreadSide& thread_side() {
  static ThreadSide side = [] {
    ThreadSide s;
    auto cache = std::filesystem::temp_directory_path() / "norvane-bench-cache";
    ::setenv("NORVANE_CACHE_DIR", cache.c_str(), 0);
    auto spawned = norvane::worker_spawn();
    if (!spawned) {
      std::fprintf(stderr, "%s\n", spawned.error().c_str());
      std::exit(1);
    }
    s.worker = std::move(*spawned);
    norvane::worker_set_repaint(*s.worker, [repaints = s.repaints] {
      std::lock_guard<std::mutex> g(repaints->m);
      ++repaints->count;
      repaints->cv.notify_all();
    });
    const std::uint64_t id = s.doc_id;
    norvane::worker_call_sync(*s.worker, [id](Engine& e) {
      auto doc = std::make_unique<OpenDoc>();
      doc->pdfium = &e.pdfium;
      doc->bytes = page_bytes();
      doc->doc = e.pdfium.FPDF_LoadMemDocument64(doc->bytes.data(), doc->bytes.size(), nullptr);
      e.docs[id] = std::move(doc);
    });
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
  std::unique_lock<std::mutex> g(side.repaints->m);
  const std::uint64_t before = side.repaints->count;
  g.unlock();
  norvane::worker_replace_renders(*side.worker, side.doc_id, {req});
  g.lock();
  side.repaints->cv.wait(g, [&] { return side.repaints->count != before; });
  g.unlock();
  auto results = norvane::worker_take_results(*side.worker);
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

// PDFium directly on this thread: load the page, make a bitmap, paint it white, draw.
void render_direct(const Pdfium& p, FPDF_DOCUMENT doc, int w, int h) {
  FPDF_PAGE page = p.FPDF_LoadPage(doc, 0);
  FPDF_BITMAP bitmap = p.FPDFBitmap_CreateEx(w, h, norvane::fpdf::kBitmapBGRA, nullptr, 0);
  p.FPDFBitmap_FillRect(bitmap, 0, 0, w, h, 0xFFFFFFFFul);
  p.FPDF_RenderPageBitmap(bitmap, page, 0, 0, w, h, 0,
                          norvane::fpdf::kAnnot | norvane::fpdf::kReverseByteOrder);
  benchmark::DoNotOptimize(p.FPDFBitmap_GetBuffer(bitmap));
  p.FPDFBitmap_Destroy(bitmap);
  p.FPDF_ClosePage(page);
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
  PdfWorker& worker = *thread_side().worker;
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
  thread_side().worker.reset();
  norvane::pdf_threads_wait_ended(std::chrono::seconds(10));
  return 0;
}
