// Built with -ffp-contract=off: the Dark Pages arithmetic below must give the same
// colours on every build, so no multiply-add may be fused.
#include "pdf/render.h"

#include "pdf/content_guard.h"
#include "pdf/kept_pages.h"
#include "pdf/page_canvas.h"
#include "platform/thread_cpu_time.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace norvane {

namespace {

// Float to signed 32-bit: fractions dropped, values beyond the range pinned to its
// ends, not-a-number 0.
std::int32_t saturate_i32(float v) {
  if (std::isnan(v)) return 0;
  if (v >= 2147483648.0f) return std::numeric_limits<std::int32_t>::max();
  if (v <= -2147483648.0f) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(v);
}

// Hue turned by 180 degrees (cos = -1, sin = 0), row by row.
constexpr float kRr = -0.574f, kRg = 1.43f, kRb = 0.144f;
constexpr float kGr = 0.426f, kGg = 0.43f, kGb = 0.144f;
constexpr float kBr = 0.426f, kBg = 1.43f, kBb = -0.856f;

// 0..255 squeezed into 22..247.
constexpr std::uint8_t squeeze(int v) { return static_cast<std::uint8_t>(22 + v * 225 / 255); }

int clamp_channel(float v) {
  int i = static_cast<int>(v);  // towards zero; |v| stays below 410
  return i < 0 ? 0 : (i > 255 ? 255 : i);
}

#if defined(__SSE2__)
// Four pixels at once, lane by lane the same operations as dark_pages_pixel.
void dark_pages_4(std::uint8_t* p) {
  const __m128i px = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i low = _mm_set1_epi32(0xFF);
  const __m128i full = _mm_set1_epi32(255);
  const __m128 r = _mm_cvtepi32_ps(_mm_sub_epi32(full, _mm_and_si128(px, low)));
  const __m128 g = _mm_cvtepi32_ps(_mm_sub_epi32(full, _mm_and_si128(_mm_srli_epi32(px, 8), low)));
  const __m128 b = _mm_cvtepi32_ps(_mm_sub_epi32(full, _mm_and_si128(_mm_srli_epi32(px, 16), low)));
  const __m128i alpha = _mm_andnot_si128(_mm_set1_epi32(0x00FFFFFF), px);

  auto row = [&](float kr, float kg, float kb) {
    __m128 s = _mm_add_ps(_mm_mul_ps(_mm_set1_ps(kr), r), _mm_mul_ps(_mm_set1_ps(kg), g));
    s = _mm_add_ps(s, _mm_mul_ps(_mm_set1_ps(kb), b));
    return _mm_cvttps_epi32(s);
  };
  const __m128i ri = row(kRr, kRg, kRb);
  const __m128i gi = row(kGr, kGg, kGb);
  const __m128i bi = row(kBr, kBg, kBb);

  // To 16 bits (the values fit), clamp to 0..255, then 22 + v × 225 / 255 with the
  // division done as a multiply by 0x8081 and a shift by 23 (exact for v × 225 < 2^16).
  const __m128i zero = _mm_setzero_si128();
  const __m128i top = _mm_set1_epi16(255);
  auto squeeze16 = [&](__m128i v) {
    v = _mm_min_epi16(_mm_max_epi16(v, zero), top);
    v = _mm_mullo_epi16(v, _mm_set1_epi16(225));
    v = _mm_srli_epi16(_mm_mulhi_epu16(v, _mm_set1_epi16(static_cast<short>(0x8081))), 7);
    return _mm_add_epi16(v, _mm_set1_epi16(22));
  };
  const __m128i rg = squeeze16(_mm_packs_epi32(ri, gi));
  const __m128i bb = squeeze16(_mm_packs_epi32(bi, bi));
  const __m128i r32 = _mm_unpacklo_epi16(rg, zero);
  const __m128i g32 = _mm_unpackhi_epi16(rg, zero);
  const __m128i b32 = _mm_unpacklo_epi16(bb, zero);
  __m128i out = _mm_or_si128(r32, _mm_slli_epi32(g32, 8));
  out = _mm_or_si128(out, _mm_slli_epi32(b32, 16));
  out = _mm_or_si128(out, alpha);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(p), out);
}
#endif

}  // namespace

