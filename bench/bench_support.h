// What several benchmarks share: PDFium loaded once, a PDF thread whose repaint
// requests are counted (so a bench can wait for its renders as the window does), a
// test document of dense text pages and drawing page 1 with PDFium alone.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "pdfium.h"
#include "worker.h"

namespace norvane_bench {

// PDFium, loaded on first use; the program stops when it can't be loaded.
inline const norvane::Pdfium& pdfium() {
  static const norvane::Pdfium* p = [] {
    auto loaded = norvane::pdfium_load();
    if (!loaded) {
      std::fprintf(stderr, "%s\n", loaded.error().c_str());
      std::exit(1);
    }
    return *loaded;
  }();
  return *p;
}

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
inline std::vector<norvane::RenderResult> render_and_wait(
    BenchWorker& w, std::uint64_t doc_id, std::vector<norvane::RenderRequest> requests,
    std::chrono::seconds limit = std::chrono::seconds(60)) {
  std::unique_lock<std::mutex> g(w.repaints->m);
  const std::uint64_t before = w.repaints->count;
  g.unlock();
  norvane::worker_replace_renders(*w.worker, doc_id, std::move(requests));
  g.lock();
  if (!w.repaints->cv.wait_for(g, limit, [&] { return w.repaints->count != before; })) return {};
  g.unlock();
  return norvane::worker_take_results(*w.worker);
}

// --- Documents ------------------------------------------------------------------------

inline std::string stream_object(int num, const std::string& data) {
  return std::to_string(num) + " 0 obj\n<< /Length " + std::to_string(data.size()) +
         " >>\nstream\n" + data + "\nendstream\nendobj\n";
}

// `pages` US Letter pages, each with 50 lines of text, a few filled and stroked shapes
// and a thin grid.
inline std::vector<std::uint8_t> text_pdf(int pages) {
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

// --- PDFium alone ---------------------------------------------------------------------

// PDFium directly on this thread: load page 1, make a w × h bitmap, paint it white and
// draw the page over it.
inline void render_direct(const norvane::Pdfium& p, FPDF_DOCUMENT doc, int w, int h) {
  FPDF_PAGE page = p.FPDF_LoadPage(doc, 0);
  FPDF_BITMAP bitmap = p.FPDFBitmap_CreateEx(w, h, norvane::fpdf::kBitmapBGRA, nullptr, 0);
  p.FPDFBitmap_FillRect(bitmap, 0, 0, w, h, 0xFFFFFFFFul);
  p.FPDF_RenderPageBitmap(bitmap, page, 0, 0, w, h, 0,
                          norvane::fpdf::kAnnot | norvane::fpdf::kReverseByteOrder);
  benchmark::DoNotOptimize(p.FPDFBitmap_GetBuffer(bitmap));
  p.FPDFBitmap_Destroy(bitmap);
  p.FPDF_ClosePage(page);
}

}  // namespace norvane_bench
