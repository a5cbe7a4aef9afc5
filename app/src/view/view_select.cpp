/*
 * Finds the character under a pointer, merges runs of characters into line rectangles and builds
 * the text a copy hands over. A screen point is turned into page coordinates through the slot it
 * falls on, then matched to the nearest character that has a box. Page characters come through a
 * CharsFetch, so the text building does not depend on where they are kept. Select All and Copy
 * arrive as flags in the view state: take_text_keys leaves a flag up while it waits for characters
 * and lowers it once the request is done, so it has to be called repeatedly.
 */
#include "view/view_select.h"
#include "base/text.h"

#include <algorithm>
#include <cmath>

#include "pdf/doc_calls.h"
#include "pdf/doc_file.h"
#include "pdf/text_range.h"
#include "view/page_facts.h"
#include "view/view.h"

namespace norvane {

namespace {

// Inside the box the distance is 0. Height counts four times, which favours characters on the same
// line: a point 10 beside one box scores 10, while 3 above another scores 12.
float weighted_distance(const PageChar& c, float px, float py) {
  float dx = px < c.x0 ? c.x0 - px : (px > c.x1 ? px - c.x1 : 0.0f);
  float dy = py < c.y0 ? c.y0 - py : (py > c.y1 ? py - c.y1 : 0.0f);
  return dx + 4 * dy;
}

}  // namespace

std::pair<std::pair<std::uint64_t, std::uint64_t>, std::pair<std::uint64_t, std::uint64_t>> ordered_ends(
    const TextSelection& sel) {
  std::pair<std::uint64_t, std::uint64_t> a{sel.start_page, sel.start_char}, b{sel.end_page, sel.end_char};
  // Pairs compare the page first and the character second, so (2, 5) and (1, 90) are swapped.
  if (b < a) std::swap(a, b);
  return {a, b};
}

std::optional<std::size_t> nearest_char_index(std::span<const PageChar> chars, float x, float y, float limit) {
  std::optional<std::size_t> best;
  float best_d = 0;
  for (std::size_t i = 0; i < chars.size(); ++i) {
    if (!has_box(chars[i])) continue;
    float d = weighted_distance(chars[i], x, y);
    if (!(d <= limit)) continue;
    if (!best || d < best_d) {
      best = i;
      best_d = d;
    }
  }
  return best;
}

std::vector<LineRect> selection_rects(std::span<const PageChar> chars, std::uint64_t first, std::uint64_t end) {
  std::vector<LineRect> out;
  // An end past the last character is cut back; a `first` at or beyond it gives no rectangles.
  end = std::min<std::uint64_t>(end, chars.size());
  for (std::uint64_t i = first; i < end; ++i) {
    const PageChar& c = chars[i];
    if (!has_box(c)) continue;
    if (!out.empty()) {
      LineRect& L = out.back();
      float h = L.y1 - L.y0;
      // Only the last rectangle can grow, and its height so far sets the tolerances. With one 10
      // high ending at x = 100, a character whose bottom is 4 off and which starts at 129 joins
      // it; one starting at 130 opens a new rectangle, as does one starting more than 2 left of
      // it.
      if (std::fabs(c.y0 - L.y0) < 0.5f * h && c.x0 >= L.x0 - 2 && c.x0 - L.x1 < 3 * h) {
        L.x0 = std::min(L.x0, c.x0);
        L.y0 = std::min(L.y0, c.y0);
        L.x1 = std::max(L.x1, c.x1);
        L.y1 = std::max(L.y1, c.y1);
        continue;
      }
    }
    out.push_back({c.x0, c.y0, c.x1, c.y1});
  }
  return out;
}

namespace {

TextRange selection_range(const TextSelection& sel) {
  auto [first, last] = ordered_ends(sel);
  return TextRange{first.first, first.second, last.first, last.second};
}

}  // namespace

std::string selection_text(const std::optional<TextSelection>& sel, const CharsFetch& fetch) {
  if (!sel) return {};
  const TextRange range = selection_range(*sel);
  std::string text;
  for (std::uint64_t p = range.first_page; p <= range.last_page; ++p) {
    // The local keeps the characters alive while the span points into them. A page that yields
    // none still takes its turn, as an empty span.
    auto chars = fetch(p);
    text_range_add_page(text, range, p, chars ? std::span<const PageChar>(*chars) : std::span<const PageChar>());
  }
  return text_range_finish(text);
}

std::optional<std::pair<std::uint64_t, std::uint64_t>> char_at_screen_point(std::span<const PageSlot> slots, float sx,
                                                                            float sy, const CharsFetch& fetch) {
  const PageSlot* s = page_slot_at(slots, sx, sy);
  if (!s) return std::nullopt;
  // A point outside the slot is moved to its edge first, so a drag that has left the page still
  // finds a character.
  float x = std::clamp(sx, s->min_x, s->max_x), y = std::clamp(sy, s->min_y, s->max_y);
  ImVec2 p = screen_to_page(*s, x, y);
  auto chars = fetch(s->page);
  if (!chars) return std::nullopt;
  auto i = nearest_char_index(*chars, p.x, p.y);
  if (!i) return std::nullopt;
  return std::pair{s->page, std::uint64_t(*i)};
}

std::optional<std::pair<std::uint64_t, std::uint64_t>> selection_start_at(std::span<const PageSlot> slots, float sx,
                                                                          float sy, const CharsFetch& fetch) {
  const PageSlot* s = page_slot_containing(slots, sx, sy);
  if (!s) return std::nullopt;
  ImVec2 p = screen_to_page(*s, sx, sy);
  auto chars = fetch(s->page);
  if (!chars) return std::nullopt;
  // Because of the weighting, 24 reaches 24 points sideways but only 6 up or down.
  auto i = nearest_char_index(*chars, p.x, p.y, 24.0f);
  if (!i) return std::nullopt;
  return std::pair{s->page, std::uint64_t(*i)};
}

CharsFetch doc_chars_fetch(PdfWorker& worker, DocFile& file) {
  // Both are held by reference, so the worker and the file must outlive the returned function.
  return [&worker, &file](std::uint64_t page) { return worker_page_chars(worker, file, page); };
}

std::shared_ptr<const std::vector<PageChar>> cached_chars(const DocFile& file, std::uint64_t page) {
  auto it = file.char_cache.find(page);
  // An entry stored for another version counts as absent.
  if (it == file.char_cache.end() || it->second.first != file.version) return nullptr;
  return it->second.second;
}

std::string copy_selection_text(PdfWorker& worker, DocFile& file, const std::optional<TextSelection>& sel) {
  return selection_text(sel, doc_chars_fetch(worker, file));
}

std::optional<std::string> take_text_keys(PdfWorker& worker, DocFile& file, ViewState& view) {
  if (view.select_all_asked) {
    const std::uint64_t page = *view.select_all_asked;
    PageCharsRef chars = chars_when_ready(worker, file, view.facts, page);
    // Returning here holds back a Copy asked for as well, so that it copies the new selection.
    if (!chars) return std::nullopt;
    view.select_all_asked.reset();
    // The end is inclusive: 100 characters select 0 to 99. With none, size() - 1 would wrap
    // around.
    if (!chars->empty()) view.selection = TextSelection{page, 0, page, chars->size() - 1};
  }
  if (!view.copy_asked) return std::nullopt;
  if (!view.selection) {
    view.copy_asked = false;
    return std::string();
  }
  const TextRange range = selection_range(*view.selection);
  // A selection over more pages than the page caches keep is read on the PDF thread as
  // one piece of work, its text handed over once all of it is in.
  constexpr std::uint64_t kCopyReadApartFrom = 32;
  // The difference is one less than the page count, so 32 pages are still read below and 33 go to
  // the PDF thread.
  if (range.last_page - range.first_page >= kCopyReadApartFrom) {
    if (!view.copy_reading) {
      auto [tx, rx] = make_channel<std::string>();
      // The job holds the id and its own copy of the range, since it runs on another thread and
      // can outlast this call.
      worker_submit(
          *worker.shared,
          Job([id = file.id, range, tx = std::make_shared<Sender<std::string>>(std::move(tx))](Engine& engine) mutable {
            text_range_read(engine, id, range, [tx](std::string text) { tx->send(std::move(text)); });
          }));
      view.copy_reading = std::make_shared<Receiver<std::string>>(std::move(rx));
      return std::nullopt;
    }
    std::optional<std::string> got;
    // Anything but Empty ends the wait; a channel closed without a value gives an empty text.
    if (view.copy_reading->try_recv(got) == Poll::Empty) return std::nullopt;
    view.copy_reading.reset();
    view.copy_asked = false;
    return got ? std::move(*got) : std::string();
  }
  // The call stands left of && so that every page is asked for, even after one was not ready.
  bool ready = true;
  for (std::uint64_t page = range.first_page; page <= range.last_page; ++page)
    ready = chars_when_ready(worker, file, view.facts, page) != nullptr && ready;
  if (!ready) return std::nullopt;
  view.copy_asked = false;
  return copy_selection_text(worker, file, view.selection);
}

}  // namespace norvane
