// The drawing process: the program started with kDrawProcessArg. It sets PDFium up as
// the program does, opens the document it is handed, keeps it and its last loaded pages
// across requests (a heavy page's preview and then its tiles read the page once), and
// draws each request whole, in one call: the PDF thread ends it when it takes too long.
// It reads a page's text and links the same way, from the page it keeps loaded.
#include <cstring>
#include <deque>
#include <memory>
#include <new>
#include <utility>

#include "pdf/content_guard.h"
#include "pdf/doc.h"
#include "pdf/draw_protocol.h"
#include "pdf/page_canvas.h"
#include "pdf/page_reading.h"
#include "pdf/pdfium.h"
#include "platform/child_process.h"

namespace norvane {

namespace {

// Pages kept loaded between requests.
constexpr std::size_t kKeptPages = 2;

struct ChildDoc {
  const Pdfium& pdfium;
  platform::MappedFile bytes;
  std::unique_ptr<OpenDoc> doc;
  struct Kept {
    std::uint64_t index = 0;
    FPDF_PAGE page = nullptr;
    bool ready = false;  // made ready to draw (ready_loaded_page)
  };
  std::deque<Kept> pages;  // newest last

  explicit ChildDoc(const Pdfium& p) : pdfium(p) {}
  ChildDoc(const ChildDoc&) = delete;
  ChildDoc& operator=(const ChildDoc&) = delete;
  ~ChildDoc() { close_pages(); }
  void close_pages() {
    for (Kept& kept : pages) pdfium.FPDF_ClosePage(kept.page);
    pages.clear();
  }
};

// The page, loaded or kept; made ready to draw when `to_draw`. A page whose codes alone
// are read needs neither its markup's rectangles fitted nor its images looked at; a
// reading is made of the page as it is drawn (its stamp counts the images drawn).
FPDF_PAGE kept_page(ChildDoc& held, std::uint64_t index, bool to_draw) {
  for (ChildDoc::Kept& kept : held.pages) {
    if (kept.index != index) continue;
    if (to_draw && !kept.ready) {
      ready_loaded_page(held.pdfium, kept.page);
      kept.ready = true;
    }
    return kept.page;
  }
  FPDF_PAGE page = held.pdfium.FPDF_LoadPage(held.doc->doc, static_cast<int>(index));
  if (!page) return nullptr;
  if (to_draw) ready_loaded_page(held.pdfium, page);
  if (held.pages.size() >= kKeptPages) {
    held.pdfium.FPDF_ClosePage(held.pages.front().page);
    held.pages.pop_front();
  }
  held.pages.push_back(ChildDoc::Kept{index, page, to_draw});
  return page;
}

void answer(DrawMessage kind) {
  const std::uint8_t b = static_cast<std::uint8_t>(kind);
  platform::send_frame(platform::kChildSocketFd, std::span<const std::uint8_t>(&b, 1));
}

// Draws one request and answers it.
void draw(ChildDoc& held, const RenderRequest& req) {
  const Pdfium& pdfium = held.pdfium;
  if (!held.doc) return answer(DrawMessage::Failed);
  const int count = pdfium.FPDF_GetPageCount(held.doc->doc);
  if (count <= 0 || req.page >= static_cast<std::uint64_t>(count)) return answer(DrawMessage::Failed);
  FPDF_PAGE page = kept_page(held, req.page, true);
  std::optional<TooLargeStandIn> stand_in;
  if (!page) {
    // Counted but not loadable: a stand-in says so, at the listed size when there is one.
    FS_SIZEF listed{0, 0};
    if (!pdfium.FPDF_GetPageSizeByIndexF(held.doc->doc, static_cast<int>(req.page), &listed) || !(listed.width >= 1) ||
        !(listed.height >= 1) || !(listed.width <= 14400) || !(listed.height <= 14400))
      listed = FS_SIZEF{612, 792};
    stand_in.emplace(pdfium, listed.width, listed.height, kPageNotDrawn);
    page = stand_in->page;
  }
  const std::optional<CanvasPlan> plan = canvas_plan(pdfium, page, req);
  if (!plan) return answer(DrawMessage::Failed);
  std::optional<platform::MappedMemoryFile> pixels =
      platform::memory_file_for_writing(static_cast<std::size_t>(plan->size), "norvane-pixels");
  if (!pixels) return answer(DrawMessage::Failed);
  if (plan->covered) std::memset(pixels->data, 0xFF, pixels->size);
  FPDF_BITMAP bitmap = canvas_bitmap(pdfium, *plan, req, pixels->data);
  if (!bitmap) return answer(DrawMessage::Failed);
  pdfium.FPDF_RenderPageBitmap(bitmap, page, plan->ox, plan->oy, plan->picture.width, plan->picture.height, 0,
                               kPageDrawFlags);
  if (held.doc->form && !stand_in)
    pdfium.FPDF_FFLDraw(held.doc->form, bitmap, page, plan->ox, plan->oy, plan->picture.width, plan->picture.height, 0,
                        kPageDrawFlags);
  pdfium.FPDFBitmap_Destroy(bitmap);
  const std::uint8_t reply[2] = {static_cast<std::uint8_t>(DrawMessage::Pixels),
                                 static_cast<std::uint8_t>(stand_in ? 1 : 0)};
  platform::send_frame(platform::kChildSocketFd, reply, pixels->fd.get());
}

// Reads a page's text and links and answers with them.
void read_page(ChildDoc& held, std::uint64_t index) {
  const Pdfium& pdfium = held.pdfium;
  if (!held.doc) return answer(DrawMessage::Failed);
  const int count = pdfium.FPDF_GetPageCount(held.doc->doc);
  if (count <= 0 || index >= static_cast<std::uint64_t>(count)) return answer(DrawMessage::Failed);
  PageReading reading;
  if (FPDF_PAGE page = kept_page(held, index, true)) reading = read_loaded_page(pdfium, held.doc->doc, page, count);
  const std::vector<std::uint8_t> bytes = page_reading_encode(reading);
  std::optional<platform::MappedMemoryFile> file = platform::memory_file_for_writing(bytes.size(), "norvane-reading");
  if (!file) return answer(DrawMessage::Failed);
  std::memcpy(file->data, bytes.data(), bytes.size());
  const std::uint8_t reply = static_cast<std::uint8_t>(DrawMessage::Reading);
  platform::send_frame(platform::kChildSocketFd, std::span<const std::uint8_t>(&reply, 1), file->fd.get());
}

// Reads a page's characters' codes and answers with them.
void read_codes(ChildDoc& held, std::uint64_t index) {
  const Pdfium& pdfium = held.pdfium;
  if (!held.doc) return answer(DrawMessage::Failed);
  const int count = pdfium.FPDF_GetPageCount(held.doc->doc);
  if (count <= 0 || index >= static_cast<std::uint64_t>(count)) return answer(DrawMessage::Failed);
  std::vector<std::uint32_t> codes;
  if (FPDF_PAGE page = kept_page(held, index, false)) codes = page_char_codes_of(pdfium, page);
  std::vector<std::uint8_t> bytes = page_codes_encode(codes);
  if (bytes.size() <= kInlineCodesBytes) {
    bytes.insert(bytes.begin(), static_cast<std::uint8_t>(DrawMessage::Codes));
    platform::send_frame(platform::kChildSocketFd, bytes);
    return;
  }
  std::optional<platform::MappedMemoryFile> file = platform::memory_file_for_writing(bytes.size(), "norvane-codes");
  if (!file) return answer(DrawMessage::Failed);
  std::memcpy(file->data, bytes.data(), bytes.size());
  const std::uint8_t reply = static_cast<std::uint8_t>(DrawMessage::Codes);
  platform::send_frame(platform::kChildSocketFd, std::span<const std::uint8_t>(&reply, 1), file->fd.get());
}

}  // namespace

int draw_process_main() {
  std::optional<Expected<const Pdfium*>> library = receive_library();
  if (!library) return 2;
  Expected<const Pdfium*> loaded = *library;
  if (!loaded) return 3;
  auto held = std::make_unique<ChildDoc>(**loaded);
  for (;;) {
    std::optional<platform::Frame> frame = platform::recv_frame(platform::kChildSocketFd);
    if (!frame || frame->bytes.empty()) return 0;
    try {
      if (frame->bytes[0] == static_cast<std::uint8_t>(DrawMessage::Open)) {
        held = std::make_unique<ChildDoc>(**loaded);
        if (frame->fd.get() < 0) continue;
        std::optional<platform::MappedFile> bytes = platform::map_file(frame->fd.get());
        if (!bytes) continue;
        held->bytes = std::move(*bytes);
        Expected<std::unique_ptr<OpenDoc>> doc = engine_load_borrowed(**loaded, held->bytes.bytes(), std::nullopt);
        if (doc) held->doc = std::move(*doc);
      } else if (std::optional<std::uint64_t> load = page_message_decode(DrawMessage::Load, frame->bytes)) {
        const int count = held->doc ? held->pdfium.FPDF_GetPageCount(held->doc->doc) : 0;
        if (count > 0 && *load < static_cast<std::uint64_t>(count)) kept_page(*held, *load, true);
      } else if (std::optional<std::uint64_t> read = page_message_decode(DrawMessage::Read, frame->bytes)) {
        read_page(*held, *read);
      } else if (std::optional<std::uint64_t> codes = page_message_decode(DrawMessage::ReadCodes, frame->bytes)) {
        read_codes(*held, *codes);
      } else if (std::optional<RenderRequest> req = draw_message_decode(frame->bytes)) {
        draw(*held, *req);
      } else {
        return 2;
      }
    } catch (const std::bad_alloc&) {
      answer(DrawMessage::NoMemory);
      return 4;
    }
  }
}

}  // namespace norvane
