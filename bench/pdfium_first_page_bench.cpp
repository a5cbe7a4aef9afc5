// PDFium alone on the start-up path of a document: set up the library, read the file,
// load it and render page 1 at a width in pixels (the page view's 480-px preview),
// then print the milliseconds since the process began, on the same clock as the
// program's "first page drawn" line.
//
//   norvane_bench_pdfium_first_page FILE.pdf [WIDTH]
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "pdfium.h"
#include "startup_timing.h"

int main(int argc, char** argv) {
  const auto launched = std::chrono::steady_clock::now();
  if (argc < 2) {
    std::fputs("usage: norvane_bench_pdfium_first_page FILE.pdf [WIDTH]\n", stderr);
    return 2;
  }
  const int width = argc > 2 ? std::atoi(argv[2]) : 480;
  auto loaded = norvane::pdfium_load();
  if (!loaded) {
    std::fprintf(stderr, "%s\n", loaded.error().c_str());
    return 1;
  }
  const auto& p = **loaded;
  std::ifstream in(argv[1], std::ios::binary);
  const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  FPDF_DOCUMENT doc = p.FPDF_LoadMemDocument64(bytes.data(), bytes.size(), nullptr);
  if (!doc) {
    std::fputs("the file did not load\n", stderr);
    return 1;
  }
  FPDF_PAGE page = p.FPDF_LoadPage(doc, 0);
  const float pw = p.FPDF_GetPageWidthF(page), ph = p.FPDF_GetPageHeightF(page);
  const int height = std::max(1, static_cast<int>(std::lround(ph * static_cast<float>(width) / std::max(pw, 1.0f))));
  FPDF_BITMAP bitmap = p.FPDFBitmap_CreateEx(width, height, norvane::fpdf::kBitmapBGRA, nullptr, 0);
  p.FPDFBitmap_FillRect(bitmap, 0, 0, width, height, 0xFFFFFFFFul);
  p.FPDF_RenderPageBitmap(bitmap, page, 0, 0, width, height, 0,
                          norvane::fpdf::kAnnot | norvane::fpdf::kReverseByteOrder);
  const auto* pixels = static_cast<const unsigned char*>(p.FPDFBitmap_GetBuffer(bitmap));
  const bool drawn = pixels && pixels[0] + 1 > 0;
  const auto ms = norvane::ms_since_process_start(launched);
  p.FPDFBitmap_Destroy(bitmap);
  p.FPDF_ClosePage(page);
  p.FPDF_CloseDocument(doc);
  std::printf("pdfium first page %dx%d %s in %llu ms after launch\n", width, height, drawn ? "rendered" : "failed",
              static_cast<unsigned long long>(ms));
  return 0;
}
