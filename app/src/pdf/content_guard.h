// Keeps PDFium off pages whose content would decompress past the core's limit: such a
// page is never loaded, so a small file of highly compressed filler cannot take the
// PDF thread's memory and time. Used on the PDF thread only.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

#include "content_limit.h"
#include "pdf/engine.h"

namespace norvane {

// Why such a page is not loaded, to end a sentence: "The page couldn’t be loaded: {}.".
// Its pictures say "This page can’t be shown: {}.".
inline constexpr std::string_view kPageTooLargeReason = "its content is more than 256 MB once decompressed";
inline constexpr std::string_view kPageTooManyOperatorsReason =
    "its content has more than 8 million drawing operations";
inline constexpr std::string_view kPageTooManyFormsReason = "its content draws forms more than 100,000 times";
inline constexpr std::string_view kPageFormCycleReason = "a form in its content draws itself without end";
inline constexpr std::string_view kPageTooSlowReason = "it takes too long to draw";
inline constexpr std::string_view kPageImagesTooLargeReason = "its pictures need too much memory to draw";
// The decoded images a page may need while it is drawn (each image drawn once, the
// largest inline one): PDFium keeps every image it decoded for the page until it is
// done, with a converted copy of some for drawing, so a page past this would not draw
// within the drawing process's memory (where PDFium leaves out, without a word, an image
// it finds no memory for).
inline constexpr std::uint64_t kMaxPageImageBytes = std::uint64_t{512} << 20;
// Why a page whose content the measure can't bound is printed or copied by no one: it is
// only drawn for the view, in a drawing process ("Page N can’t be shown: {}.").
inline constexpr std::string_view kPageUnboundedReason =
    "its content is nested or intricate past what can be checked, so it is only drawn on screen";
// Why a page whose /Parent chain comes back to a node it passed is neither printed nor
// flattened (PDFium would follow it for good): "Page N couldn’t be printed: {}.".
inline constexpr std::string_view kPageTreeLoopsReason = "the file’s page tree loops back on itself above it";

// Forgets what was measured of the document: its pages were changed through PDFium,
// so the next measure reads a fresh copy of it.
void content_guard_pages_changed(const OpenDoc& doc);

// Notes that page `index` was drawn for longer than a page may be (pdf/render.h),
// counted in the drawing's own processor time. The verdict is not lasting: for a while
// (kSlowVerdictHeld) the page is held back as a stand-in that says so, so that its other
// previews and tiles do not each spend the bound again, and printing or copying it in
// that time says why rather than holding the PDF thread for as long as the page takes;
// after that, the next time the page is asked for (another zoom, a page come back to, a
// new version, a print) it is drawn afresh with a new allowance of time.
void content_guard_page_too_slow(const OpenDoc& doc, std::uint64_t index);
inline constexpr std::chrono::seconds kSlowVerdictHeld{20};

// Adds `spent` to the time page `index` has been drawn without a drawing of it being
// finished (drawings let go and begun again included), and answers that time; a
// finished drawing sets it back to zero (`finished`).
std::chrono::steady_clock::duration content_guard_page_drawing(const OpenDoc& doc, std::uint64_t index,
                                                               std::chrono::steady_clock::duration spent,
                                                               bool finished);

// Forgets the document: it is being closed.
void content_guard_forget(const OpenDoc& doc);

// What was measured of a document's pages, by index, for a document that holds the same
// pages with the same content in the same order (content_guard_take_measures).
struct PageMeasures {
  std::unordered_map<std::uint64_t, core::PageContentCost> costs;
};
PageMeasures content_guard_measures(const OpenDoc& doc);
// Takes the measures as those of the document's pages, which are not measured again:
// it holds the very pages they were made of, with only their turns changed.
void content_guard_take_measures(const OpenDoc& doc, PageMeasures measures);

// Whether page `index` can be loaded: false when its content streams and what they draw
// pass the core's drawing bounds (decoded bytes, operators as drawn, form draws), or a
// form there draws itself. Each page is measured once (counting only, never holding
// what it decodes); a page that cannot be measured counts as fitting.
bool engine_page_content_fits(const OpenDoc& doc, std::uint64_t index);
// Measures at once those of these pages not measured yet, as a run read together (what
// they share read once), for work that goes through many pages in a row (a search, the
// survey); a page the run can't read is measured alone when it is asked for.
void engine_measure_pages(const OpenDoc& doc, std::span<const std::uint64_t> indexes);
// What the view goes by: the content fits and the page was not given up as too slow to
// draw within the last kSlowVerdictHeld.
bool engine_page_fits(const OpenDoc& doc, std::uint64_t index);
// Why the view shows page `index` as a stand-in (one of the reasons above); empty when
// it draws it.
std::string_view engine_page_unfit_reason(const OpenDoc& doc, std::uint64_t index);
// What printing or copying page `index` says when it is held back (its content does not
// fit, or it was given up as too slow within the last kSlowVerdictHeld): its stand-in's
// words with the page's number, "Page 2 can’t be shown: {reason}."; none otherwise.
std::optional<std::string> engine_page_held_back(const OpenDoc& doc, std::uint64_t index);

// Whether drawing page `index` is heavy work: content that PDFium would spend long on
// in calls it can't pause (a large form, pattern, mask group or glyph), or so much of it
// that loading the page is long. Such a page is drawn by a drawing process of its own,
// which can be ended, and never holds the PDF thread. A page that can't be measured is
// not heavy.
bool engine_page_heavy(const OpenDoc& doc, std::uint64_t index);
// Whether page `index` is heavy because the measure could not bound what it draws (forms
// nested past what it follows, a shading it can't bound, more annotations than it
// reads): PDFium may crash on it or take any memory or time. Such a page is never
// loaded here, only in a drawing process for the view: printing and copies hold it back
// (engine_page_held_back says why), and its text, links and fields read nothing.
bool engine_page_unbounded(const OpenDoc& doc, std::uint64_t index);

// Whether page `index` may be loaded here for work that reads its objects without
// drawing them (its form fields, for one): it fits and is bounded, and loading it, which
// parses its content and the forms it draws, is light (the bounds of heavy loading:
// operators as drawn, content bytes, form draws), whatever makes drawing it heavy
// (pattern cells, mask groups, shadings, glyph procedures and images are read only when
// the page is drawn).
bool engine_page_loads_lightly(const OpenDoc& doc, std::uint64_t index);

// The form widgets among page `index`'s annotations by the content measure (0 when it
// could not be measured): whether a page has fields, told without loading it.
std::uint64_t engine_page_widgets(const OpenDoc& doc, std::uint64_t index);

// Whether page `index` draws forms one inside another deeper than PDFium follows (it
// leaves out a form inside 40 others), so its drawing lacks what lies there.
bool engine_page_nested_too_deep(const OpenDoc& doc, std::uint64_t index);

// The bytes the document's pages are measured from: as loaded, or a copy saved once its
// pages were changed through PDFium (or when it is encrypted). None when that copy can't
// be made. Valid until the document changes or closes.
std::optional<std::span<const std::uint8_t>> engine_measured_bytes(const OpenDoc& doc);

// What page `index` of a file's bytes costs to draw, measured from the page alone
// through the core's library (no PDFium: any thread may call it, before the file is
// opened). None when the page can't be read so; the PDF thread then measures it as ever.
std::optional<core::PageContentCost> measure_file_page(std::span<const std::uint8_t> bytes, std::uint64_t index);
// The same, first calling `large` when the page's own content decodes to `cap` bytes or
// more (counted up to the cap, engine_page_content_decoded): a page likely heavy, whose
// drawing can be started before the measure is done.
std::optional<core::PageContentCost> measure_file_page(std::span<const std::uint8_t> bytes, std::uint64_t index,
                                                       std::uint64_t cap, const std::function<void()>& large);

// Takes `cost` as what page `index` of the document costs, measured by
// measure_file_page from `from`: only when those are the very bytes the document is
// measured from (a protected file is measured from its decrypted copy, say); else the
// page is measured when first asked about, as ever. True when taken.
bool engine_take_page_cost(const OpenDoc& doc, std::uint64_t index, const core::PageContentCost& cost,
                           std::span<const std::uint8_t> from);

// The bytes page `index`'s own content streams decode to, counted up to `cap` (no more
// is decoded), read from the page alone; 0 when they can't be read.
std::uint64_t engine_page_content_decoded(const OpenDoc& doc, std::uint64_t index, std::uint64_t cap);

// Whether the /Parent chain of page `index` comes back to a node it already passed.
// PDFium reads inherited attributes along it when it copies a page (printing, the
// flattened copy). A page that cannot be found or read counts as not looping.
bool engine_page_parents_loop(const OpenDoc& doc, std::uint64_t index);

// Whether the document's page tree lists, among a node's kids, a node above it: PDFium
// then shows a page the tree comes back to in place of the page listed there, and
// counts pages that aren't there. Read once per document from the tree's nodes and the
// dictionaries of the pages they list (not the pages' content); a file whose tree
// can't be read so (damaged cross-reference offsets, say) counts as not looping.
bool engine_page_tree_loops(const OpenDoc& doc);

// The page loaded by PDFium; null when it does not load, is past the page count, its
// content does not fit, or the measure could not bound it.
FPDF_PAGE engine_load_page(const OpenDoc& doc, std::uint64_t index);
// The page loaded in `from` (`doc`'s own or another over the same bytes) to read its
// text, links, fields and facts; null also when the page is heavy: its loading alone
// would hold the PDF thread, so what reads it finds nothing.
FPDF_PAGE engine_load_page_to_read(const OpenDoc& doc, FPDF_DOCUMENT from, std::uint64_t index);
// The same page loaded in `from`, a PDFium document over the same bytes as `doc`'s.
FPDF_PAGE engine_load_page_in(const OpenDoc& doc, FPDF_DOCUMENT from, std::uint64_t index);

// The line a stand-in page shows for a page that can't be shown for `reason`.
inline std::string stand_in_line(std::string_view reason) {
  return "This page can’t be shown: " + std::string(reason) + ".";
}

// A stand-in for a page whose content does not fit, `width` × `height` points, that says
// so (and why) in a document of its own: drawn in the page's place. The sentence is
// wrapped into centred lines of at most 200 points and written again every 100 points
// or so from the top down, so that whatever strip of the page is in view at 150 % in
// the smallest window shows it whole.
struct TooLargeStandIn {
  const Pdfium& pdfium;
  FPDF_DOCUMENT doc = nullptr;
  FPDF_PAGE page = nullptr;
  // A blank page of the given size with the line across it; by default the line says
  // the page is too large to show.
  TooLargeStandIn(const Pdfium& pdfium, float width, float height, std::string_view line);
  TooLargeStandIn(const Pdfium& pdfium, float width, float height)
      : TooLargeStandIn(pdfium, width, height, stand_in_line(kPageTooLargeReason)) {}
  ~TooLargeStandIn();
  TooLargeStandIn(const TooLargeStandIn&) = delete;
  TooLargeStandIn& operator=(const TooLargeStandIn&) = delete;
};

}  // namespace norvane
