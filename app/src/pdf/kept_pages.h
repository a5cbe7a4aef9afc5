// Pages kept loaded between requests. PDFium parses a page's content when it loads the
// page and keeps with the loaded page what it parsed and the images it decoded to draw
// it. The preview, the tiles and the thumbnail of a page, and the reading of its text
// and links, all go through the one loaded page while it is kept, so a heavy page is
// parsed once and its pictures decoded once. A few pages are kept per open document,
// bounded by their count and an estimate of what they hold; they are all closed when the
// document is changed in place or closed. Used on the PDF thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "pdf/pdfium_api.h"

namespace norvane {

struct OpenDoc;

// One page loaded by PDFium, closed when its last holder lets it go.
struct LoadedPage {
  const Pdfium& pdfium;
  FPDF_PAGE page = nullptr;
  std::uint64_t index = 0;
  // An estimate of the memory PDFium holds for the page: its objects as parsed and its
  // images as decoded once drawn.
  std::uint64_t bytes = 0;
  // Whether a drawing in steps is under way on the page. PDFium keeps one such drawing
  // per loaded page, and any drawing of the page replaces it: until it is finished no
  // other drawing may use this page.
  bool drawing = false;

  LoadedPage(const Pdfium& p, FPDF_PAGE loaded, std::uint64_t at) : pdfium(p), page(loaded), index(at) {}
  LoadedPage(const LoadedPage&) = delete;
  LoadedPage& operator=(const LoadedPage&) = delete;
  ~LoadedPage();
};

// At most this many pages are kept per document, and the oldest are let go once the
// kept ones hold more than kKeptPagesBytes by estimate (the page used last always
// stays, however large).
inline constexpr std::size_t kKeptPagesMax = 6;
inline constexpr std::uint64_t kKeptPagesBytes = 256ull << 20;

// The pages a document keeps loaded, the one used last at the end.
class KeptPages {
 public:
  KeptPages() = default;
  KeptPages(const KeptPages&) = delete;
  KeptPages& operator=(const KeptPages&) = delete;

  // The kept page `index`, now the one used last; null when it is not kept.
  std::shared_ptr<LoadedPage> find(std::uint64_t index);
  // Keeps `page` as the one used last, letting the oldest go past the bounds. A page let
  // go that a drawing still holds is closed when that drawing ends.
  void keep(std::shared_ptr<LoadedPage> page);
  // Lets page `index` go, when it is kept.
  void forget(std::uint64_t index);
  // Lets every page go.
  void clear();

  std::size_t size() const { return pages_.size(); }
  // How many times a page of the document was loaded through this file (kept, apart or
  // to read), since it was opened.
  std::uint64_t loads() const { return loads_; }
  void count_load() { ++loads_; }

 private:
  std::vector<std::shared_ptr<LoadedPage>> pages_;
  std::uint64_t loads_ = 0;
};

// Page `index` loaded and made ready to draw: the rectangles of markup that PDFium draws
// itself fitted to it (pdf/markup_rects.h) and images too large to draw left out
// (pdf/oversized_images.h). The kept page when there is one, else loaded now and kept.
// Null when the page is past the page count, does not load, or its content does not fit
// (engine_load_page). What it gives is only ever drawn or read: nothing may write its
// objects back into the document.
std::shared_ptr<LoadedPage> engine_kept_page(const OpenDoc& doc, std::uint64_t index);

// The same made ready to draw but not kept: for a drawing of a page whose kept copy is
// in the middle of another drawing.
std::shared_ptr<LoadedPage> engine_page_apart(const OpenDoc& doc, std::uint64_t index);

// Page `index` to read (its text, links, size, annotations): the kept page when there is
// one, else the page loaded for this reading alone, closed when let go. Null as
// engine_load_page gives null. Nothing may change the page through it.
std::shared_ptr<LoadedPage> engine_page_to_read(const OpenDoc& doc, std::uint64_t index);

// Lets go of the document's kept pages: it is about to change in place or to close.
void engine_close_kept_pages(const OpenDoc& doc);

}  // namespace norvane
