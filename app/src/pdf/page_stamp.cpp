/*
 * Hashes a page's box and its objects' types and bounds into one number, and collects these
 * numbers for lists of pages. The lists come back in the order asked for, with 0 where there is no
 * stamp. A page is either loaded and hashed here, or its stamp is taken from a reading made in its
 * drawing process.
 */
#include "pdf/page_stamp.h"
#include "pdf/content_guard.h"

#include <cmath>
#include <memory>
#include <utility>

#include "pdf/doc.h"
#include "pdf/page_reading.h"

namespace norvane {

namespace {

// Each byte is mixed in by xor and then multiplied, so the order of the values counts: the same
// boxes in another order give another stamp.
struct Fnv {
  std::uint64_t h = 1469598103934665603ull;
  void add(std::int64_t v) {
    for (int i = 0; i < 8; ++i) {
      h ^= static_cast<std::uint8_t>(static_cast<std::uint64_t>(v) >> (8 * i));
      h *= 1099511628211ull;
    }
  }
  // Hundredths of a point: the same content gives the same numbers.
  void add_point(float v) { add(std::isfinite(v) ? std::llround(double(v) * 100.0) : 0); }
};

std::uint64_t stamp_page(const Pdfium& pdfium, const OpenDoc& doc, std::uint64_t index) {
  PageCloser page{pdfium, engine_load_page(doc, index)};
  return page.page ? page_stamp_of(pdfium, page.page) : 0;
}

}  // namespace

std::uint64_t page_stamp_of(const Pdfium& pdfium, FPDF_PAGE page) {
  Fnv fnv;
  const PageGeometry g = page_geometry(pdfium, page);
  for (float v : {g.x0, g.y0, g.x1, g.y1}) fnv.add_point(v);
  const int count = pdfium.FPDFPage_CountObjects(page);
  for (int i = 0; i < count; ++i) {
    FPDF_PAGEOBJECT obj = pdfium.FPDFPage_GetObject(page, i);
    if (!obj) continue;
    const int type = pdfium.FPDFPageObj_GetType(obj);
    // Left out before anything is added. The index is not hashed either, so a new path that shifts
    // the later objects changes nothing.
    if (type == fpdf::kPageObjPath) continue;
    float l = 0, b = 0, r = 0, t = 0;
    if (!pdfium.FPDFPageObj_GetBounds(obj, &l, &b, &r, &t)) continue;
    fnv.add(type);
    for (float v : {l, b, r, t}) fnv.add_point(v);
  }
  // 0 stands for a page that could not be read.
  return fnv.h == 0 ? 1 : fnv.h;
}

Expected<std::vector<std::uint64_t>> page_stamps_job(Engine& engine, std::uint64_t id,
                                                     std::span<const std::uint64_t> pages) {
  auto doc = engine_doc(engine, id);
  if (!doc) return unexpected(doc.error());
  const std::uint64_t count = pdfium_page_count(engine.pdfium, (*doc)->doc);
  std::vector<std::uint64_t> out;
  out.reserve(pages.size());
  for (std::uint64_t p : pages) out.push_back(p < count ? stamp_page(engine.pdfium, **doc, p) : 0);
  return out;
}

void page_stamps_read(Engine& engine, std::uint64_t id, std::vector<std::uint64_t> pages, PageStampsDone done) {
  if (Expected<OpenDoc*> doc = engine_doc(engine, id); !doc) return done(unexpected(doc.error()));
  auto stamps = std::make_shared<std::vector<std::uint64_t>>(pages.size(), 0);
  // The walk takes `pages` over and reports only a place in the list, so a copy is kept to find
  // the page number.
  const std::vector<std::uint64_t> asked = pages;
  engine_walk_readings(
      engine, id, std::move(pages),
      [id, stamps, asked](Engine& e, std::size_t at, const PageReading* reading) {
        // Null means the page is read on this thread, so it is stamped here. If the document was
        // closed meanwhile, the entry keeps its 0.
        if (reading) {
          (*stamps)[at] = reading->stamp;
        } else if (Expected<OpenDoc*> doc = engine_doc(e, id); doc) {
          const std::uint64_t count = pdfium_page_count(e.pdfium, (*doc)->doc);
          (*stamps)[at] = asked[at] < count ? stamp_page(e.pdfium, **doc, asked[at]) : 0;
        }
      },
      [stamps, done = std::move(done)](Engine&) mutable { done(std::move(*stamps)); });
}

// Must not be called from a job on the PDF thread, which would then wait for itself.
Expected<std::vector<std::uint64_t>> worker_page_stamps(PdfWorker& worker, std::uint64_t id,
                                                        std::vector<std::uint64_t> pages) {
  return worker_call_handed<std::vector<std::uint64_t>>(
      worker, [id, pages = std::move(pages)](Engine& engine, HandedAnswer<std::vector<std::uint64_t>> answer) mutable {
        // The job can end before the stamps are in, so `answer` moves into the callback and is
        // called from there.
        page_stamps_read(engine, id, std::move(pages),
                         [answer = std::move(answer)](Expected<std::vector<std::uint64_t>> stamps) mutable {
                           answer(std::move(stamps));
                         });
      });
}

}  // namespace norvane
