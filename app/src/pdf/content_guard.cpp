#include "pdf/content_guard.h"

#include <algorithm>
#include <climits>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <qpdf/QPDF.hh>

#include "content_limit.h"
#include "page_local.h"
#include "pdf/doc.h"

namespace norvane {

namespace {

struct ContentGuard {
  // A copy of the document saved when its pages were changed through PDFium (or it is
  // encrypted), measured in place of the bytes PDFium loaded.
  std::vector<std::uint8_t> saved;
  bool pages_changed = false;
  // What each page measured was found to cost.
  std::unordered_map<std::uint64_t, core::PageContentCost> costs;
  // The streams decoded whole that the measures found within their bound (a font each
  // page uses is decoded once).
  std::set<QPDFObjGen> side_within;
  // Pages the view gave up because drawing them took too long, with when.
  std::unordered_map<std::uint64_t, std::chrono::steady_clock::time_point> too_slow;
  // The time pages have been drawn without a drawing being finished.
  std::unordered_map<std::uint64_t, std::chrono::steady_clock::duration> drawing;
  std::unordered_map<std::uint64_t, bool> parents_loop;
  std::optional<bool> tree_loops;
  // The document read page by page: a page is measured from its own objects, found
  // through the file's cross-reference sections, without the library reading the
  // whole table and page list first (what opening a long file would wait for).
  std::unique_ptr<core::PageLocalReader> local;
  bool local_tried = false;
  // The document as the core's library reads it whole, for the pages the page-by-page
  // reading leaves to it and for the walk up a page's parents; kept for a run of
  // measures (reading its cross-reference table again for each page cost more than
  // measuring the page), then let go so that what the library keeps stays small.
  std::shared_ptr<QPDF> mirror;
  bool unreadable = false;
  std::size_t mirror_uses = 0;
};

// Measures made on one reading of the document before it is read afresh. Reading it
// again costs its cross-reference table and its page list, some 60 ms on a file of
// 10,000 pages; what the library keeps of a measured page is a few kilobytes.
constexpr std::size_t kMirrorUses = 2048;

// The guards of the open documents. Each PDF thread reaches only its own documents, but
// tests and the self-test run several threads, hence the lock.
// Never destroyed: documents can still close while the program's statics go.
struct Guards {
  std::mutex lock;
  std::unordered_map<const OpenDoc*, std::shared_ptr<ContentGuard>> of;
};
Guards& all_guards() {
  static Guards* const guards = new Guards;
  return *guards;
}

std::shared_ptr<ContentGuard> guard_of(const OpenDoc& doc) {
  Guards& all = all_guards();
  std::lock_guard lock(all.lock);
  std::shared_ptr<ContentGuard>& guard = all.of[&doc];
  if (!guard) guard = std::make_shared<ContentGuard>();
  return guard;
}

// The bytes measured: those PDFium loaded, or a saved copy once its pages were changed
// through PDFium (or when it is encrypted). None when that copy can't be made.
std::optional<std::span<const std::uint8_t>> measured_bytes(const OpenDoc& doc, ContentGuard& guard) {
  const bool as_loaded =
      !guard.pages_changed && !doc.bytes.empty() && doc.pdfium->FPDF_GetSecurityHandlerRevision(doc.doc) == -1;
  if (as_loaded) return std::span<const std::uint8_t>(doc.bytes);
  if (guard.saved.empty()) {
    Expected<std::vector<std::uint8_t>> saved = engine_save_bytes(doc);
    if (!saved) return std::nullopt;
    guard.saved = std::move(*saved);
  }
  return std::span<const std::uint8_t>(guard.saved);
}

// The document read page by page; null when its file is not one read so (the whole
// file is read then) or its page tree counts its pages differently from PDFium.
core::PageLocalReader* local_reader(const OpenDoc& doc, ContentGuard& guard) {
  if (!guard.local_tried) {
    guard.local_tried = true;
    if (std::optional<std::span<const std::uint8_t>> bytes = measured_bytes(doc, guard)) {
      guard.local = core::PageLocalReader::open(*bytes);
      if (guard.local && guard.local->page_count() != pdfium_page_count(*doc.pdfium, doc.doc)) guard.local.reset();
    }
  }
  return guard.local.get();
}

// The document as the core's library reads it. Null when the library cannot read it or
// counts its pages differently from PDFium (then no page can be told apart reliably).
std::shared_ptr<QPDF> open_mirror(const OpenDoc& doc, ContentGuard& guard) {
  const std::optional<std::span<const std::uint8_t>> measured = measured_bytes(doc, guard);
  if (!measured) return nullptr;
  const std::span<const std::uint8_t> bytes = *measured;
  try {
    auto pdf = QPDF::create();
    pdf->setSuppressWarnings(true);
    pdf->processMemoryFile("page content", reinterpret_cast<const char*>(bytes.data()), bytes.size());
    QPDFObjectHandle count = pdf->getRoot().getKey("/Pages").getKey("/Count");
    if (!count.isInteger() || count.getIntValue() < 0 ||
        static_cast<std::uint64_t>(count.getIntValue()) != pdfium_page_count(*doc.pdfium, doc.doc))
      return nullptr;
    return pdf;
  } catch (...) {
    return nullptr;
  }
}

// Page `index` of the tree, found by the page counts of its nodes as PDFium finds it,
// so that a page is reached without reading the pages before it: where a node has as
// many kids as pages, the page is the kid at the index. Null when the tree does not
// lead to it.
QPDFObjectHandle nth_page(QPDFObjectHandle node, std::uint64_t index) {
  for (int depth = 0; depth < 64 && node.isDictionary(); ++depth) {
    QPDFObjectHandle kids = node.getKey("/Kids");
    if (!kids.isArray()) return index == 0 ? node : QPDFObjectHandle::newNull();
    const int n = kids.getArrayNItems();
    QPDFObjectHandle count = node.getKey("/Count");
    if (count.isInteger() && count.getIntValue() == n && index < static_cast<std::uint64_t>(n)) {
      QPDFObjectHandle kid = kids.getArrayItem(static_cast<int>(index));
      if (kid.isDictionary() && !kid.hasKey("/Kids")) return kid;
    }
    QPDFObjectHandle next;
    for (int k = 0; k < n && !next.isInitialized(); ++k) {
      QPDFObjectHandle kid = kids.getArrayItem(k);
      if (!kid.isDictionary()) continue;
      std::uint64_t pages = 1;
      if (kid.hasKey("/Kids")) {
        QPDFObjectHandle c = kid.getKey("/Count");
        pages = c.isInteger() && c.getIntValue() > 0 ? static_cast<std::uint64_t>(c.getIntValue()) : 0;
      }
      if (index < pages) {
        next = kid;
      } else {
        index -= pages;
      }
    }
    if (!next.isInitialized()) return QPDFObjectHandle::newNull();
    node = next;
  }
  return QPDFObjectHandle::newNull();
}

}  // namespace

void content_guard_pages_changed(const OpenDoc& doc) {
  auto fresh = std::make_shared<ContentGuard>();
  fresh->pages_changed = true;
  std::shared_ptr<ContentGuard> gone;  // let go of outside the lock
  Guards& all = all_guards();
  std::lock_guard lock(all.lock);
  gone = std::exchange(all.of[&doc], std::move(fresh));
}

void content_guard_forget(const OpenDoc& doc) {
  std::shared_ptr<ContentGuard> gone;  // let go of outside the lock
  Guards& all = all_guards();
  std::lock_guard lock(all.lock);
  if (auto it = all.of.find(&doc); it != all.of.end()) {
    gone = std::move(it->second);
    all.of.erase(it);
  }
}

PageMeasures content_guard_measures(const OpenDoc& doc) {
  const std::shared_ptr<ContentGuard> guard = guard_of(doc);
  return PageMeasures{guard->costs};
}

void content_guard_take_measures(const OpenDoc& doc, PageMeasures measures) {
  const std::shared_ptr<ContentGuard> guard = guard_of(doc);
  for (auto& [index, cost] : measures.costs) guard->costs.try_emplace(index, cost);
}

namespace {

// Calls `use` with page `index` as the core's library reads the document, when it can
// find the page.
template <class Use>
void with_mirrored_page(const OpenDoc& doc, ContentGuard& guard, std::uint64_t index, Use&& use) {
  if (!guard.mirror && !guard.unreadable) {
    guard.mirror = open_mirror(doc, guard);
    guard.unreadable = !guard.mirror;
    guard.mirror_uses = 0;
  }
  if (!guard.mirror) return;
  try {
    QPDFObjectHandle page = nth_page(guard.mirror->getRoot().getKey("/Pages"), index);
    if (page.isDictionary()) use(page);
  } catch (...) {
    // A tree the library cannot follow: the page is not measured.
  }
  if (++guard.mirror_uses >= kMirrorUses) guard.mirror.reset();
}

// The measure's limits, with what the document's measures found before.
core::PageContentLimits limits_of(ContentGuard& guard) {
  core::PageContentLimits limits;
  limits.side_streams_within = &guard.side_within;
  return limits;
}

// What a page read alone costs: one holding an annotation too large to read is not
// bounded, whatever the rest of it costs.
core::PageContentCost measure_alone(const core::PageLocalReader::Page& alone,
                                    const core::PageContentLimits& limits = {}) {
  core::PageContentCost cost = core::measure_page_cost(*alone.pdf, alone.page, limits);
  if (alone.large_annotation) cost.unsure = true;
  return cost;
}

// What page `index` costs, measured once.
core::PageContentCost page_cost(const OpenDoc& doc, std::uint64_t index) {
  if (!doc.pdfium || !doc.doc) return {};
  const std::shared_ptr<ContentGuard> held = guard_of(doc);
  ContentGuard& guard = *held;
  if (auto it = guard.costs.find(index); it != guard.costs.end()) return it->second;
  core::PageContentCost cost;
  std::optional<core::PageLocalReader::Page> alone;
  if (core::PageLocalReader* local = local_reader(doc, guard)) alone = local->page(index);
  if (alone) {
    cost = measure_alone(*alone, limits_of(guard));
  } else {
    with_mirrored_page(doc, guard, index, [&](QPDFObjectHandle page) {
      cost = core::measure_page_cost(*guard.mirror, page, limits_of(guard));
    });
  }
  guard.costs[index] = cost;
  return cost;
}

// Whether the page's content fits but its images, decoded, would not.
bool images_too_large(const core::PageContentCost& cost) {
  return cost.fit == core::PageContentFit::Fits && cost.image_bytes > kMaxPageImageBytes;
}

// Whether the view gave page `index` up as too slow within the last kSlowVerdictHeld;
// a verdict past that is forgotten.
bool page_too_slow(const OpenDoc& doc, std::uint64_t index) {
  if (!doc.pdfium || !doc.doc) return false;
  const std::shared_ptr<ContentGuard> guard = guard_of(doc);
  const auto it = guard->too_slow.find(index);
  if (it == guard->too_slow.end()) return false;
  if (std::chrono::steady_clock::now() - it->second < kSlowVerdictHeld) return true;
  guard->too_slow.erase(it);
  return false;
}

std::string_view content_unfit_reason(core::PageContentFit fit) {
  switch (fit) {
    case core::PageContentFit::Fits: return {};
    case core::PageContentFit::TooManyBytes: return kPageTooLargeReason;
    case core::PageContentFit::TooManyOperators: return kPageTooManyOperatorsReason;
    case core::PageContentFit::TooManyFormDraws: return kPageTooManyFormsReason;
    case core::PageContentFit::FormCycle: return kPageFormCycleReason;
  }
  return kPageTooLargeReason;
}

// When a page is heavy to draw. PDFium loads a page in one call that parses all of its
// content, and draws it in slices that can pause only between the page's own objects:
// a form, a fill with a pattern's cell, a mask group or a Type 3 glyph is drawn in one
// go whatever it holds. It spends about 1.5 s for each million operators, and a
// thousand full-page half-transparent fills cost seconds. A page of text comes to a
// few thousand operators (a dense one some 20,000, in 100-300 kB), a scan to a handful,
// and the sample report's pages to a few hundred; none of them is heavy.
// - 150,000 operators as drawn: loading alone takes a quarter of a second or more.
// - 5,000 operators in one thing drawn in one go: a form of thousands of fills, which
//   can hold the thread for minutes where nothing can pause it.
// - 10,000 draws of forms, pattern cells and mask groups: each is parsed anew and
//   drawn in one go, and together they take seconds.
// - One fill whose pattern cells cover 32 million square points (some 66 pages' worth):
//   the engine draws each tile of a fill within the one call that draws the fill, and
//   a cell placed at tiny steps overlaps thousands of others. A fine hatch over a whole
//   page covers about one page's worth.
// - A tiling pattern whose steps make a cell of no area: how many tiles the engine
//   draws is not known.
// - 4 MiB of decoded content: parsed in one call when the page loads.
// - 1,000 operators drawn as soft masks' groups: each thing painted under a mask
//   composites its group over the whole area, and two full-page fills under a mask of
//   1,666 take seconds. A gradient mask's group is a few operators, so a page of
//   hundreds of things under one stays light.
// - 64 million pixels of images: decoded and resampled in one call each (a scan of a
//   page at 600 dpi is some 35 million).
// - Text: 20,000 bytes shown by one operator (drawn in one go; a dense page shows
//   5,000-20,000 glyphs in all, a line at a time), 200,000 on the page, or 50,000 in a
//   clipping render mode (each glyph's outline joins one clip; a million take seconds).
// - 64 transparency groups in one thing drawn in one go: each is drawn into a bitmap
//   of its box and composited, and groups nested nine deep, each drawing the next
//   twice (511), take 12 s. Writers nest one or two, and a symbol drawn as a group
//   thousands of times is a thing of its own each time.
// - A mesh shading of 20,000 vertices (6,666 patches): drawn in one call, and a mesh
//   of half a million triangles in a few bits each takes 40 s. Meshes writers make hold
//   a few thousand patches.
// - An optional-content membership of more than 1,000 references: evaluated for each
//   object it marks, all in the call that skips hidden objects. Real ones name a
//   handful of groups.
// - Content the measure can't bound (forms nested past what it follows, shadings whose
//   meshes or functions it doesn't bound, more annotations than it reads): it may crash
//   the engine, or take any memory or time.
constexpr std::uint64_t kHeavyOperators = 150'000;
constexpr std::uint64_t kHeavyUnit = 5'000;
constexpr std::uint64_t kHeavyFormDraws = 10'000;
constexpr std::uint64_t kHeavyTiling = 32'000'000;
constexpr std::uint64_t kHeavyBytes = std::uint64_t{4} << 20;
constexpr std::uint64_t kHeavyMasked = 1'000;
constexpr std::uint64_t kHeavyShow = 20'000;
constexpr std::uint64_t kHeavyGlyphs = 200'000;
constexpr std::uint64_t kHeavyClipGlyphs = 50'000;
constexpr std::uint64_t kHeavyGroups = 64;
constexpr std::uint64_t kHeavyMesh = 20'000;
constexpr std::uint64_t kHeavyOptional = 1'000;
constexpr std::uint64_t kHeavyImagePixels = std::uint64_t{64} << 20;

bool heavy(const core::PageContentCost& cost) {
  return cost.fit == core::PageContentFit::Fits && !images_too_large(cost) &&
         (cost.operators > kHeavyOperators || cost.largest_unit > kHeavyUnit || cost.form_draws > kHeavyFormDraws ||
          cost.largest_tiling > kHeavyTiling || cost.tiles_unknown || cost.bytes > kHeavyBytes ||
          cost.masked > kHeavyMasked || cost.image_pixels > kHeavyImagePixels || cost.largest_show > kHeavyShow ||
          cost.glyphs > kHeavyGlyphs || cost.clip_glyphs > kHeavyClipGlyphs || cost.largest_groups > kHeavyGroups ||
          cost.largest_mesh > kHeavyMesh || cost.largest_optional > kHeavyOptional || cost.unsure);
}

}  // namespace

void content_guard_page_too_slow(const OpenDoc& doc, std::uint64_t index) {
  const std::shared_ptr<ContentGuard> guard = guard_of(doc);
  guard->too_slow[index] = std::chrono::steady_clock::now();
  // A drawing begun when the verdict has passed has its whole allowance again.
  guard->drawing.erase(index);
}

std::chrono::steady_clock::duration content_guard_page_drawing(const OpenDoc& doc, std::uint64_t index,
                                                               std::chrono::steady_clock::duration spent,
                                                               bool finished) {
  const std::shared_ptr<ContentGuard> guard = guard_of(doc);
  if (finished) {
    guard->drawing.erase(index);
    return {};
  }
  return guard->drawing[index] += spent;
}

void engine_measure_pages(const OpenDoc& doc, std::span<const std::uint64_t> indexes) {
  if (!doc.pdfium || !doc.doc) return;
  const std::shared_ptr<ContentGuard> held = guard_of(doc);
  ContentGuard& guard = *held;
  std::vector<std::uint64_t> todo;
  for (std::uint64_t index : indexes)
    if (!guard.costs.count(index) && std::find(todo.begin(), todo.end(), index) == todo.end()) todo.push_back(index);
  if (todo.size() < 2) return;  // one page is measured alone when it is asked for
  core::PageLocalReader* local = local_reader(doc, guard);
  if (!local) return;
  std::vector<std::optional<core::PageLocalReader::Page>> pages = local->pages(todo);
  for (std::size_t i = 0; i < todo.size(); ++i)
    if (pages[i]) guard.costs[todo[i]] = measure_alone(*pages[i], limits_of(guard));
}

bool engine_page_content_fits(const OpenDoc& doc, std::uint64_t index) {
  const core::PageContentCost cost = page_cost(doc, index);
  return cost.fit == core::PageContentFit::Fits && !images_too_large(cost);
}

bool engine_page_fits(const OpenDoc& doc, std::uint64_t index) {
  return engine_page_content_fits(doc, index) && !page_too_slow(doc, index);
}

std::string_view engine_page_unfit_reason(const OpenDoc& doc, std::uint64_t index) {
  const core::PageContentCost cost = page_cost(doc, index);
  const std::string_view reason = content_unfit_reason(cost.fit);
  if (reason.empty() && images_too_large(cost)) return kPageImagesTooLargeReason;
  if (reason.empty() && page_too_slow(doc, index)) return kPageTooSlowReason;
  return reason;
}

std::optional<std::string> engine_page_held_back(const OpenDoc& doc, std::uint64_t index) {
  std::string_view reason = engine_page_unfit_reason(doc, index);
  if (reason.empty() && engine_page_unbounded(doc, index)) reason = kPageUnboundedReason;
  if (reason.empty()) return std::nullopt;
  return "Page " + std::to_string(index + 1) + " can’t be shown: " + std::string(reason) + ".";
}

bool engine_page_heavy(const OpenDoc& doc, std::uint64_t index) { return heavy(page_cost(doc, index)); }

bool engine_page_loads_lightly(const OpenDoc& doc, std::uint64_t index) {
  if (!engine_page_fits(doc, index) || engine_page_unbounded(doc, index)) return false;
  const core::PageContentCost cost = page_cost(doc, index);
  return cost.operators <= kHeavyOperators && cost.bytes <= kHeavyBytes && cost.form_draws <= kHeavyFormDraws;
}

std::uint64_t engine_page_widgets(const OpenDoc& doc, std::uint64_t index) { return page_cost(doc, index).widgets; }

bool engine_page_nested_too_deep(const OpenDoc& doc, std::uint64_t index) {
  // PDFium draws forms nested 40 deep, and leaves out a 41st.
  constexpr std::uint32_t kEngineFormNesting = 40;
  const core::PageContentCost cost = page_cost(doc, index);
  return cost.fit == core::PageContentFit::Fits && cost.form_nesting > kEngineFormNesting;
}

bool engine_page_unbounded(const OpenDoc& doc, std::uint64_t index) {
  const core::PageContentCost cost = page_cost(doc, index);
  return cost.fit == core::PageContentFit::Fits && !images_too_large(cost) && cost.unsure;
}

std::optional<std::span<const std::uint8_t>> engine_measured_bytes(const OpenDoc& doc) {
  if (!doc.pdfium || !doc.doc) return std::nullopt;
  const std::shared_ptr<ContentGuard> held = guard_of(doc);
  return measured_bytes(doc, *held);
}

std::optional<core::PageContentCost> measure_file_page(std::span<const std::uint8_t> bytes, std::uint64_t index) {
  return measure_file_page(bytes, index, 0, {});
}

std::optional<core::PageContentCost> measure_file_page(std::span<const std::uint8_t> bytes, std::uint64_t index,
                                                       std::uint64_t cap, const std::function<void()>& large) {
  try {
    std::unique_ptr<core::PageLocalReader> local = core::PageLocalReader::open(bytes);
    if (!local) return std::nullopt;
    std::optional<core::PageLocalReader::Page> alone = local->page(index);
    if (!alone) return std::nullopt;
    if (large && core::page_content_decoded(alone->page, cap) >= cap) large();
    return measure_alone(*alone);
  } catch (...) {
    return std::nullopt;
  }
}

bool engine_take_page_cost(const OpenDoc& doc, std::uint64_t index, const core::PageContentCost& cost,
                           std::span<const std::uint8_t> from) {
  if (!doc.pdfium || !doc.doc) return false;
  const std::shared_ptr<ContentGuard> held = guard_of(doc);
  const std::optional<std::span<const std::uint8_t>> measured = measured_bytes(doc, *held);
  if (!measured || measured->data() != from.data() || measured->size() != from.size()) return false;
  held->costs.try_emplace(index, cost);
  return true;
}

std::uint64_t engine_page_content_decoded(const OpenDoc& doc, std::uint64_t index, std::uint64_t cap) {
  if (!doc.pdfium || !doc.doc) return 0;
  const std::shared_ptr<ContentGuard> held = guard_of(doc);
  // Read from the page alone (the whole file is not parsed for this): a file whose pages
  // can't be read so counts as nothing.
  std::optional<core::PageLocalReader::Page> alone;
  if (core::PageLocalReader* local = local_reader(doc, *held)) alone = local->page(index);
  if (!alone) return 0;
  return core::page_content_decoded(alone->page, cap);
}

bool engine_page_parents_loop(const OpenDoc& doc, std::uint64_t index) {
  if (!doc.pdfium || !doc.doc) return false;
  const std::shared_ptr<ContentGuard> held = guard_of(doc);
  ContentGuard& guard = *held;
  if (auto it = guard.parents_loop.find(index); it != guard.parents_loop.end()) return it->second;
  bool loops = false;
  with_mirrored_page(doc, guard, index, [&](QPDFObjectHandle page) {
    std::set<QPDFObjGen> met;
    for (QPDFObjectHandle node = page; node.isDictionary();) {
      if (node.isIndirect() && !met.insert(node.getObjGen()).second) {
        loops = true;
        break;
      }
      node = node.getKey("/Parent");
    }
  });
  guard.parents_loop[index] = loops;
  return loops;
}

bool engine_page_tree_loops(const OpenDoc& doc) {
  if (!doc.pdfium || !doc.doc) return false;
  const std::shared_ptr<ContentGuard> held = guard_of(doc);
  ContentGuard& guard = *held;
  if (guard.tree_loops) return *guard.tree_loops;
  std::optional<bool> loops;
  if (core::PageLocalReader* local = local_reader(doc, guard)) {
    loops = local->tree_loops();
  } else if (std::optional<std::span<const std::uint8_t>> bytes = measured_bytes(doc, guard)) {
    // Left aside for measuring pages (its tree counts its pages differently from
    // PDFium, which a tree that loops may well do), it still shows the tree's nodes.
    if (std::unique_ptr<core::PageLocalReader> reader = core::PageLocalReader::open(*bytes))
      loops = reader->tree_loops();
  }
  guard.tree_loops = loops.value_or(false);
  return *guard.tree_loops;
}

FPDF_PAGE engine_load_page(const OpenDoc& doc, std::uint64_t index) { return engine_load_page_in(doc, doc.doc, index); }

FPDF_PAGE engine_load_page_in(const OpenDoc& doc, FPDF_DOCUMENT from, std::uint64_t index) {
  if (index >= pdfium_page_count(*doc.pdfium, from) || index > static_cast<std::uint64_t>(INT_MAX)) return nullptr;
  if (!engine_page_fits(doc, index) || engine_page_unbounded(doc, index)) return nullptr;
  return doc.pdfium->FPDF_LoadPage(from, static_cast<int>(index));
}

FPDF_PAGE engine_load_page_to_read(const OpenDoc& doc, FPDF_DOCUMENT from, std::uint64_t index) {
  if (engine_page_heavy(doc, index)) return nullptr;
  return engine_load_page_in(doc, from, index);
}

}  // namespace norvane

