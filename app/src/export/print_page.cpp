/*
 * Carries one page from an open PDF to a printer document. print_page does it in one go: it loads
 * and adjusts the page, lets print_page_begin start the printer page and plan its placement, makes
 * a one-page PDF or a BGRA picture, and has print_page_finish send it. The same begin and finish
 * also work around print_page_product, for callers that make the product separately. A
 * PrintPageSetUp ties the steps together, since the product must have the form and size it names.
 * PrintDocGuard holds the device across pages and remembers the orientation last set.
 */
#include "export/print_page.h"
#include "pdf/content_guard.h"
#include "pdf/markup_rects.h"
#include "pdf/oversized_images.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <vector>

#include "pdf/combine.h"
#include "pdf/doc.h"
#include "platform/raster_pdf_device.h"

namespace norvane {

// The document held so far is abandoned first, since replacing the pointer alone would destroy its
// device without abort_doc. The source is left with a null device, so its own destructor abandons
// nothing.
PrintDocGuard& PrintDocGuard::operator=(PrintDocGuard&& other) noexcept {
  if (this != &other) {
    abandon();
    device = std::move(other.device);
    device_mode = other.device_mode;
    finished = other.finished;
    landscape = other.landscape;
    end_failure = std::move(other.end_failure);
  }
  return *this;
}

void PrintDocGuard::abandon() {
  if (device && !finished) {
    // Set before the call, so a later abandon or end cannot close the same document a second time.
    finished = true;
    device->abort_doc();
  }
  device.reset();
}

// Gives 0, the same as a failure, when there is no device or the document is already finished. The
// failure text is copied before the device is released, because end_failure_or is asked after
// that.
int PrintDocGuard::end() {
  if (!device || finished) return 0;
  finished = true;
  const int result = device->end_doc();
  if (result <= 0) end_failure = device->failure();
  device.reset();
  return result;
}

std::string PrintDocGuard::end_failure_or(std::string_view fallback) const {
  return end_failure.empty() ? std::string(fallback) : end_failure;
}

namespace {

// The device's reason for a failure it answered, or `fallback`.
std::string device_failure_or(const platform::PrintDevice& device, std::string_view fallback) {
  std::string why = device.failure();
  return why.empty() ? std::string(fallback) : why;
}

}  // namespace

Expected<PrintDocGuard> print_start_doc(std::unique_ptr<platform::PrintDevice> device, bool device_mode,
                                        const std::string& name) {
  PrintDocGuard guard;
  guard.device_mode = device_mode;
  if (!device || device->start_doc(name) <= 0) {
    guard.finished = true;  // nothing was started: nothing to abandon
    return unexpected(device ? device_failure_or(*device, "The printer didn’t accept the document.")
                             : std::string("The printer didn’t accept the document."));
  }
  guard.device = std::move(device);
  return guard;
}

std::int32_t nearest_i32(float v) {
  if (std::isnan(v)) return 0;
  const float r = std::round(v);  // halves away from zero
  // 2147483520 is the largest float below 2^31. The next float is 2^31 itself, which doesn't fit,
  // and casting it would be undefined behaviour.
  if (r > 2147483520.0f) return std::numeric_limits<std::int32_t>::max();
  if (r < -2147483648.0f) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(r);
}

PrintPlan print_plan(float page_width, float page_height, platform::DeviceCaps caps) {
  const float W = page_width, H = page_height;
  // The lower bounds keep the divisions and the fit positive even if a device reports zero or
  // negative values.
  const float dx = static_cast<float>(std::max(caps.dpi_x, 72));
  const float dy = static_cast<float>(std::max(caps.dpi_y, 72));
  const float aw = static_cast<float>(std::max(caps.width, 1));
  const float ah = static_cast<float>(std::max(caps.height, 1));

  PrintPlan plan;
  // Turned only when page and printable area have opposite orientations. A page within one point
  // of square is left as it is, since turning it would gain nothing.
  plan.turn = std::fabs(W - H) > 1.0f && (W > H) != (aw > ah);
  const float across = plan.turn ? H : W;
  const float down = plan.turn ? W : H;
  const float fw = across / 72.0f * dx;
  const float fh = down / 72.0f * dy;
  // A 612 × 792 point page at 300 dpi needs 2550 × 3300 pixels. On a printable area of 2400 × 3000
  // the ratios are 0.941 and 0.909, so fit is 0.909, the drawn rectangle 2318 × 3000 and its
  // corner (41, 0). On a larger area the limit of 1 keeps the page at its real size.
  plan.fit = std::fmin(std::fmin(aw / fw, ah / fh), 1.0f);  // fmin passes over a not-a-number side
  // Rendering stops at 300 dpi to bound the picture's memory. At 600 dpi the bitmap has half the
  // drawn rectangle's pixels per side, and the device stretches it.
  plan.scale = plan.fit * std::min(dx, 300.0f) / 72.0f;
  // The outer maximum covers a not-a-number width: it passes through the inner one, nearest_i32
  // makes it 0, and the bitmap still gets one pixel.
  plan.bitmap_w = std::max(nearest_i32(std::max(std::round(W * plan.scale), 1.0f)), 1);
  plan.bitmap_h = std::max(nearest_i32(std::max(std::round(H * plan.scale), 1.0f)), 1);
  const float draw_w = plan.fit * fw;
  const float draw_h = plan.fit * fh;
  plan.x = nearest_i32((aw - draw_w) * 0.5f);
  plan.y = nearest_i32((ah - draw_h) * 0.5f);
  plan.draw_w = nearest_i32(draw_w);
  plan.draw_h = nearest_i32(draw_h);
  return plan;
}

std::vector<std::uint8_t> turn_quarter_clockwise(const std::uint8_t* pixels, std::int32_t width, std::int32_t height) {
  const std::size_t w = static_cast<std::size_t>(width), h = static_cast<std::size_t>(height);
  std::vector<std::uint8_t> out(w * h * 4, 255);
  for (std::size_t y = 0; y < h; ++y) {
    for (std::size_t x = 0; x < w; ++x) {
      const std::uint8_t* from = pixels + (y * w + x) * 4;
      // Output rows are h pixels long. In a picture 3 wide and 2 high, the top left pixel (0, 0)
      // lands at index 1, the right end of the first row, and (2, 1) at index 4, the start of the
      // last.
      std::uint8_t* to = out.data() + (x * h + (h - 1 - y)) * 4;
      std::copy(from, from + 4, to);
    }
  }
  return out;
}

namespace {

// The page alone in a new document, with its annotations and form fields drawn into
// its content as they show on the screen: what a device that takes PDF pages prints.
Expected<std::vector<std::uint8_t>> page_as_printed(const Pdfium& pdfium, const OpenDoc& doc, FPDF_PAGE page,
                                                    int index) {
  // Drawn once, every annotation and field has an appearance to flatten (PDFium makes
  // one for those that have none, as it does to show them).
  {
    // A throwaway bitmap: the drawing is done for its effect on the annotations, so 8 × 8 pixels
    // are enough.
    BitmapCloser bitmap{pdfium, pdfium.FPDFBitmap_CreateEx(8, 8, fpdf::kBitmapBGRA, nullptr, 0)};
    if (!bitmap.bitmap) return unexpected(pdfium_error_text(pdfium, "draw the page for the printer"));
    pdfium.FPDF_RenderPageBitmap(bitmap.bitmap, page, 0, 0, 8, 8, 0, fpdf::kAnnot);
    if (doc.form) pdfium.FPDF_FFLDraw(doc.form, bitmap.bitmap, page, 0, 0, 8, 8, 0, fpdf::kAnnot);
  }
  OpenDoc alone;
  alone.doc = pdfium.FPDF_CreateNewDocument();
  if (!alone.doc) return unexpected(pdfium_error_text(pdfium, "make a new document"));
  alone.pdfium = &pdfium;  // closes the new document in every case
  if (!pdfium.FPDF_ImportPagesByIndex(alone.doc, doc.doc, &index, 1, 0))
    return unexpected(pdfium_error_text(pdfium, "copy the page"));
  {
    // Flattening works on the imported copy, so the open document keeps its live annotations and
    // fields. The inner scope closes the page before the new document is saved.
    PageCloser copy{pdfium, pdfium.FPDF_LoadPage(alone.doc, 0)};
    if (!copy.page) return unexpected(pdfium_error_text(pdfium, "prepare the page for the printer"));
    constexpr int kFlattenFail = 0, kFlatNormalDisplay = 0;
    if (pdfium.FPDFPage_Flatten(copy.page, kFlatNormalDisplay) == kFlattenFail)
      return unexpected(std::string("The page’s markup couldn’t be made part of it."));
  }
  return engine_save_bytes(alone);
}

}  // namespace

Expected<PrintPageSetUp> print_page_begin(PrintDocGuard& guard, float width, float height, bool pdf_allowed) {
  if (!guard.device) return unexpected(std::string("The printer went away."));
  platform::PrintDevice& device = *guard.device;
  // The paper follows the page's orientation; pages in a row of one orientation set it
  // once, and the first page of every document always does.
  const bool landscape = width > height;
  if (!guard.landscape || *guard.landscape != landscape) {
    guard.landscape = landscape;
    if (guard.device_mode) device.set_orientation(landscape);
  }
  if (device.start_page() <= 0) return unexpected(device_failure_or(device, "The printer stopped accepting pages."));
  PrintPageSetUp set_up;
  // The capabilities are read after the orientation is set and the page started, so the plan is
  // made for the sheet about to be printed.
  set_up.plan = print_plan(width, height, device.caps());
  auto* pdf_device = dynamic_cast<platform::RasterPdfDevice*>(&device);
  // All three must hold: the page may be copied, the device is a RasterPdfDevice, and it says it
  // takes PDF pages. Otherwise the page goes as a picture.
  set_up.pdf = pdf_allowed && pdf_device && pdf_device->takes_pdf_pages();
  return set_up;
}

Expected<Done> print_page_finish(PrintDocGuard& guard, const PrintPageSetUp& set_up,
                                 Expected<std::vector<std::uint8_t>> product) {
  if (!guard.device) return unexpected(std::string("The printer went away."));
  platform::PrintDevice& device = *guard.device;
  // print_page_begin has already started the printer page, so a failed product must still end it.
  // Every path from here on calls end_page exactly once.
  if (!product) {
    device.end_page();
    return unexpected(std::move(product.error()));
  }
  const PrintPlan& plan = set_up.plan;
  int sent = 0;
  if (set_up.pdf) {
    auto& pdf_device = dynamic_cast<platform::RasterPdfDevice&>(device);
    sent = pdf_device.place_pdf_page(*product, plan.x, plan.y, plan.draw_w, plan.draw_h, plan.turn);
  } else {
    std::vector<std::uint8_t> pixels = std::move(*product);
    std::int32_t width = plan.bitmap_w, height = plan.bitmap_h;
    // Turning and stretching get a bare pointer and trust the dimensions, so a buffer of any other
    // length is turned away before they read it.
    if (pixels.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4) {
      device.end_page();
      return unexpected(std::string("The page couldn’t be drawn for the printer."));
    }
    if (plan.turn) {
      pixels = turn_quarter_clockwise(pixels.data(), width, height);
      // Only the picture's sides are swapped; draw_w and draw_h were already planned for the
      // turned page.
      std::swap(width, height);
    }
    sent = device.stretch(plan.x, plan.y, plan.draw_w, plan.draw_h, pixels.data(), width, height);
  }
  const int ended = device.end_page();
  // A failed transfer is reported ahead of a failed page end, as it is the earlier of the two.
  if (sent == 0) return unexpected(device_failure_or(device, "The page couldn’t be sent to the printer."));
  if (ended <= 0) return unexpected(device_failure_or(device, "The printer stopped accepting pages."));
  return Done{};
}

namespace {

// The page's picture at `width` × `height` pixels, BGRA, with its annotations and form
// fields as the printer shows them.
Expected<std::vector<std::uint8_t>> page_as_pixels(const Pdfium& pdfium, const OpenDoc& doc, FPDF_PAGE page,
                                                   std::int32_t width, std::int32_t height) {
  FPDF_BITMAP bitmap = pdfium.FPDFBitmap_CreateEx(width, height, fpdf::kBitmapBGRA, nullptr, 0);
  if (!bitmap) return unexpected(pdfium_error_text(pdfium, "draw the page for the printer"));
  BitmapCloser bitmap_closer{pdfium, bitmap};
  // Opaque white stands for the paper, because a PDF page normally paints no background of its
  // own.
  pdfium.FPDFBitmap_FillRect(bitmap, 0, 0, width, height, 0xFFFFFFFFul);
  pdfium.FPDF_RenderPageBitmap(bitmap, page, 0, 0, width, height, 0, fpdf::kAnnot);
  if (doc.form) pdfium.FPDF_FFLDraw(doc.form, bitmap, page, 0, 0, width, height, 0, fpdf::kAnnot);
  const auto* buffer = static_cast<const std::uint8_t*>(pdfium.FPDFBitmap_GetBuffer(bitmap));
  const std::size_t stride = static_cast<std::size_t>(pdfium.FPDFBitmap_GetStride(bitmap));
  const std::size_t row = static_cast<std::size_t>(width) * 4;
  std::vector<std::uint8_t> pixels;
  try {
    pixels.resize(row * static_cast<std::size_t>(height));
  } catch (const std::bad_alloc&) {
    return unexpected(pdfium_error_text(pdfium, "draw the page for the printer"));
  }
  // Copied row by row because PDFium's stride may be longer than width × 4, while
  // print_page_finish expects rows without padding.
  for (std::int32_t y = 0; y < height; ++y) std::copy_n(buffer + y * stride, row, pixels.data() + y * row);
  return pixels;
}

}  // namespace

// Needs the set-up that print_page_begin made for this same page, as it decides between PDF and
// picture and fixes the picture's size. The printer document isn't touched, so the work can be
// done away from it.
Expected<std::vector<std::uint8_t>> print_page_product(const Pdfium& pdfium, const OpenDoc& doc,
                                                       std::uint64_t page_index, const PrintPageSetUp& set_up) {
  FPDF_PAGE page = engine_load_page(doc, page_index);
  if (!page) return unexpected(damaged_page_sentence(page_index, "print again"));
  PageCloser page_closer{pdfium, page};
  fit_markup_rects(pdfium, page);
  drop_oversized_images(pdfium, page);
  if (set_up.pdf) return page_as_printed(pdfium, doc, page, static_cast<int>(page_index));
  return page_as_pixels(pdfium, doc, page, set_up.plan.bitmap_w, set_up.plan.bitmap_h);
}

Expected<Done> print_page(PrintDocGuard& guard, const Pdfium& pdfium, const OpenDoc& doc, std::uint64_t page_index) {
  if (!guard.device) return unexpected(std::string("The printer went away."));
  const int count = pdfium.FPDF_GetPageCount(doc.doc);
  // A page the content guard holds back is not printed as its stand-in: the print stops
  // with the stand-in's reason, and the printer document is abandoned.
  if (count > 0 && page_index < static_cast<std::uint64_t>(count)) {
    if (auto held = engine_page_held_back(doc, page_index)) return unexpected(std::move(*held));
  }
  // Both failures end here, before print_page_begin, so no printer page has been started: an index
  // within the count means a damaged page, any other a page that is gone.
  FPDF_PAGE page =
      count > 0 && page_index < static_cast<std::uint64_t>(count) ? engine_load_page(doc, page_index) : nullptr;
  if (!page) {
    if (count > 0 && page_index < static_cast<std::uint64_t>(count))
      return unexpected(damaged_page_sentence(page_index, "print again"));
    return unexpected(std::string("That page isn’t in the document any more."));
  }
  PageCloser page_closer{pdfium, page};
  fit_markup_rects(pdfium, page);
  drop_oversized_images(pdfium, page);
  // A device that writes a PDF itself and takes PDF pages gets the page as it is.
  // A page whose /Parent chain loops would keep PDFium copying it for good: it is
  // printed as a picture, like on any other device.
  Expected<PrintPageSetUp> set_up =
      print_page_begin(guard, pdfium.FPDF_GetPageWidthF(page), pdfium.FPDF_GetPageHeightF(page),
                       !engine_page_parents_loop(doc, page_index));
  if (!set_up) return unexpected(std::move(set_up.error()));
  // The product is passed on even when it is an error, because print_page_finish is what ends the
  // started page and returns the error's text.
  Expected<std::vector<std::uint8_t>> product =
      set_up->pdf ? page_as_printed(pdfium, doc, page, static_cast<int>(page_index))
                  : page_as_pixels(pdfium, doc, page, set_up->plan.bitmap_w, set_up->plan.bitmap_h);
  return print_page_finish(guard, *set_up, std::move(product));
}

}  // namespace norvane
