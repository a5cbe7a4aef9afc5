// Drawing previews and tiles of pages to RGBA pixels on the PDF thread, and the
// Dark Pages colours for reading in a dark theme.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "pdf/engine.h"
#include "pdf/worker.h"

namespace norvane {

// The RGBA pixels of the request (width × height × 4 bytes, rows top to bottom), or
// none when it cannot be drawn: the document is closed, the page does not exist or
// does not load, or the bitmap cannot be made. A preview (x = kPreviewX) is drawn
// with the page's top-left corner at the bitmap's top-left corner.
std::optional<std::vector<std::uint8_t>> render_tile(Engine& engine, const RenderRequest& req);

// The sentence across the stand-in drawn for a page that PDFium counts but cannot load.
inline constexpr std::string_view kPageNotDrawn = "This page couldn’t be drawn.";

// What the PDF thread's loop draws for one request: render_tile's pixels, except that a
// page that is counted but doesn't load (a damaged file) is drawn as a stand-in of its
// listed size that says "This page couldn’t be drawn.", and marked so.
struct RenderOutcome {
  std::optional<std::vector<std::uint8_t>> pixels;
  bool page_unloadable = false;
};
RenderOutcome render_request(Engine& engine, const RenderRequest& req);

// How long PDFium may draw a page without finishing a drawing of it, counted in the PDF
// thread's own processor time over the slices of its drawings (one let go and begun
// again included), so that a machine busy with other work makes no page too slow: a
// page still drawing then is given up as one that takes too long, and from then on
// drawn, printed and copied as a stand-in that says so.
inline constexpr std::chrono::seconds kMaxPageDrawTime{10};

// The PDF thread's loop draws a request in slices: the first call takes the page as the
// document keeps it loaded for all its requests (pdf/kept_pages.h), loading it when it
// is not, and begins the drawing; each later one goes on with it, until `pause` (asked
// every hundred or so of the page's objects) says to stop for now. Two drawings never
// share a loaded page: one begun while the kept page is in another drawing draws a copy
// loaded apart (the thread's loop begins no request of a page being drawn, so that only
// happens to a request drawn by a job meanwhile). It answers what
// render_request answers once the drawing is finished, and none while it is not; the
// drawing waits with its document meanwhile, and is begun again if the document was
// changed or closed in between. A page whose drawing passes kMaxPageDrawTime is answered
// as its stand-in.
std::optional<RenderOutcome> render_request_slice(Engine& engine, const RenderRequest& req,
                                                  const std::function<bool()>& pause);

// Lets go of the begun drawing of `req`, when there is one: the window no longer asks
// for it.
void render_request_drop(Engine& engine, const RenderRequest& req);

// The self-test's job that draws one request, run with worker_call_sync: it answers
// also when nothing could be drawn (unlike the thread's own loop, which drops a nothing).
inline auto selftest_render_job(RenderRequest req) {
  return [req](Engine& engine) { return render_tile(engine, req); };
}

// Runs selftest_render_job and waits for it; a fault inside the render is raised
// again here, and a PDF thread that has gone raises PdfThreadStopped.
std::optional<std::vector<std::uint8_t>> worker_selftest_render(PdfWorker& worker, const RenderRequest& req);

// The size in pixels of a page `width` × `height` points drawn at `zoom` thousandths:
// each side rounded half away from zero, at least 1.
struct PictureSize {
  std::int32_t width = 1;
  std::int32_t height = 1;
};
PictureSize picture_size(float page_width, float page_height, std::uint32_t zoom);

// Recolours RGBA pixels in place for Dark Pages: inverted, hue turned half way round,
// squeezed into 22..247. Alpha is kept. A trailing partial pixel is left alone.
void dark_pages_filter(std::span<std::uint8_t> rgba);

// The same mapping for one pixel's colour, one pixel at a time (the reference the
// filter's wide path must agree with).
void dark_pages_pixel(std::uint8_t* rgb);

}  // namespace norvane