namespace norvane {

TooLargeStandIn::TooLargeStandIn(const Pdfium& p, float width, float height, std::string_view shown) : pdfium(p) {
  doc = pdfium.FPDF_CreateNewDocument();
  if (!doc) return;
  page = pdfium.FPDFPage_New(doc, 0, width, height);
  if (!page) return;
  FPDF_FONT font = pdfium.FPDFText_LoadStandardFont(doc, "Helvetica");
  if (!font) return;
  // Helvetica averages about half an em a character. The sentence is wrapped into lines
  // of at most 60 % of the page's width and 200 points, each centred: at 150 % in the
  // smallest window only some 240 points of the page's middle are in view, and they show
  // the whole sentence.
  const float size = std::clamp(width / 60.0f, 1.0f, 10.0f);
  const std::size_t per_line = static_cast<std::size_t>(std::max(std::min(width * 0.6f, 200.0f) / (0.5f * size), 8.0f));
  std::vector<std::string> lines;
  {
    std::string line;
    std::size_t chars = 0;  // characters, not bytes, of `line`
    std::size_t at = 0;
    const std::string text(shown);
    while (at < text.size()) {
      std::size_t end = text.find(' ', at);
      if (end == std::string::npos) end = text.size();
      const std::string word = text.substr(at, end - at);
      std::size_t word_chars = 0;
      for (const char c : word) word_chars += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
      if (!line.empty() && chars + 1 + word_chars > per_line) {
        lines.push_back(std::move(line));
        line.clear();
        chars = 0;
      }
      if (!line.empty()) {
        line += ' ';
        ++chars;
      }
      line += word;
      chars += word_chars;
      at = end + 1;
    }
    if (!line.empty()) lines.push_back(std::move(line));
  }
  const float leading = size * 1.3f;
  const float block = leading * static_cast<float>(lines.size());
  // From near the top down to near the bottom, a block every 100 points or more: at 150 %
  // in the smallest window a strip of some 150 points is in view, and it holds a whole
  // block. The blocks keep a line's height from the page's edges; a page too short for
  // that has one, in the middle.
  const float spacing = std::max(block + size * 4, 100.0f);
  std::vector<float> tops;
  for (float top = height - size * 2; top - block >= size * 2; top -= spacing) tops.push_back(top);
  if (tops.empty()) tops.push_back((height + block) / 2);
  for (const float top : tops) {
    for (std::size_t i = 0; i < lines.size(); ++i) {
      const std::vector<FPDF_WCHAR> wide = utf16z(lines[i]);
      FPDF_PAGEOBJECT text = pdfium.FPDFPageObj_CreateTextObj(doc, font, size);
      if (!text || !pdfium.FPDFText_SetText(text, wide.data())) {
        if (text) pdfium.FPDFPageObj_Destroy(text);
        continue;
      }
      float left = 0, bottom = 0, right = 0, upper = 0;
      const float line_width =
          pdfium.FPDFPageObj_GetBounds(text, &left, &bottom, &right, &upper) ? right - left : 0.5f * size * 20;
      const float x = std::max((width - line_width) / 2, 0.0f);
      pdfium.FPDFPageObj_Transform(text, 1, 0, 0, 1, x, top - leading * static_cast<float>(i + 1));
      pdfium.FPDFPage_InsertObject(page, text);  // the page owns it from here
    }
  }
  pdfium.FPDFPage_GenerateContent(page);
  pdfium.FPDFFont_Close(font);
}

TooLargeStandIn::~TooLargeStandIn() {
  if (page) pdfium.FPDF_ClosePage(page);
  if (doc) pdfium.FPDF_CloseDocument(doc);
}

}  // namespace norvane