void dark_pages_pixel(std::uint8_t* rgb) {
  const float r = static_cast<float>(255 - rgb[0]);
  const float g = static_cast<float>(255 - rgb[1]);
  const float b = static_cast<float>(255 - rgb[2]);
  const float r2 = kRr * r + kRg * g + kRb * b;
  const float g2 = kGr * r + kGg * g + kGb * b;
  const float b2 = kBr * r + kBg * g + kBb * b;
  rgb[0] = squeeze(clamp_channel(r2));
  rgb[1] = squeeze(clamp_channel(g2));
  rgb[2] = squeeze(clamp_channel(b2));
}

void dark_pages_filter(std::span<std::uint8_t> rgba) {
  std::uint8_t* p = rgba.data();
  std::size_t pixels = rgba.size() / 4;
  std::size_t i = 0;
#if defined(__SSE2__)
  for (; i + 4 <= pixels; i += 4) dark_pages_4(p + i * 4);
#endif
  for (; i < pixels; ++i) dark_pages_pixel(p + i * 4);
}

PictureSize picture_size(float page_width, float page_height, std::uint32_t zoom) {
  const float s = static_cast<float>(zoom) / 1000.0f;
  PictureSize size;
  size.width = std::max(saturate_i32(std::round(page_width * s)), 1);
  size.height = std::max(saturate_i32(std::round(page_height * s)), 1);
  return size;
}

// A request made ready to draw: the page loaded (or the stand-in in its place) and the
// bitmap over the pixels handed back; with `begun`, PDFium's drawing of it in steps.
struct PageDrawing {
  const Pdfium& pdfium;
  RenderRequest req;
  FPDF_DOCUMENT doc = nullptr;  // the document the page was loaded from
  std::optional<TooLargeStandIn> stand_in;
  // The loaded page drawn: the document's kept one, or one loaded apart while the kept
  // one is in another drawing. None for a stand-in.
  std::shared_ptr<LoadedPage> loaded;
  FPDF_PAGE page = nullptr;  // the loaded page or the stand-in's
  bool unloadable = false;
  std::vector<std::uint8_t> pixels;
  FPDF_BITMAP bitmap = nullptr;
  std::int32_t ox = 0, oy = 0;
  PictureSize picture;
  bool begun = false;

  PageDrawing(const Pdfium& p, const RenderRequest& r) : pdfium(p), req(r) {}
  PageDrawing(const PageDrawing&) = delete;
  PageDrawing& operator=(const PageDrawing&) = delete;
  ~PageDrawing() {
    end_steps();
    if (bitmap) pdfium.FPDFBitmap_Destroy(bitmap);
  }

  // Begins PDFium's drawing in steps; the loaded page takes no other drawing meanwhile.
  int begin_steps(IFSDK_PAUSE* pause) {
    begun = true;
    if (loaded) loaded->drawing = true;
    return pdfium.FPDF_RenderPageBitmap_Start(bitmap, page, ox, oy, picture.width, picture.height, 0, kDrawFlags,
                                              pause);
  }
  // Ends the drawing in steps, finished or not: the page is free for the next drawing.
  void end_steps() {
    if (!begun) return;
    pdfium.FPDF_RenderPage_Close(page);
    begun = false;
    if (loaded) loaded->drawing = false;
  }

  static constexpr int kDrawFlags = kPageDrawFlags;
};

void PageDrawingDelete::operator()(PageDrawing* drawing) const noexcept { delete drawing; }

