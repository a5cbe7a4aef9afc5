// What is read of a page for the view, the search and the copy: its characters with
// their boxes and its links. A light page is read on the PDF thread from the page loaded
// there (page_chars, page_links); a heavy one, which is never loaded there, is read in
// its document's drawing process (pdf/draw_process.h), which sends the reading back as
// bytes. The readings of a document's heavy pages are kept with the document, so that
// later readers on the thread find them at once.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <type_traits>
#include <vector>

#include "pdf/doc.h"
#include "pdf/links.h"
#include "pdf/unique_task.h"
#include "pdf/worker.h"

namespace norvane {

struct PageReading {
  std::vector<PageChar> chars;  // as page_chars gives them
  std::vector<PageLink> links;  // as page_links gives them
  std::uint64_t stamp = 0;      // as pdf/page_stamp.h stamps the page; 0: not read
  bool operator==(const PageReading&) const = default;
};

// The reading of a loaded page of `doc` (`page_count` pages).
PageReading read_loaded_page(const Pdfium& pdfium, FPDF_DOCUMENT doc, FPDF_PAGE page, int page_count);

// The reading as bytes: numbers little-endian, each list led by its length.
std::vector<std::uint8_t> page_reading_encode(const PageReading& reading);
// The reading those bytes hold; none when they are not exactly one reading (a length
// past the bytes there are, an unknown kind of link, a character that is no Unicode
// scalar value, an address that is no UTF-8, bytes left over).
std::optional<PageReading> page_reading_decode(std::span<const std::uint8_t> bytes);

// A page's characters' codes alone (as page_char_codes gives them), for a search: as bytes,
// the count and then each code, little-endian; none when the bytes are not exactly that
// or a code is no Unicode scalar value.
std::vector<std::uint8_t> page_codes_encode(std::span<const std::uint32_t> codes);
std::optional<std::vector<std::uint32_t>> page_codes_decode(std::span<const std::uint8_t> bytes);

// The codes of a reading's characters, as page_char_codes gives them.
std::vector<std::uint32_t> page_reading_codes(const PageReading& reading);

// What a reading holds in memory, by estimate.
std::uint64_t page_reading_bytes(const PageReading& reading);

// The readings a document keeps of its heavy pages, bounded by kPageReadingsBytes (the
// oldest let go first, the newest always kept), and the pages whose reading was given up
// (their process died or passed its bound): they read as empty until the document
// changes. Cleared when the document is changed in place; a reloaded document starts
// with none. Used on the PDF thread only.
inline constexpr std::uint64_t kPageReadingsBytes = 16ull << 20;
class PageReadings {
 public:
  // The page's reading when it is kept (now the newest), an empty one when it was given
  // up; null otherwise.
  std::shared_ptr<const PageReading> find(std::uint64_t page);
  void keep(std::uint64_t page, std::shared_ptr<const PageReading> reading);
  void give_up(std::uint64_t page);
  void clear();
  // Counts the clearings: a reading asked for before one is not kept after it.
  std::uint64_t generation() const { return generation_; }
  std::uint64_t bytes() const { return bytes_; }

 private:
  struct Kept {
    std::uint64_t page = 0;
    std::shared_ptr<const PageReading> reading;
    std::uint64_t bytes = 0;
  };
  std::list<Kept> kept_;  // newest last
  std::map<std::uint64_t, std::list<Kept>::iterator> by_page_;
  std::set<std::uint64_t> given_up_;
  std::uint64_t bytes_ = 0;
  std::uint64_t generation_ = 0;
};

// The document's readings, made when first asked for.
PageReadings& engine_page_readings(const OpenDoc& doc);

// Whether page `index` of `doc` is read in the document's drawing process: its content
// may be drawn at all, and it is drawn there (draw_process_page_heavy) or was given up
// as too slow to draw.
bool page_read_in_process(const OpenDoc& doc, std::uint64_t index);

// The reading of such a page when the document holds it (an empty one when it was given
// up); null while it was not read.
std::shared_ptr<const PageReading> page_reading_held(const OpenDoc& doc, std::uint64_t index);

// What is done with a page's reading on the PDF thread: the reading of a page read in
// its process (empty when it was given up or its document closed), or null for a page
// read on the thread itself (page_chars and page_links read it).
using PageReadingThen = UniqueTask<void(Engine&, std::shared_ptr<const PageReading>)>;

// Calls `then` with page `page`'s reading of the open document `doc_id`: at once when the
// page is read on the thread, its reading is held or the document is not open; else once
// its drawing process has answered (from DrawProcesses::collect), never waiting for it.
void engine_when_read(Engine& engine, std::uint64_t doc_id, std::uint64_t page, PageReadingThen then);

// What is done with a page's characters' codes on the PDF thread, as PageReadingThen is
// with a reading: the codes of a page read in its process (empty when it was given up or
// its document closed), or null for a page read on the thread itself.
using PageCodesThen = UniqueTask<void(Engine&, std::shared_ptr<const std::vector<std::uint32_t>>)>;

// Calls `then` with page `page`'s codes as engine_when_read does with its reading: at
// once when the page is read on the thread, its reading is held or the document is not
// open; else once its process has read them. Nothing is kept with the document: a
// search asks for the codes alone, which its process reads faster than a whole reading.
void engine_when_codes(Engine& engine, std::uint64_t doc_id, std::uint64_t page, PageCodesThen then);

// Goes through `pages` of the open document `doc_id` in order, calling `each` with each
// one's place in the list and its reading as engine_when_read gives it, then `done`. A
// page read on the thread answers at once and the walk goes on; a page read in its
// process answers later, and the walk goes on from that answer: the thread never waits,
// and no call nests one a page.
using PageWalkEach = std::function<void(Engine&, std::size_t at, const PageReading* reading)>;
void engine_walk_readings(Engine& engine, std::uint64_t doc_id, std::vector<std::uint64_t> pages, PageWalkEach each,
                          UniqueTask<void(Engine&)> done);

// Runs `read(engine, reading)` on the PDF thread once the page's reading is in
// (engine_when_read) and waits for its value; a fault inside it is raised again here, and
// a thread that ends without answering raises PdfThreadStopped. Never call it from a job.
template <class F>
auto worker_call_read(PdfWorker& worker, std::uint64_t doc_id, std::uint64_t page, F read)
    -> std::invoke_result_t<F&, Engine&, const PageReading*> {
  using R = std::invoke_result_t<F&, Engine&, const PageReading*>;
  struct Answer {
    std::optional<R> value;
    std::exception_ptr fault;
  };
  auto [tx, rx] = make_thread_channel<Answer>();
  worker_submit(*worker.shared, Job([tx = std::move(tx), doc_id, page, read = std::move(read)](Engine& engine) mutable {
    auto answer = [tx = std::move(tx), read = std::move(read)](Engine& e,
                                                               std::shared_ptr<const PageReading> reading) mutable {
      Answer a;
      try {
        a.value.emplace(read(e, reading.get()));
      } catch (...) {
        a.fault = std::current_exception();
      }
      tx.send(std::move(a));
    };
    engine_when_read(engine, doc_id, page, PageReadingThen(std::move(answer)));
  }));
  std::optional<Answer> got = rx.recv();
  if (!got) throw PdfThreadStopped();
  if (got->fault) std::rethrow_exception(got->fault);
  return std::move(*got->value);
}

}  // namespace norvane
