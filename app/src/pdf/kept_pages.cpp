#include "pdf/kept_pages.h"

#include <algorithm>
#include <climits>
#include <utility>

#include "pdf/content_guard.h"
#include "pdf/engine.h"
#include "pdf/oversized_images.h"
#include "pdf/page_canvas.h"
#include "pdf/page_reading.h"

namespace norvane {

namespace {

// What PDFium holds for one parsed object (a path with its points and its shared
// states, a text run, an image's dictionary), and for the page besides its objects.
constexpr std::uint64_t kBytesPerObject = 400;
constexpr std::uint64_t kBytesPerPage = 64u << 10;
// An image is kept decoded once drawn, at up to four bytes a pixel.
constexpr std::uint64_t kBytesPerImagePixel = 4;

// The estimate of LoadedPage::bytes: the page's objects, those inside its forms
// included, and the pixels of its images. Read under one taking of PDFium's lock: a
// heavy page has hundreds of thousands of objects.
std::uint64_t estimate_bytes(const Pdfium& pdfium, FPDF_PAGE page) {
  return pdfium.with_lock([page](const PdfiumFunctions& f) {
    std::uint64_t objects = 0, pixels = 0;
    std::vector<FPDF_PAGEOBJECT> forms;
    auto look = [&](FPDF_PAGEOBJECT object) {
      if (!object) return;
      ++objects;
      const int type = f.FPDFPageObj_GetType(object);
      if (type == fpdf::kPageObjForm) {
        forms.push_back(object);
      } else if (type == fpdf::kPageObjImage) {
        unsigned int width = 0, height = 0;
        if (f.FPDFImageObj_GetImagePixelSize(object, &width, &height)) pixels += std::uint64_t{width} * height;
      }
    };
    for (int i = 0, n = f.FPDFPage_CountObjects(page); i < n; ++i) look(f.FPDFPage_GetObject(page, i));
    // Forms are gone through from a list rather than by calls within calls, however
    // deeply they nest; a form drawn twice is one object each time, as PDFium parses it.
    while (!forms.empty()) {
      FPDF_PAGEOBJECT form = forms.back();
      forms.pop_back();
      for (int i = 0, n = f.FPDFFormObj_CountObjects(form); i < n; ++i)
        look(f.FPDFFormObj_GetObject(form, static_cast<unsigned long>(i)));
    }
    return kBytesPerPage + objects * kBytesPerObject + std::min(pixels, kMaxDrawnImagePixels) * kBytesPerImagePixel;
  });
}

std::shared_ptr<LoadedPage> load_alone(const OpenDoc& doc, std::uint64_t index) {
  if (index > static_cast<std::uint64_t>(INT_MAX)) return nullptr;
  FPDF_PAGE page = engine_load_page(doc, index);
  if (!page) return nullptr;
  doc.kept.count_load();
  return std::make_shared<LoadedPage>(*doc.pdfium, page, index);
}

// Loaded and made ready to draw (see engine_kept_page).
std::shared_ptr<LoadedPage> load_to_draw(const OpenDoc& doc, std::uint64_t index) {
  std::shared_ptr<LoadedPage> loaded = load_alone(doc, index);
  if (!loaded) return nullptr;
  ready_loaded_page(loaded->pdfium, loaded->page);
  loaded->bytes = estimate_bytes(loaded->pdfium, loaded->page);
  return loaded;
}

}  // namespace

LoadedPage::~LoadedPage() {
  if (page) pdfium.FPDF_ClosePage(page);
}

std::shared_ptr<LoadedPage> KeptPages::find(std::uint64_t index) {
  auto it = std::find_if(pages_.begin(), pages_.end(), [index](const auto& kept) { return kept->index == index; });
  if (it == pages_.end()) return nullptr;
  std::rotate(it, it + 1, pages_.end());
  return pages_.back();
}

void KeptPages::keep(std::shared_ptr<LoadedPage> page) {
  forget(page->index);
  pages_.push_back(std::move(page));
  std::uint64_t bytes = 0;
  for (const auto& kept : pages_) bytes += kept->bytes;
  while (pages_.size() > 1 && (pages_.size() > kKeptPagesMax || bytes > kKeptPagesBytes)) {
    bytes -= pages_.front()->bytes;
    pages_.erase(pages_.begin());
  }
}

void KeptPages::forget(std::uint64_t index) {
  std::erase_if(pages_, [index](const auto& kept) { return kept->index == index; });
}

void KeptPages::clear() { pages_.clear(); }

std::shared_ptr<LoadedPage> engine_kept_page(const OpenDoc& doc, std::uint64_t index) {
  // Asked first each time: a page found to take too long to draw is no longer given out.
  if (!engine_page_fits(doc, index)) return nullptr;
  if (std::shared_ptr<LoadedPage> kept = doc.kept.find(index)) return kept;
  std::shared_ptr<LoadedPage> loaded = load_to_draw(doc, index);
  if (loaded) doc.kept.keep(loaded);
  return loaded;
}

std::shared_ptr<LoadedPage> engine_page_apart(const OpenDoc& doc, std::uint64_t index) {
  return load_to_draw(doc, index);
}

std::shared_ptr<LoadedPage> engine_page_to_read(const OpenDoc& doc, std::uint64_t index) {
  // A heavy page is loaded only where it is drawn, apart: reading it finds nothing.
  if (!engine_page_fits(doc, index) || engine_page_heavy(doc, index)) return nullptr;
  if (std::shared_ptr<LoadedPage> kept = doc.kept.find(index)) return kept;
  return load_alone(doc, index);
}

void engine_close_kept_pages(const OpenDoc& doc) {
  doc.kept.clear();
  if (doc.readings) doc.readings->clear();
}

}  // namespace norvane