namespace {

constexpr int kDrawFlags = kPageDrawFlags;

// The request made ready to draw. With `unloadable`, a page that is counted but doesn't
// load is made ready as a stand-in and so marked; without it, such a page gives nothing.
std::unique_ptr<PageDrawing> prepare_drawing(Engine& engine, const RenderRequest& req, bool unloadable) {
  Expected<OpenDoc*> found = engine_doc(engine, req.doc_id);
  if (!found) return nullptr;
  const OpenDoc& doc = **found;
  const Pdfium& pdfium = engine.pdfium;
  auto d = std::make_unique<PageDrawing>(pdfium, req);
  d->doc = doc.doc;

  // The whole 64-bit index is checked: an index past the page count never wraps
  // round onto an existing page.
  const int count = pdfium.FPDF_GetPageCount(doc.doc);
  if (count <= 0 || req.page >= static_cast<std::uint64_t>(count)) return nullptr;
  // A page whose content is too large to read is not loaded: a stand-in of its size,
  // which comes from the page list without reading the content, says so in its place.
  const bool fits = engine_page_fits(doc, req.page);
  FS_SIZEF listed{0, 0};
  if (!fits && !pdfium.FPDF_GetPageSizeByIndexF(doc.doc, static_cast<int>(req.page), &listed)) return nullptr;
  if (!fits)
    d->stand_in.emplace(pdfium, listed.width, listed.height, stand_in_line(engine_page_unfit_reason(doc, req.page)));
  if (fits) {
    // The page as loaded for every request of it, made ready to draw when it was loaded;
    // while another drawing of it is under way, this one draws a page loaded apart.
    d->loaded = engine_kept_page(doc, req.page);
    if (d->loaded && d->loaded->drawing) d->loaded = engine_page_apart(doc, req.page);
    d->page = d->loaded ? d->loaded->page : nullptr;
  } else {
    d->page = d->stand_in->page;
  }
  if (!d->page && fits && unloadable) {
    // Counted but not loadable (a damaged cross-reference table, a page tree that loops):
    // a stand-in says so, at the listed size when the page list has one.
    d->unloadable = true;
    if (!pdfium.FPDF_GetPageSizeByIndexF(doc.doc, static_cast<int>(req.page), &listed) || !(listed.width >= 1) ||
        !(listed.height >= 1) || !(listed.width <= 14400) || !(listed.height <= 14400))
      listed = FS_SIZEF{612, 792};
    d->stand_in.emplace(pdfium, listed.width, listed.height, kPageNotDrawn);
    d->page = d->stand_in->page;
  }
  if (!d->page) return nullptr;

  const std::optional<CanvasPlan> plan = canvas_plan(pdfium, d->page, req);
  if (!plan) return nullptr;
  d->picture = plan->picture;
  d->ox = plan->ox;
  d->oy = plan->oy;
  // PDFium draws straight into the list we hand back.
  try {
    d->pixels.assign(static_cast<std::size_t>(plan->size), plan->covered ? 0xFF : 0x00);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  d->bitmap = canvas_bitmap(pdfium, *plan, req, d->pixels.data());
  if (!d->bitmap) return nullptr;
  return d;
}

// The drawn request's pixels, with the form's fields drawn over the page.
std::vector<std::uint8_t> finish_drawing(Engine& engine, PageDrawing& d) {
  const Pdfium& pdfium = d.pdfium;
  d.end_steps();
  Expected<OpenDoc*> found = engine_doc(engine, d.req.doc_id);
  if (found && (*found)->form && (*found)->doc == d.doc && !d.stand_in)
    pdfium.FPDF_FFLDraw((*found)->form, d.bitmap, d.page, d.ox, d.oy, d.picture.width, d.picture.height, 0, kDrawFlags);
  pdfium.FPDFBitmap_Destroy(d.bitmap);
  d.bitmap = nullptr;
  if (d.req.dark) dark_pages_filter(d.pixels);
  return std::move(d.pixels);
}

// The request drawn at once. With `unloadable`, a page that is counted but doesn't load
// is drawn as a stand-in and `*unloadable` set; without it, such a page gives nothing.
std::optional<std::vector<std::uint8_t>> draw_request(Engine& engine, const RenderRequest& req, bool* unloadable) {
  std::unique_ptr<PageDrawing> d = prepare_drawing(engine, req, unloadable != nullptr);
  if (!d) return std::nullopt;
  if (unloadable) *unloadable = d->unloadable;
  d->pdfium.FPDF_RenderPageBitmap(d->bitmap, d->page, d->ox, d->oy, d->picture.width, d->picture.height, 0, kDrawFlags);
  return finish_drawing(engine, *d);
}

// Hands PDFium's question whether to stop to the thread's own.
struct PauseAsk : IFSDK_PAUSE {
  const std::function<bool()>* ask = nullptr;
};
FPDF_BOOL pause_now(IFSDK_PAUSE* self) {
  const PauseAsk* p = static_cast<PauseAsk*>(self);
  try {
    return (*p->ask)() ? 1 : 0;
  } catch (...) {
    return 1;
  }
}

}  // namespace

std::optional<std::vector<std::uint8_t>> render_tile(Engine& engine, const RenderRequest& req) {
  return draw_request(engine, req, nullptr);
}

RenderOutcome render_request(Engine& engine, const RenderRequest& req) {
  RenderOutcome out;
  bool unloadable = false;
  out.pixels = draw_request(engine, req, &unloadable);
  out.page_unloadable = unloadable && out.pixels.has_value();
  return out;
}

std::optional<RenderOutcome> render_request_slice(Engine& engine, const RenderRequest& req,
                                                  const std::function<bool()>& pause) {
  Expected<OpenDoc*> found = engine_doc(engine, req.doc_id);
  if (!found) return RenderOutcome{};
  OpenDoc& doc = **found;
  std::unique_ptr<PageDrawing, PageDrawingDelete> d;
  if (auto it =
          std::find_if(doc.drawings.begin(), doc.drawings.end(), [&req](const auto& held) { return held->req == req; });
      it != doc.drawings.end()) {
    d = std::move(*it);
    doc.drawings.erase(it);
  } else {
    std::unique_ptr<PageDrawing> ready = prepare_drawing(engine, req, true);
    if (!ready) return RenderOutcome{};
    if (ready->stand_in) {
      // A stand-in is one line of text: drawn at once.
      ready->pdfium.FPDF_RenderPageBitmap(ready->bitmap, ready->page, ready->ox, ready->oy, ready->picture.width,
                                          ready->picture.height, 0, kDrawFlags);
      RenderOutcome out;
      out.page_unloadable = ready->unloadable;
      out.pixels = finish_drawing(engine, *ready);
      return out;
    }
    d.reset(ready.release());
  }
  const Pdfium& pdfium = d->pdfium;
  PauseAsk ask;
  ask.version = 1;
  ask.NeedToPauseNow = pause_now;
  ask.user = nullptr;
  ask.ask = &pause;
  // The time a page takes to draw is the PDF thread's own time in PDFium's drawing: a
  // busy machine that gives the thread less of its time makes no page too slow.
  const std::chrono::nanoseconds started = platform::thread_cpu_time();
  const int status = d->begun ? pdfium.FPDF_RenderPage_Continue(d->page, &ask) : d->begin_steps(&ask);
  const auto spent =
      std::chrono::duration_cast<std::chrono::steady_clock::duration>(platform::thread_cpu_time() - started);
  // The time counts for the page across drawings of it let go and begun again.
  const auto page_spent = content_guard_page_drawing(doc, req.page, spent, status != fpdf::kRenderToBeContinued);
  if (status == fpdf::kRenderToBeContinued) {
    if (page_spent < kMaxPageDrawTime) {
      doc.drawings.push_back(std::move(d));
      return std::nullopt;
    }
    // Drawn too long: the page is given up, and its stand-in says why; the page loaded
    // for it goes.
    d.reset();
    content_guard_page_too_slow(doc, req.page);
    doc.kept.forget(req.page);
    return render_request(engine, req);
  }
  RenderOutcome out;
  out.pixels = finish_drawing(engine, *d);
  return out;
}

void render_request_drop(Engine& engine, const RenderRequest& req) {
  Expected<OpenDoc*> found = engine_doc(engine, req.doc_id);
  if (!found) return;
  std::erase_if((*found)->drawings, [&req](const auto& held) { return held->req == req; });
}

std::optional<std::vector<std::uint8_t>> worker_selftest_render(PdfWorker& worker, const RenderRequest& req) {
  return worker_call_sync(worker, selftest_render_job(req));
}

}  // namespace norvane
