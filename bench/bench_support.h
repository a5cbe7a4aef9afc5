// What several benchmarks share: PDFium alone (bench_pdfium.h), a PDF thread whose
// repaint requests are counted (so a bench can wait for its renders as the window does),
// the test documents, and the paired runs' ratios of the program's way against PDFium's.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

#include "bench_pdfium.h"
#include "pdf/worker.h"
#include "sample_jpeg.h"
#include "samples/sample.h"

namespace norvane_bench {

// `bytes` written to `path`; a benchmark that can't write its document ends at once.
inline std::filesystem::path write_bench_file(const std::filesystem::path& path,
                                              const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) {
    std::fprintf(stderr, "could not write %s\n", path.c_str());
    std::exit(1);
  }
  return path;
}

// A temporary folder of the run's own (PREFIX-PID), made at once and removed with all
// it holds when the folder object goes, at the latest when the program ends.
struct TempFolder {
  std::filesystem::path path;
  explicit TempFolder(const std::string& prefix)
      : path(std::filesystem::temp_directory_path() / (prefix + "-" + std::to_string(::getpid()))) {
    std::filesystem::create_directories(path);
  }
  ~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
};

// --- The PDF thread -------------------------------------------------------------------

// Counts the PDF thread's repaint requests: each finished render asks for one.
struct Repaints {
  std::mutex m;
  std::condition_variable cv;
  std::uint64_t count = 0;
};

struct BenchWorker {
  std::unique_ptr<norvane::PdfWorker> worker;
  std::shared_ptr<Repaints> repaints = std::make_shared<Repaints>();
};

// A PDF thread of its own (its cache in a temporary folder unless NORVANE_CACHE_DIR is
// set) whose repaint requests go to the counter; the program stops when it can't start.
inline BenchWorker spawn_bench_worker() {
  BenchWorker w;
  auto cache = std::filesystem::temp_directory_path() / "norvane-bench-cache";
  ::setenv("NORVANE_CACHE_DIR", cache.c_str(), 0);
  auto spawned = norvane::worker_spawn();
  if (!spawned) {
    std::fprintf(stderr, "%s\n", spawned.error().c_str());
    std::exit(1);
  }
  w.worker = std::move(*spawned);
  norvane::worker_set_repaint(*w.worker, [repaints = w.repaints] {
    std::lock_guard<std::mutex> g(repaints->m);
    ++repaints->count;
    repaints->cv.notify_all();
  });
  return w;
}

// Renders through the PDF thread as the window does: the requests replace the
// document's pending ones, then the caller sleeps until the thread asks for a repaint
// and takes the finished results. A render that fails asks for none: after `limit`
// without a repaint the answer is empty.
inline std::vector<norvane::RenderResult> render_and_wait(BenchWorker& w, std::uint64_t doc_id,
                                                          std::vector<norvane::RenderRequest> requests,
                                                          std::chrono::seconds limit = std::chrono::seconds(60)) {
  // The PDF thread asks for a repaint after every job and background step too, so a
  // repaint is a reason to look, not an answer: it waits until every request has one.
  const std::size_t wanted = requests.size();
  const auto deadline = std::chrono::steady_clock::now() + limit;
  std::unique_lock<std::mutex> g(w.repaints->m);
  std::uint64_t seen = w.repaints->count;
  g.unlock();
  norvane::worker_replace_renders(*w.worker, doc_id, std::move(requests));
  std::vector<norvane::RenderResult> results;
  while (results.size() < wanted) {
    g.lock();
    if (!w.repaints->cv.wait_until(g, deadline, [&] { return w.repaints->count != seen; })) return {};
    seen = w.repaints->count;
    g.unlock();
    for (norvane::RenderResult& r : norvane::worker_take_results(*w.worker)) results.push_back(std::move(r));
  }
  return results;
}

// --- Documents ------------------------------------------------------------------------

inline std::string stream_object(int num, const std::string& data) {
  return std::to_string(num) + " 0 obj\n<< /Length " + std::to_string(data.size()) + " >>\nstream\n" + data +
         "\nendstream\nendobj\n";
}

