// PDFium alone, as the benchmarks compare the program against it: the library loaded
// once, a file read whole and page 1 drawn on the calling thread. Needs the PDFium
// set-up only, not the benchmark library, so command-line helpers can use it too.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "pdf/pdfium.h"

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

// The whole file; empty when it can't be read.
inline std::vector<std::uint8_t> read_whole(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Page 1's height in pixels when drawn `width` pixels wide (at least 1), from the size
// PDFium gives without loading the page; 0 when it gives none.
inline int first_page_height(const norvane::Pdfium& p, FPDF_DOCUMENT doc, int width) {
  FS_SIZEF size{};
  if (!p.FPDF_GetPageSizeByIndexF(doc, 0, &size) || size.width <= 0) return 0;
  return std::max(1, static_cast<int>(std::lround(size.height * static_cast<float>(width) / size.width)));
}

// Load page 1, make a w × h bitmap, paint it white and draw the page over it. False when
// the page, the bitmap or its pixels are missing.
inline bool render_direct(const norvane::Pdfium& p, FPDF_DOCUMENT doc, int w, int h) {
  FPDF_PAGE page = p.FPDF_LoadPage(doc, 0);
  if (!page) return false;
  FPDF_BITMAP bitmap = p.FPDFBitmap_CreateEx(w, h, norvane::fpdf::kBitmapBGRA, nullptr, 0);
  if (!bitmap) {
    p.FPDF_ClosePage(page);
    return false;
  }
  p.FPDFBitmap_FillRect(bitmap, 0, 0, w, h, 0xFFFFFFFFul);
  p.FPDF_RenderPageBitmap(bitmap, page, 0, 0, w, h, 0, norvane::fpdf::kAnnot | norvane::fpdf::kReverseByteOrder);
  const bool drawn = p.FPDFBitmap_GetBuffer(bitmap) != nullptr;
  p.FPDFBitmap_Destroy(bitmap);
  p.FPDF_ClosePage(page);
  return drawn;
}

}  // namespace norvane_bench
