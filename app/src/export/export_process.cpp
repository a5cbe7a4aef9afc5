/*
 * Hands page drawing, print products, OCR pictures and flattening to a work process and reads back
 * the results. The calling side writes an order as a kind byte, an eight-byte page number and the
 * kind's own arguments; answer_order reads them in the same sequence and replies with pixels
 * behind a short header, or with finished bytes. The callbacks check a picture's header against
 * the length received before passing it on. The bytes carry no field names, so the writer and
 * reader of each order and answer must change together.
 */
#include "export/export_process.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <utility>

#include "base/byte_writer.h"
#include "export/ocr_pages.h"
#include "pdf/content_guard.h"
#include "pdf/doc.h"
#include "pdf/draw_process.h"
#include "pdf/export_jobs.h"
#include "pdf/page_image.h"
#include "pdf/work_process.h"

namespace norvane {

namespace {

// The orders' first bytes.
enum class Order : std::uint8_t { Picture = 'I', PrintProduct = 'P', OcrPicture = 'O', Flatten = 'L' };

// Numbers in orders and answers, little-endian (base/byte_writer.h to write).
struct Reader {
  std::span<const std::uint8_t> in;
  std::size_t at = 0;
  // Once false it stays false, so several fields can be read in a row and checked once at the end.
  bool ok = true;
  // Reads n bytes, at most 8, lowest first: 2C 01 00 00 gives 0x2C + (0x01 << 8) = 300. When too
  // few are left it answers 0 and doesn't move on.
  std::uint64_t u(int n) {
    if (at + static_cast<std::size_t>(n) > in.size()) {
      ok = false;
      return 0;
    }
    std::uint64_t v = 0;
    for (int i = 0; i < n; ++i) v |= std::uint64_t{in[at++]} << (8 * i);
    return v;
  }
  // The four bytes are the float's bit pattern, not a number to convert.
  float f() { return std::bit_cast<float>(static_cast<std::uint32_t>(u(4))); }
  std::span<const std::uint8_t> rest() const { return in.subspan(std::min(at, in.size())); }
};

// Pages count from 0 inside and from 1 for the reader, so page 0 is named "Page 1".
std::string not_drawn(std::uint64_t page) { return "Page " + std::to_string(page + 1) + " couldn’t be drawn."; }

// Starts `order` over the document's measured bytes; without them `then` hears at once
// that the page couldn't be drawn.
void start(const OpenDoc& doc, WorkOrder order, UniqueTask<void(WorkAnswer)> then) {
  const std::optional<std::span<const std::uint8_t>> bytes = engine_measured_bytes(doc);
  if (!bytes || bytes->empty()) {
    then(unexpected(not_drawn(order.page)));
    return;
  }
  work_process_start(*bytes, std::move(order), std::move(then));
}

// Room for a picture of `pixels` pixels: drawn with four bytes a pixel, packed, and
// handed back.
std::uint64_t picture_room(double pixels) {
  // Written this way round so that NaN also gives 0.
  if (!(pixels > 0)) return 0;
  // A million pixels need 12,000,000 bytes: four bytes each, three times over. The cap comes
  // before the cast, because converting a double too large for the integer is undefined.
  return static_cast<std::uint64_t>(std::min(pixels, 1e12)) * 12;
}

// Writes the part every order begins with. The page is also kept beside the bytes, where start
// finds it for its error text.
WorkOrder order_of(Order kind, std::uint64_t page) {
  WorkOrder order;
  order.page = page;
  ByteWriter w;
  w.u(static_cast<std::uint8_t>(kind), 1);
  w.u(page, 8);
  order.order = std::move(w.out);
  return order;
}

// The process's side of each order.
WorkAnswer answer_order(Engine& engine, std::uint64_t id, std::span<const std::uint8_t> bytes) {
  Expected<OpenDoc*> found = engine_doc(engine, id);
  if (!found) return unexpected(std::move(found.error()));
  const OpenDoc& doc = **found;
  Reader r{bytes};
  const auto kind = static_cast<Order>(r.u(1));
  const std::uint64_t page = r.u(8);
  if (!r.ok) return unexpected(not_drawn(page));
  ByteWriter w;
  switch (kind) {
    case Order::Picture: {
      const float scale = r.f();
      if (!r.ok) return unexpected(not_drawn(page));
      Expected<RgbImage> picture = render_page_image(doc, page, scale);
      if (!picture) return unexpected(std::move(picture.error()));
      // picture_in_process reads this same layout: width, height, channels, then the pixels to the
      // end.
      w.u(picture->width, 4);
      w.u(picture->height, 4);
      w.u(static_cast<std::uint32_t>(picture->channels), 1);
      w.out.insert(w.out.end(), picture->pixels.begin(), picture->pixels.end());
      // The move hands the buffer over; returning the member plainly would copy all the pixels.
      return std::move(w.out);
    }
    case Order::PrintProduct: {
      PrintPageSetUp set_up;
      set_up.pdf = r.u(1) != 0;
      set_up.plan.bitmap_w = static_cast<std::int32_t>(r.u(4));
      set_up.plan.bitmap_h = static_cast<std::int32_t>(r.u(4));
      // The sizes travel as unsigned and are cast back, so a negative one shows up here and is
      // refused along with zero.
      if (!r.ok || set_up.plan.bitmap_w <= 0 || set_up.plan.bitmap_h <= 0) return unexpected(not_drawn(page));
      return print_page_product(engine.pdfium, doc, page, set_up);
    }
    case Order::OcrPicture: {
      std::optional<OcrPageImage> image = ocr_render_page(doc, page);
      if (!image) return unexpected(not_drawn(page));
      // The layout ocr_picture_in_process expects: width, height, scale, the page box, then the
      // pixels.
      w.u(image->width, 4);
      w.u(image->height, 4);
      w.f(image->scale);
      for (float v : image->page_box) w.f(v);
      w.out.insert(w.out.end(), image->pixels.begin(), image->pixels.end());
      return std::move(w.out);
    }
    case Order::Flatten: return flatten_job(engine, id);
  }
  // Reached when the first byte matches none of the kinds, since the cast accepts any value.
  return unexpected(not_drawn(page));
}

}  // namespace

// True for a page that is heavy to draw and not held back. The range is checked first, so an index
// past the end answers false without either test being run on it.
bool export_in_process(const OpenDoc& doc, std::uint64_t page) {
  const int count = doc.pdfium->FPDF_GetPageCount(doc.doc);
  if (count <= 0 || page >= static_cast<std::uint64_t>(count)) return false;
  return draw_process_page_heavy(doc, page) && !engine_page_held_back(doc, page);
}

// The pages come out in ascending order.
std::vector<std::uint64_t> pages_in_process(const OpenDoc& doc) {
  std::vector<std::uint64_t> pages;
  const std::uint64_t count = pdfium_page_count(*doc.pdfium, doc.doc);
  for (std::uint64_t p = 0; p < count; ++p)
    if (export_in_process(doc, p)) pages.push_back(p);
  return pages;
}

void picture_in_process(const OpenDoc& doc, std::uint64_t page, float scale,
                        UniqueTask<void(Expected<RgbImage>)> then) {
  WorkOrder order = order_of(Order::Picture, page);
  // Takes the bytes back into a writer so the scale lands right after the common start, where
  // answer_order reads it.
  ByteWriter w{std::move(order.order)};
  w.f(scale);
  order.order = std::move(w.out);
  FS_SIZEF size{0, 0};
  // The size only serves the memory allowance: 612 by 792 at scale 2 is 1224 × 1584 = 1,938,816
  // pixels, or 23,265,792 bytes more. If it can't be read, the order still goes out with its
  // default allowance.
  if (doc.pdfium->FPDF_GetPageSizeByIndexF(doc.doc, static_cast<int>(page), &size))
    order.memory += picture_room(std::round(size.width * scale) * std::round(size.height * scale));
  start(doc, std::move(order), [then = std::move(then), page](WorkAnswer answer) mutable {
    if (!answer) return then(unexpected(std::move(answer.error())));
    Reader r{*answer};
    RgbImage picture;
    picture.width = static_cast<std::uint32_t>(r.u(4));
    picture.height = static_cast<std::uint32_t>(r.u(4));
    picture.channels = static_cast<int>(r.u(1));
    const std::span<const std::uint8_t> pixels = r.rest();
    // The pixel bytes must match the header exactly: 100 by 50 with 3 channels needs 15,000. The
    // product starts from size_t so it isn't worked out in 32 bits.
    if (!r.ok || (picture.channels != 3 && picture.channels != 4) ||
        pixels.size() != std::size_t{picture.width} * picture.height * static_cast<std::size_t>(picture.channels))
      return then(unexpected(not_drawn(page)));
    // Copied, because the span points into the answer, which doesn't outlive this callback.
    picture.pixels.assign(pixels.begin(), pixels.end());
    then(std::move(picture));
  });
}

void print_product_in_process(const OpenDoc& doc, std::uint64_t page, const PrintPageSetUp& set_up,
                              UniqueTask<void(Expected<std::vector<std::uint8_t>>)> then) {
  WorkOrder order = order_of(Order::PrintProduct, page);
  ByteWriter w{std::move(order.order)};
  w.u(set_up.pdf ? 1 : 0, 1);
  w.u(static_cast<std::uint32_t>(set_up.plan.bitmap_w), 4);
  w.u(static_cast<std::uint32_t>(set_up.plan.bitmap_h), 4);
  order.order = std::move(w.out);
  // Only a bitmap product needs room for its pixels.
  if (!set_up.pdf) order.memory += picture_room(double(set_up.plan.bitmap_w) * set_up.plan.bitmap_h);
  start(doc, std::move(order), std::move(then));
}

// Begins the page here, has its product made in the process, and finishes it in the callback. The
// guard is moved along the whole way and handed back through then on every path, failures
// included, so the caller can go on with it.
void print_page_in_process(PrintDocGuard guard, const OpenDoc& doc, std::uint64_t page,
                           UniqueTask<void(PrintDocGuard, Expected<Done>)> then) {
  // The page's size from the page list: loading the page here is what this avoids.
  FS_SIZEF size{0, 0};
  if (!doc.pdfium->FPDF_GetPageSizeByIndexF(doc.doc, static_cast<int>(page), &size))
    return then(std::move(guard), unexpected(damaged_page_sentence(page, "print again")));
  Expected<PrintPageSetUp> set_up =
      print_page_begin(guard, size.width, size.height, !engine_page_parents_loop(doc, page));
  if (!set_up) return then(std::move(guard), unexpected(std::move(set_up.error())));
  print_product_in_process(doc, page, *set_up,
                           [guard = std::move(guard), set_up = *set_up,
                            then = std::move(then)](Expected<std::vector<std::uint8_t>> product) mutable {
                             // A failed product is passed on too, so print_page_finish runs for
                             // each page whose product was asked for.
                             Expected<Done> printed = print_page_finish(guard, set_up, std::move(product));
                             then(std::move(guard), std::move(printed));
                           });
}

// Every failure, whether from the process or from an answer of the wrong length, comes back as an
// empty optional without a reason.
void ocr_picture_in_process(const OpenDoc& doc, std::uint64_t page,
                            UniqueTask<void(std::optional<OcrPageImage>)> then) {
  start(doc, order_of(Order::OcrPicture, page), [then = std::move(then)](WorkAnswer answer) mutable {
    if (!answer) return then(std::nullopt);
    Reader r{*answer};
    OcrPageImage image;
    image.width = static_cast<std::uint32_t>(r.u(4));
    image.height = static_cast<std::uint32_t>(r.u(4));
    image.scale = r.f();
    for (float& v : image.page_box) v = r.f();
    const std::span<const std::uint8_t> pixels = r.rest();
    // These pictures have four bytes a pixel, so no channel count is sent.
    if (!r.ok || pixels.size() != std::size_t{image.width} * image.height * 4) return then(std::nullopt);
    image.pixels.assign(pixels.begin(), pixels.end());
    then(std::move(image));
  });
}

void flatten_in_process(const OpenDoc& doc, const std::vector<std::uint64_t>& heavy,
                        UniqueTask<void(Expected<std::vector<std::uint8_t>>)> then) {
  // Flattening covers the whole document; the page number only serves an error text, and the first
  // heavy page is named.
  WorkOrder order = order_of(Order::Flatten, heavy.empty() ? 0 : heavy.front());
  // Each heavy page is drawn and flattened once; the others take far less.
  const std::uint64_t pages = pdfium_page_count(*doc.pdfium, doc.doc);
  // One drawing allowance for each heavy page and one for the rest, plus a second for every ten
  // pages. With 3 heavy pages out of 250 that is four allowances and 25 seconds; the division
  // drops the remainder, so 9 pages add none.
  order.cpu = kMaxProcessDrawTime * static_cast<std::int64_t>(heavy.size() + 1) +
              std::chrono::seconds(static_cast<std::int64_t>(pages / 10));
  start(doc, std::move(order), std::move(then));
}

// The work process's entry: answer_order is called from there with each order's bytes.
int export_process_main() { return work_process_main(answer_order); }

}  // namespace norvane