// The file of objects 1… (whose bodies start at `offsets` of `out`, object 1 the
// catalog) with its cross-reference table and trailer.
inline std::vector<std::uint8_t> finish_pdf(std::string out, const std::vector<std::size_t>& offsets) {
  const std::size_t xref = out.size();
  out += "xref\n0 " + std::to_string(offsets.size() + 1) + "\n0000000000 65535 f \n";
  for (std::size_t off : offsets) {
    char line[24];
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", off);
    out += line;
  }
  out += "trailer\n<< /Size " + std::to_string(offsets.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
  return {out.begin(), out.end()};
}

// A PDF written object by object, each object's offset kept for the cross-reference
// table; objects 1 and 2 are the catalog and the page tree.
struct PdfObjects {
  std::string out = "%PDF-1.7\n";
  std::vector<std::size_t> offsets;
  void add(const std::string& obj) {
    offsets.push_back(out.size());
    out += obj;
  }
  // The catalog and a page tree of `pages` pages, numbered from `first`, `step` apart.
  void catalog_and_pages(int pages, int first, int step) {
    add("1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n");
    std::string kids;
    for (int i = 0; i < pages; ++i) kids += std::to_string(first + step * i) + " 0 R ";
    add("2 0 obj\n<< /Type /Pages /Count " + std::to_string(pages) + " /Kids [" + kids + "] >>\nendobj\n");
  }
  std::vector<std::uint8_t> finish() { return finish_pdf(std::move(out), offsets); }
};

// `pages` US Letter pages, each with 50 lines of text, a few filled and stroked shapes
// and a thin grid.
inline std::vector<std::uint8_t> text_pdf(int pages) {
  std::string content = "0.2 0.3 0.6 rg 72 700 468 40 re f 0 0 0 RG 0.5 w\n";
  for (int i = 0; i < 20; ++i)
    content += std::to_string(72 + i * 23) + " 60 m " + std::to_string(72 + i * 23) + " 120 l S\n";
  content += "0.9 0.2 0.2 rg 400 140 m 500 140 l 450 220 l h f\nBT /F1 10 Tf 12 TL 72 680 Td\n";
  for (int i = 0; i < 50; ++i)
    content += "(Line " + std::to_string(i) + ": The quick brown fox jumps over the lazy dog, again and again.) '\n";
  content += "ET\n";

  PdfObjects pdf;
  pdf.catalog_and_pages(pages, 4, 1);
  pdf.add(stream_object(3, content));  // one content stream shared by every page
  for (int i = 0; i < pages; ++i)
    pdf.add(std::to_string(4 + i) +
            " 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 3 0 R "
            "/Resources << /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> "
            ">> >>\nendobj\n");
  return pdf.finish();
}

// A small pseudo-random sequence, the same on every run from the same seed.
struct Lcg {
  std::uint32_t state = 12345;
  std::uint32_t next(std::uint32_t below) {
    state = state * 1664525u + 1013904223u;
    return (state >> 8) % below;
  }
};

// `width` × `height` RGB pixels of a scanned page: off-white paper with grain and
// dark lines of "text" in rows, as a JPEG of that quality; `seed` picks the grain.
inline std::string scan_jpeg(std::uint32_t width, std::uint32_t height, std::uint32_t line_every,
                             std::uint32_t seed = 12345, int quality = 80) {
  Lcg r{seed};
  std::vector<std::uint8_t> rgb(std::size_t{width} * height * 3);
  for (std::uint32_t y = 0; y < height; ++y) {
    const bool text_row = y % line_every < line_every / 3;
    for (std::uint32_t x = 0; x < width; ++x) {
      std::uint8_t v = static_cast<std::uint8_t>(235 + r.next(12));
      if (text_row && (x / 7 + y / 5) % 5 != 0 && r.next(3) == 0) v = static_cast<std::uint8_t>(30 + r.next(40));
      std::uint8_t* p = &rgb[(std::size_t{y} * width + x) * 3];
      p[0] = v;
      p[1] = v;
      p[2] = static_cast<std::uint8_t>(std::max(0, v - 8));
    }
  }
  auto jpeg = norvane::core::jpeg_encode(rgb, width, height, 3, quality);
  if (!jpeg) {
    std::fprintf(stderr, "the scan could not be encoded\n");
    std::exit(1);
  }
  return *jpeg;
}

// `pages` US Letter pages, each one 2550 × 3300 JPEG of its own (a page scanned at 300
// dpi), as a scanner writes them: about 1.6 MB a page.
inline std::vector<std::uint8_t> scanned_pdf(int pages) {
  PdfObjects pdf;
  pdf.catalog_and_pages(pages, 4, 2);
  pdf.add(stream_object(3, "q 612 0 0 792 0 0 cm /I0 Do Q\n"));  // one content stream shared by every page
  for (int i = 0; i < pages; ++i) {
    const int page = 4 + 2 * i, image = page + 1;
    pdf.add(std::to_string(page) + " 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 3 0 R " +
            "/Resources << /XObject << /I0 " + std::to_string(image) + " 0 R >> >> >>\nendobj\n");
    const std::string jpeg = scan_jpeg(2550, 3300, 42, 12345 + static_cast<std::uint32_t>(i) * 7919, 40);
    pdf.add(std::to_string(image) + " 0 obj\n<< /Type /XObject /Subtype /Image /Width 2550 /Height 3300 " +
            "/ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /DCTDecode /Length " + std::to_string(jpeg.size()) +
            " >>\nstream\n" + jpeg + "\nendstream\nendobj\n");
  }
  return pdf.finish();
}

// The program's own 1000-page sample (a heading and a paragraph on every page) for
// kind 0, 1000 pages of text_pdf's 50 lines each for kind 1, 10,000 such pages for
// kind 2; made on first use.
inline const std::vector<std::uint8_t>& long_doc(std::int64_t kind) {
  static const std::vector<std::uint8_t> chapters = [] {
    auto bytes = norvane::sample_chapters_pdf(1000);
    if (!bytes) {
      std::fprintf(stderr, "%s\n", bytes.error().c_str());
      std::exit(1);
    }
    return *bytes;
  }();
  if (kind == 0) return chapters;
  if (kind == 1) {
    static const std::vector<std::uint8_t> dense = text_pdf(1000);
    return dense;
  }
  static const std::vector<std::uint8_t> longest = text_pdf(10000);
  return longest;
}

// --- Paired runs ----------------------------------------------------------------------
//
// A paired benchmark takes the program's way and PDFium's in turn within each
// iteration, so that a machine whose load changes during the run weighs on both alike.
// On a shared machine the fastest times are the ones other programs disturbed least:
// the ratio is that of the minimum times, and the ratio of the medians is shown beside it.

// The paired runs' figures: minimum times of both ways (counters named with `unit`) and
// the ratios of the minimum and of the median times.
inline void set_ratio_counters(benchmark::State& state, std::vector<double>& ours, std::vector<double>& raw,
                               const std::string& unit) {
  if (ours.empty() || raw.empty()) return;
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

// Keeps the paired runs' ratios, by benchmark name, so they can be printed at the end.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs)
      if (run.run_type == Run::RT_Iteration && !run.error_occurred && run.iterations > 0) {
        auto ratio = run.counters.find("ratio");
        auto median = run.counters.find("ratio_median");
        if (ratio != run.counters.end() && median != run.counters.end())
          ratios[run.benchmark_name()] = {ratio->second.value, median->second.value};
      }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, std::pair<double, double>> ratios;  // minimum, median
};

// One line for each run whose name begins with `prefix`: what was compared, the ratios
// and the target when there is one.
inline void print_ratio(const RatioReporter& r, const std::string& prefix, const char* what,
                        std::optional<double> target = std::nullopt) {
  for (const auto& [name, ratio] : r.ratios) {
    if (name.rfind(prefix, 0) != 0) continue;
    if (target)
      std::printf("%s: %.3fx (medians %.3fx; target at most %.2fx)\n", what, ratio.first, ratio.second, *target);
    else
      std::printf("%s: %.3fx (medians %.3fx)\n", what, ratio.first, ratio.second);
  }
}

}  // namespace norvane_bench
