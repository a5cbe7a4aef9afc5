// How much page content is ever decompressed, read and drawn: a page whose content
// streams (and what they draw) come to more than a bound once decoded, or that holds
// more operators or draws its forms more often than a page can be drawn within a
// bound, is refused instead of being read, so that a small file of highly compressed
// filler or of forms that draw each other many times cannot take gigabytes of memory
// and minutes of work. The measure also tells what a page that fits costs.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjGen.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include "ops.h"

namespace norvane::core {

// What an edit reads of a page's content: it parses the content into objects of the
// library, which take many times the content's size, so its bounds are tighter than
// drawing's. 64 MiB of decoded content, and one million operators.
inline constexpr std::uint64_t kMaxPageContentBytes = std::uint64_t{64} << 20;
inline constexpr std::uint64_t kMaxPageOperators = 1'000'000;

// The bounds of a page that is drawn. They are set from what the drawing engine spends
// and what ordinary heavy pages (maps, engineering drawings, plots of hundreds of
// thousands of marks) hold, so that only a page no reader draws in reasonable time and
// memory passes them.
//
// Eight million operators, counted as drawn (a form's operators once for each time it
// is drawn, a pattern's cell once for each fill, a mask's group once for each thing
// painted under it, a Type 3 glyph's procedure once for each glyph shown): the engine
// spends about 1.5 s and 35-120 MB for each million, so a page at the bound takes some
// 12 s and at most about a gigabyte. A detailed map holds one to six million. The tiles
// a cell is repeated in do not count here: the engine parses the cell once, and a fine
// hatch over a whole page is tens of thousands of them.
inline constexpr std::uint64_t kMaxDrawnOperators = 8'000'000;

// 256 MiB of content once decoded, every stream counted once: the engine holds a
// stream's decoded bytes while it parses them, and the densest real pages come to a few
// tens of megabytes (six million operators of paths is some 60-90 MB).
inline constexpr std::uint64_t kMaxDrawnContentBytes = std::uint64_t{256} << 20;

// 100,000 draws of forms, pattern cells and mask groups, a draw inside another counted
// each time its drawer is drawn (a fill with a pattern once, whatever its tiles): the
// engine parses each anew and keeps an object for it. Sheets of hatched regions, maps of symbols and plots under one soft mask come to
// tens of thousands; forms that fan out (each drawing the next ten times) pass it at
// their sixth level.
inline constexpr std::uint64_t kMaxDrawnForms = 100'000;

// An image that declares more than kImagePixelsAlwaysDrawn pixels is drawn only while
// its data in the file holds a byte for every kImagePixelsPerByte of them: real scans
// compress far less, and a few bytes declaring 10⁹ pixels are millions to one.
inline constexpr std::uint64_t kImagePixelsAlwaysDrawn = 100'000'000;
inline constexpr std::uint64_t kImagePixelsPerByte = 10'000;

// Data the engine decodes whole while it draws a page, besides its content and its
// images' pixels: embedded font files, ICC profiles, the samples of sampled functions (in
// shadings, transfer functions and colour spaces' tint transforms) and the lookup tables
// of indexed colour spaces. A full CJK font comes to some 20-30 MB, a press ICC profile
// to a few, a sampled function to well under one; 64 MiB, decoded or declared, is past
// every one of them. The engine holds such data whole (and often a copy), so a page with
// more is not bounded by the measure.
inline constexpr std::uint64_t kMaxSideStreamBytes = std::uint64_t{64} << 20;

// An inline image's data, decoded, may come to what its dictionary declares (and a little
// slack) and no more than this: the engine decodes the data whole, whatever the
// dictionary says. Inline images are meant for small pictures; a large one is some
// megabytes.
inline constexpr std::uint64_t kMaxInlineImageBytes = std::uint64_t{64} << 20;

// The numbers in the point lists (/InkList, /Vertices, /QuadPoints) of the page's
// annotations that have no appearance of their own, for which the engine makes one: a
// hand-drawn ink note comes to some thousands, a highlight over a long text to some
// hundreds; the engine builds the appearance's path in one call, many times the list's
// size.
inline constexpr std::uint64_t kMaxAnnotationPointNumbers = 100'000;

// Thrown by a content read that would pass the limit; `content_too_large_error` is
// the sentence it is reported with.
struct ContentTooLarge final : std::exception {
  // Whether it was the operators' count that passed its limit, not the bytes'.
  bool operators = false;
  const char* what() const noexcept override { return "the page’s content is too large"; }
};
OpError content_too_large_error(bool operators = false);

// A stream's data decoded by the library's general filters (as stored when it has no
// filter), counted against `budget`, which shrinks by what was read. Throws
// ContentTooLarge once the budget would go below zero, before holding more, and once
// the stream holds more than kMaxPageOperators operators.
std::string read_content_stream(QPDFObjectHandle stream, std::uint64_t& budget);

struct PageContentLimits {
  std::uint64_t bytes = kMaxDrawnContentBytes;
  std::uint64_t operators = kMaxDrawnOperators;
  std::uint64_t form_draws = kMaxDrawnForms;
  std::uint64_t side_stream_bytes = kMaxSideStreamBytes;
  std::uint64_t inline_image_bytes = kMaxInlineImageBytes;
  std::uint64_t annotation_point_numbers = kMaxAnnotationPointNumbers;
  // The streams of data decoded whole (fonts, profiles, sampled functions) already
  // found within their bound in this document, by object number, shared by the measures
  // of its pages: a font every page uses is decoded once, not once a page. None: each
  // measure checks them all.
  std::set<QPDFObjGen>* side_streams_within = nullptr;
};

// What measuring a page's content found: that it fits, or the first limit it passed,
// or that a form it draws draws itself (FormCycle), which no drawing ever finishes.
enum class PageContentFit : std::uint8_t { Fits, TooManyBytes, TooManyOperators, TooManyFormDraws, FormCycle };

// What measuring a page's content found. The counts are those of the whole page when
// it fits; when it does not, only the verdict and the bytes read are told.
struct PageContentCost {
  PageContentFit fit = PageContentFit::Fits;
  // Operators as drawn, with those of everything drawn inside (each time it is drawn).
  std::uint64_t operators = 0;
  // Draws of forms, pattern cells and mask groups, nested ones included.
  std::uint64_t form_draws = 0;
  // Decoded bytes read, each stream once.
  std::uint64_t bytes = 0;
  // The operators of the dearest single thing the engine draws in one go, without a
  // point where drawing can pause inside it: one form drawn, one fill with a pattern's
  // cell, one mask group, one Type 3 glyph or one annotation's appearance, each counted
  // with what it draws inside.
  std::uint64_t largest_unit = 0;
  // The square points the dearest single fill or stroke with a tiling pattern covers
  // with its cells, all in the one call that draws it: the tiles it may cover (the
  // page's area over that of one step cell, XStep by YStep through the pattern's matrix)
  // times one cell's area (its BBox through the matrix, at least 16). Cells that overlap
  // by the thousand come to billions. It makes a page heavy, never unfit: the cell is
  // parsed once.
  std::uint64_t largest_tiling = 0;
  // Operators drawn as the groups of soft masks, each time a thing painted under one
  // composites its group: the engine draws the group over the whole area, pixel by pixel.
  std::uint64_t masked = 0;
  // Pixels of the images drawn (XObjects and inline ones), each time drawn: an image
  // XObject's with those of its soft mask or mask image, and a JPEG 2000 image's as its
  // codestream gives them (which is what the engine decodes, whatever its dictionary says).
  std::uint64_t image_pixels = 0;
  // What the engine holds of the images once decoded while it draws the page: each
  // image XObject drawn once (with its masks, a JPEG 2000 image by its codestream), and
  // the largest inline image.
  std::uint64_t image_bytes = 0;
  // The most forms, pattern cells, mask groups and Type 3 glyphs drawn one inside
  // another (an annotation's appearance counting as one); past the depth the measure
  // follows, the forms that the resources list, each once, up to 32 more levels.
  std::uint32_t form_nesting = 0;
  // The form widgets among the page's annotations (those the measure reads), whatever
  // they draw: they tell a page with fields without loading it.
  std::uint64_t widgets = 0;
  // Bytes the text-showing operators show (Tj, TJ, ' and "), as drawn: a glyph each in
  // a font of one-byte codes, fewer in one of longer codes. Those of forms count each
  // time a form is drawn.
  std::uint64_t glyphs = 0;
  // Of them, those shown in a clipping text render mode (Tr 4 to 7): the engine adds
  // each glyph's outline to the clip, and clips with all of them when the text ends.
  std::uint64_t clip_glyphs = 0;
  // The most bytes one text-showing operator shows: the engine draws one operator's
  // glyphs in one go.
  std::uint64_t largest_show = 0;
  // The transparency groups (knockout ones or not) the dearest single thing drawn in one
  // go composites, itself among them, a group drawn inside counted each time it is
  // drawn: the engine draws each into a bitmap of its box and composites it, some 10 ms
  // for a page-sized one, and groups that each draw the next twice, nine deep, come to
  // 511 in one call of 12 s.
  std::uint64_t largest_groups = 0;
  // The vertices of the largest mesh shading drawn (free-form, lattice-form, Coons and
  // tensor meshes; a patch counted as three, so that the thousands of patches of real
  // meshes, each sharing an edge or not, come to less than a mesh of 20,000 vertices),
  // as many as its decoded data holds at the fewest bits each: the engine draws a mesh
  // in one call, triangle by triangle, and a few bits a vertex pack hundreds of
  // thousands into some kilobytes.
  std::uint64_t largest_mesh = 0;
  // The references in the largest optional-content membership the page draws anything
  // under (a form's or an image's /OC, marked content tagged /OC, an annotation's /OC):
  // the items of its groups' list and of its visibility expression's lists, a list named
  // from several places counted each time it is named, up to 100,000. The engine evaluates it for every object
  // marked with it, within the call that draws or skips them.
  std::uint64_t largest_optional = 0;
  // Whether some of what the page draws could not be bounded: forms nested deeper than
  // the measure follows, more annotations than it reads, a shading whose mesh or
  // functions it does not bound (a large mesh, a long PostScript function, functions
  // nested deep or many), an inline image whose data decodes past what it declares,
  // or data the engine decodes whole past kMaxSideStreamBytes (a font file, an ICC
  // profile, a sampled function), or annotations whose point lists the engine makes an
  // appearance of pass kMaxAnnotationPointNumbers. What such a page costs is not known.
  bool unsure = false;
  // Whether a tiling pattern drawn has steps that make a cell of no area (a step of zero
  // or none, or a matrix that flattens it): its fills count one tile each, but how many
  // the engine draws is not known.
  bool tiles_unknown = false;
};

// Measures the page's content streams and all the content they draw (found in the
// page's resources, inherited ones included, and in the drawn content's own): form
// XObjects, the cells of tiling patterns (once for each fill or stroke made with one;
// the area their tiles cover is counted apart, in `largest_tiling`),
// the groups of soft masks (once for each thing painted under one), the glyph
// procedures of Type 3 fonts (each glyph shown its own procedure, found through the
// font's encoding; a code without one draws nothing), and the normal appearances of the
// page's annotations. Each stream is decoded once and counted, never held; what a form
// costs is kept, so one drawn millions of times through a chain is measured once. A
// stream that does not decode counts what came out of it before the failure. Content
// drawn again while it is being drawn, by its own name or another, directly or through
// any mix of the others, is a cycle (FormCycle); drawn twice one after the other it is
// not.
PageContentCost measure_page_cost(QPDF& pdf, QPDFObjectHandle page, const PageContentLimits& limits = {});
// The same, only the verdict.
PageContentFit measure_page_content(QPDF& pdf, QPDFObjectHandle page, const PageContentLimits& limits = {});

// The sentence an edit that reads a page is refused with when a form the page draws
// draws itself.
OpError form_cycle_error();

// For an edit about to read the page's content and the forms it draws: the refusal
// when a form there draws itself (reading it, like drawing it, would never end), none
// otherwise. A page that can't be read is left to the edit's own reading.
std::optional<OpError> page_form_cycle(QPDF& pdf, QPDFObjGen page);

// The bytes the page's own content streams decode to, counted up to `cap`: a page whose
// content decodes past it answers `cap`, and no more than that is decoded. What a stream
// that fails to decode gave counts; a page whose content can't be read counts 0.
std::uint64_t page_content_decoded(QPDFObjectHandle page, std::uint64_t cap);

// Whether the page's content decodes to at most `limit` bytes and stays within the
// drawing's operator and form-draw limits.
bool page_content_fits(QPDF& pdf, QPDFObjectHandle page, std::uint64_t limit = kMaxPageContentBytes);

}  // namespace norvane::core
