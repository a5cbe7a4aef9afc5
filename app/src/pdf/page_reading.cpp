/*
 * Turns what PDFium tells of a page into a reading, carries readings and codes as bytes, and hands
 * them to readers on the PDF thread. Each encoder and its decoder go through the same fields in
 * the same order, so a change to one needs the same change in the other. Heavy pages' readings
 * stay with the document in PageReadings; a request is answered from there when it can be, and
 * otherwise goes to engine.draws. The walk at the end chains such requests over a list of pages,
 * and picks up again from the answer it was waiting for.
 */
#include "pdf/page_reading.h"

#include <bit>
#include <string>
#include <utility>
#include <variant>

#include "base/byte_writer.h"
#include "base/text.h"
#include "pdf/content_guard.h"
#include "pdf/draw_process.h"
#include "pdf/page_stamp.h"

namespace norvane {

namespace {

// Link kinds as written.
constexpr std::uint8_t kReadLinkPage = 0;
constexpr std::uint8_t kReadLinkUri = 1;

// The bytes of a PageChar and of a PageLink besides its address, as written.
constexpr std::size_t kReadCharBytes = 4 + 4 * 4;
// The least a link takes: its kind and its box. The page index or the address comes on top, so a
// count checked against this size can be too high but a good reading is never refused.
constexpr std::size_t kReadLinkBytes = 1 + 4 * 4;

// Neither u nor f checks the bounds, so the caller must compare left() with what it is about to
// read. u takes the low byte first: the bytes 34 12 (hex) give 0x1234.
struct ReadingReader {
  std::span<const std::uint8_t> in;
  std::size_t at = 0;
  std::size_t left() const { return in.size() - at; }
  std::uint64_t u(int n) {
    std::uint64_t v = 0;
    for (int i = 0; i < n; ++i) v |= std::uint64_t{in[at++]} << (8 * i);
    return v;
  }
  float f() { return std::bit_cast<float>(static_cast<std::uint32_t>(u(4))); }
};

}  // namespace

PageReading read_loaded_page(const Pdfium& pdfium, FPDF_DOCUMENT doc, FPDF_PAGE page, int page_count) {
  PageReading reading;
  reading.chars = page_chars_of(pdfium, page);
  reading.links = links_of(pdfium, doc, page, page_count);
  reading.stamp = page_stamp_of(pdfium, page);
  return reading;
}

std::vector<std::uint8_t> page_reading_encode(const PageReading& reading) {
  ByteWriter w;
  w.out.reserve(16 + reading.chars.size() * kReadCharBytes + reading.links.size() * (kReadLinkBytes + 8));
  w.u(reading.stamp, 8);
  w.u(reading.chars.size(), 8);
  for (const PageChar& c : reading.chars) {
    w.u(c.ch, 4);
    w.f(c.x0);
    w.f(c.y0);
    w.f(c.x1);
    w.f(c.y1);
  }
  w.u(reading.links.size(), 8);
  for (const PageLink& link : reading.links) {
    if (const auto* page = std::get_if<LinkTarget::Page>(&link.target.value)) {
      w.u(kReadLinkPage, 1);
      w.u(page->index, 8);
    } else {
      const std::string& uri = std::get<LinkTarget::Uri>(link.target.value).uri;
      w.u(kReadLinkUri, 1);
      w.u(uri.size(), 4);
      w.out.insert(w.out.end(), uri.begin(), uri.end());
    }
    w.f(link.rect.x0);
    w.f(link.rect.y0);
    w.f(link.rect.x1);
    w.f(link.rect.y1);
  }
  return std::move(w.out);
}

std::optional<PageReading> page_reading_decode(std::span<const std::uint8_t> bytes) {
  ReadingReader r{bytes};
  PageReading reading;
  if (r.left() < 16) return std::nullopt;
  reading.stamp = r.u(8);
  const std::uint64_t chars = r.u(8);
  // Dividing the bytes left, rather than multiplying the count, can't overflow, and it bounds the
  // memory reserved below by the input's size. With 45 bytes left, 45 / 20 allows two characters.
  // The loop then needs no check of its own, as every character has the same size.
  if (chars > r.left() / kReadCharBytes) return std::nullopt;
  reading.chars.reserve(static_cast<std::size_t>(chars));
  for (std::uint64_t i = 0; i < chars; ++i) {
    PageChar c;
    c.ch = static_cast<std::uint32_t>(r.u(4));
    if (c.ch > 0x10FFFF || (c.ch >= 0xD800 && c.ch <= 0xDFFF)) return std::nullopt;
    c.x0 = r.f();
    c.y0 = r.f();
    c.x1 = r.f();
    c.y1 = r.f();
    reading.chars.push_back(c);
  }
  if (r.left() < 8) return std::nullopt;
  const std::uint64_t links = r.u(8);
  // This only bounds the count. A link's length depends on its kind, so the loop checks again
  // before each read.
  if (links > r.left() / kReadLinkBytes) return std::nullopt;
  for (std::uint64_t i = 0; i < links; ++i) {
    if (r.left() < 1) return std::nullopt;
    const std::uint8_t kind = static_cast<std::uint8_t>(r.u(1));
    std::optional<LinkTarget> target;
    if (kind == kReadLinkPage) {
      if (r.left() < 8) return std::nullopt;
      target = LinkTarget{LinkTarget::Page{r.u(8)}};
    } else if (kind == kReadLinkUri) {
      if (r.left() < 4) return std::nullopt;
      const std::uint64_t size = r.u(4);
      if (size > r.left()) return std::nullopt;
      std::string uri(reinterpret_cast<const char*>(bytes.data() + r.at), static_cast<std::size_t>(size));
      r.at += static_cast<std::size_t>(size);
      // A zero byte is valid UTF-8, so it needs its own test.
      if (uri.find('\0') != std::string::npos || valid_utf8(uri) != uri) return std::nullopt;
      target = LinkTarget{LinkTarget::Uri{std::move(uri)}};
    } else {
      return std::nullopt;
    }
    if (r.left() < 16) return std::nullopt;
    LinkRect rect;
    rect.x0 = r.f();
    rect.y0 = r.f();
    rect.x1 = r.f();
    rect.y1 = r.f();
    reading.links.push_back(PageLink{std::move(*target), rect});
  }
  if (r.left() != 0) return std::nullopt;
  return reading;
}

std::vector<std::uint8_t> page_codes_encode(std::span<const std::uint32_t> codes) {
  ByteWriter w;
  w.out.reserve(8 + codes.size() * 4);
  w.u(codes.size(), 8);
  for (const std::uint32_t c : codes) w.u(c, 4);
  return std::move(w.out);
}

std::optional<std::vector<std::uint32_t>> page_codes_decode(std::span<const std::uint8_t> bytes) {
  ReadingReader r{bytes};
  if (r.left() < 8) return std::nullopt;
  const std::uint64_t count = r.u(8);
  // Nothing follows the codes, so the count must match the rest exactly: 12 bytes left need a
  // count of 3. The vector is thus never made larger than the input warrants.
  if (count != r.left() / 4 || r.left() % 4 != 0) return std::nullopt;
  std::vector<std::uint32_t> codes(static_cast<std::size_t>(count));
  for (std::uint32_t& c : codes) {
    c = static_cast<std::uint32_t>(r.u(4));
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return std::nullopt;
  }
  return codes;
}

std::vector<std::uint32_t> page_reading_codes(const PageReading& reading) {
  std::vector<std::uint32_t> codes;
  codes.reserve(reading.chars.size());
  for (const PageChar& c : reading.chars) codes.push_back(c.ch);
  return codes;
}

std::uint64_t page_reading_bytes(const PageReading& reading) {
  std::uint64_t bytes = sizeof(PageReading) + reading.chars.size() * sizeof(PageChar);
  for (const PageLink& link : reading.links) {
    bytes += sizeof(PageLink);
    if (const auto* uri = std::get_if<LinkTarget::Uri>(&link.target.value)) bytes += uri->uri.size();
  }
  return bytes;
}

std::shared_ptr<const PageReading> PageReadings::find(std::uint64_t page) {
  if (auto it = by_page_.find(page); it != by_page_.end()) {
    // Splicing moves the entry to the newest end without copying it, and its iterator in by_page_
    // stays valid.
    kept_.splice(kept_.end(), kept_, it->second);
    return it->second->reading;
  }
  if (given_up_.count(page)) return std::make_shared<const PageReading>();
  return nullptr;
}

void PageReadings::keep(std::uint64_t page, std::shared_ptr<const PageReading> reading) {
  if (auto it = by_page_.find(page); it != by_page_.end()) {
    bytes_ -= it->second->bytes;
    kept_.erase(it->second);
    by_page_.erase(it);
  }
  // The same number is stored with the entry and taken off when it goes, so bytes_ stays the sum
  // over kept_.
  const std::uint64_t bytes = page_reading_bytes(*reading) + 64;
  kept_.push_back(Kept{page, std::move(reading), bytes});
  by_page_[page] = std::prev(kept_.end());
  bytes_ += bytes;
  // The oldest go until the rest fits, but one entry always stays: after 10 MiB, a new reading of
  // 20 MiB pushes the first out and is kept, though it alone is past the bound.
  while (kept_.size() > 1 && bytes_ > kPageReadingsBytes) {
    bytes_ -= kept_.front().bytes;
    by_page_.erase(kept_.front().page);
    kept_.pop_front();
  }
}

void PageReadings::give_up(std::uint64_t page) { given_up_.insert(page); }

void PageReadings::clear() {
  kept_.clear();
  by_page_.clear();
  given_up_.clear();
  bytes_ = 0;
  ++generation_;
}

// Defined here, where PageReadings is a complete type, as delete needs it to be.
void PageReadingsDelete::operator()(PageReadings* readings) const noexcept { delete readings; }

PageReadings& engine_page_readings(const OpenDoc& doc) {
  if (!doc.readings) doc.readings.reset(new PageReadings);
  return *doc.readings;
}

bool page_read_in_process(const OpenDoc& doc, std::uint64_t index) {
  if (!doc.pdfium || !doc.doc) return false;
  const int count = doc.pdfium->FPDF_GetPageCount(doc.doc);
  // The sign is tested before the cast: a negative count would turn into a huge unsigned one and
  // let any index through.
  if (count <= 0 || index >= static_cast<std::uint64_t>(count)) return false;
  // A page given up as too slow to draw still reads: reading it draws nothing.
  return engine_page_content_fits(doc, index) && (draw_process_page_heavy(doc, index) || !engine_page_fits(doc, index));
}

// Unlike engine_page_readings, this doesn't make the store, so asking about a page leaves the
// document as it was.
std::shared_ptr<const PageReading> page_reading_held(const OpenDoc& doc, std::uint64_t index) {
  if (!doc.readings) return nullptr;
  return doc.readings->find(index);
}

// `then` may run before this returns, so a caller must have its state ready beforehand. A document
// that is not open gives null, just as a page read on the thread does, so a callback that gets
// null has to look the document up again.
void engine_when_read(Engine& engine, std::uint64_t doc_id, std::uint64_t page, PageReadingThen then) {
  Expected<OpenDoc*> found = engine_doc(engine, doc_id);
  if (!found || !page_read_in_process(**found, page)) return then(engine, nullptr);
  if (std::shared_ptr<const PageReading> held = page_reading_held(**found, page)) return then(engine, std::move(held));
  if (!engine.draws) {
    // No process to read it in: it reads as empty, as a page that can't be loaded does.
    engine_page_readings(**found).give_up(page);
    return then(engine, std::make_shared<const PageReading>());
  }
  engine.draws->read(engine, doc_id, page, std::move(then));
}

void engine_when_codes(Engine& engine, std::uint64_t doc_id, std::uint64_t page, PageCodesThen then) {
  Expected<OpenDoc*> found = engine_doc(engine, doc_id);
  if (!found || !page_read_in_process(**found, page)) return then(engine, nullptr);
  // A held reading already has the codes, so the process is spared. A page given up is held as an
  // empty reading and gives an empty list here.
  if (std::shared_ptr<const PageReading> held = page_reading_held(**found, page))
    return then(engine, std::make_shared<const std::vector<std::uint32_t>>(page_reading_codes(*held)));
  if (!engine.draws) {
    engine_page_readings(**found).give_up(page);
    return then(engine, std::make_shared<const std::vector<std::uint32_t>>());
  }
  engine.draws->read_codes(engine, doc_id, page, std::move(then));
}

namespace {

// Shared by the walk and the callback it waits on, so it lives until the last answer is in. `next`
// moves on only once a page was answered.
struct PageWalk {
  std::uint64_t doc_id = 0;
  std::vector<std::uint64_t> pages;
  std::size_t next = 0;
  std::size_t asked_to = 0;  // pages before this one were asked for ahead already
  PageWalkEach each;
  UniqueTask<void(Engine&)> done;
};

// How many of a walk's next pages read in their process are asked for while it waits for
// one: their process reads them meanwhile, and they are kept with the document, where the
// walk finds them.
constexpr std::size_t kWalkReadsAhead = 8;

// Each page is asked for once: the walk remembers how far it asked.
void ask_ahead(Engine& engine, PageWalk& walk, std::size_t from) {
  Expected<OpenDoc*> found = engine_doc(engine, walk.doc_id);
  if (!found || !engine.draws) return;
  // Starts past what was already asked for. If twenty pages all need their process and none is
  // held, waiting at place 0 asks for places 1 to 8 and sets asked_to to 9; the next wait goes on
  // from 9. Pages that need no request are passed over without counting towards the limit.
  std::size_t k = std::max(from, walk.asked_to);
  for (std::size_t asked = 0; k < walk.pages.size() && asked < kWalkReadsAhead; ++k) {
    const std::uint64_t page = walk.pages[k];
    if (!page_read_in_process(**found, page) || page_reading_held(**found, page)) continue;
    engine.draws->read(engine, walk.doc_id, page, [](Engine&, std::shared_ptr<const PageReading>) {});
    ++asked;
  }
  walk.asked_to = k;
}

// The two flags tell an answer given at once from a later one. At once, `looping` is still true,
// so the callback only marks the page answered and the loop takes the next one, which keeps the
// stack flat over a long run of light pages. Later, `looping` is false and the callback itself
// calls walk_on again. The flags are shared because that callback outlives this call.
void walk_on(Engine& engine, const std::shared_ptr<PageWalk>& walk) {
  while (walk->next < walk->pages.size()) {
    const std::size_t at = walk->next;
    auto looping = std::make_shared<bool>(true);
    auto answered = std::make_shared<bool>(false);
    engine_when_read(engine, walk->doc_id, walk->pages[at],
                     [walk, at, looping, answered](Engine& e, std::shared_ptr<const PageReading> reading) {
                       // The pointer is good only during this call; `each` must copy what it wants
                       // to keep.
                       walk->each(e, at, reading.get());
                       walk->next = at + 1;
                       *answered = true;
                       if (!*looping) walk_on(e, walk);
                     });
    *looping = false;
    if (!*answered) {
      ask_ahead(engine, *walk, at + 1);
      return;
    }
  }
  UniqueTask<void(Engine&)> done = std::move(walk->done);
  if (done) done(engine);
}

}  // namespace

// With no pages, or when all are answered at once, `done` runs before this returns.
void engine_walk_readings(Engine& engine, std::uint64_t doc_id, std::vector<std::uint64_t> pages, PageWalkEach each,
                          UniqueTask<void(Engine&)> done) {
  auto walk = std::make_shared<PageWalk>();
  walk->doc_id = doc_id;
  walk->pages = std::move(pages);
  walk->each = std::move(each);
  walk->done = std::move(done);
  walk_on(engine, walk);
}

}  // namespace norvane
