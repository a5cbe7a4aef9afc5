// PDFium alone on the start-up path of a document: set up the library, read the file,
// load it and render page 1 at a width in pixels (the page view's 480-px preview),
// then print the milliseconds since the process began, on the same clock as the
// program's "first page drawn" line. Used by view_first_page.sh; not a benchmark.
//
//   norvane_pdfium_first_page FILE.pdf [WIDTH]
//   norvane_pdfium_first_page --write-text-pdf PAGES FILE.pdf   (bench_support.h's text_pdf)
//   norvane_pdfium_first_page --write-scanned-pdf PAGES FILE.pdf   (bench_support.h's scanned_pdf)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "bench_pdfium.h"
#include "bench_support.h"
#include "shell/startup_timing.h"
#include "view/view_tiles.h"

int main(int argc, char** argv) {
  const auto launched = std::chrono::steady_clock::now();
  const bool text = argc == 4 && std::string_view(argv[1]) == "--write-text-pdf";
  if (text || (argc == 4 && std::string_view(argv[1]) == "--write-scanned-pdf")) {
    const std::vector<std::uint8_t> bytes =
        text ? norvane_bench::text_pdf(std::atoi(argv[2])) : norvane_bench::scanned_pdf(std::atoi(argv[2]));
    std::FILE* out = std::fopen(argv[3], "wb");
    const bool written = out && std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    if (out && std::fclose(out) != 0) return 1;
    return written ? 0 : 1;
  }
  const int width = argc > 2 ? std::atoi(argv[2]) : static_cast<int>(norvane::kPreviewWidth);
  if (argc < 2 || argc > 3 || width <= 0) {
    std::fputs("usage: norvane_pdfium_first_page FILE.pdf [WIDTH]\n", stderr);
    return 2;
  }
  const norvane::Pdfium& p = norvane_bench::pdfium();
  const std::vector<std::uint8_t> bytes = norvane_bench::read_whole(argv[1]);
  FPDF_DOCUMENT doc = p.FPDF_LoadMemDocument64(bytes.data(), bytes.size(), nullptr);
  if (!doc) {
    std::fprintf(stderr, "%s did not load\n", argv[1]);
    return 1;
  }
  const int height = norvane_bench::first_page_height(p, doc, width);
  const bool drawn = height > 0 && norvane_bench::render_direct(p, doc, width, height);
  const auto ms = norvane::ms_since_process_start(launched);
  p.FPDF_CloseDocument(doc);
  if (!drawn) {
    std::fprintf(stderr, "page 1 of %s was not rendered\n", argv[1]);
    return 1;
  }
  std::printf("pdfium first page %dx%d rendered in %llu ms after launch\n", width, height,
              static_cast<unsigned long long>(ms));
  return 0;
}
