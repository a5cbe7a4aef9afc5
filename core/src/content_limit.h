// How much page content is ever decompressed and drawn: a page whose content streams
// (and the form XObjects they draw) come to more than this once decoded, or that holds
// more operators or draws its forms more often than a page can be drawn within a
// bound, is refused instead of being read, so that a small file of highly compressed
// filler or of forms that draw each other many times cannot take gigabytes of memory
// and minutes of work.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjGen.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include "ops.h"

namespace norvane::core {

// 64 MiB: the content of the densest real pages (detailed maps, drawings) is a few
// megabytes to a few tens of megabytes, and what is parsed from content takes several
// times its size in memory, so this keeps one page well under a gigabyte.
inline constexpr std::uint64_t kMaxPageContentBytes = std::uint64_t{64} << 20;

// One million operators, counted as drawn: a form's operators count once for each time
// the page draws it. A drawing engine keeps about a kilobyte for each path or text
// object it parses, and a detailed map comes to a few hundred thousand operators.
inline constexpr std::uint64_t kMaxPageOperators = 1'000'000;

// How often a page may draw form XObjects, a form drawn by a form counted each time its
// drawer is drawn: each drawing parses the form anew.
inline constexpr std::uint64_t kMaxPageFormDraws = 20'000;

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
  std::uint64_t bytes = kMaxPageContentBytes;
  std::uint64_t operators = kMaxPageOperators;
  std::uint64_t form_draws = kMaxPageFormDraws;
};

// What measuring a page's content found: that it fits, or the first limit it passed,
// or that a form it draws draws itself (FormCycle), which no drawing ever finishes.
enum class PageContentFit : std::uint8_t { Fits, TooManyBytes, TooManyOperators, TooManyFormDraws, FormCycle };

// Measures the page's content streams and all the content they draw (found in the
// page's resources, inherited ones included, and in the drawn content's own): form
// XObjects, the cells of tiling patterns (once for each fill or stroke made with one),
// the groups of soft masks (once for each thing painted under one), the glyph
// procedures of Type 3 fonts (the dearest, once for each glyph shown), and the normal
// appearances of the page's annotations. Each stream is decoded once and counted, never
// held. A stream that does not decode counts what came out of it before the failure.
// Content drawn again while it is being drawn, by its own name or another, directly or
// through any mix of the others, is a cycle (FormCycle); drawn twice one after the
// other it is not.
PageContentFit measure_page_content(QPDF& pdf, QPDFObjectHandle page, const PageContentLimits& limits = {});

// The sentence an edit that reads a page is refused with when a form the page draws
// draws itself.
OpError form_cycle_error();

// For an edit about to read the page's content and the forms it draws: the refusal
// when a form there draws itself (reading it, like drawing it, would never end), none
// otherwise. A page that can't be read is left to the edit's own reading.
std::optional<OpError> page_form_cycle(QPDF& pdf, QPDFObjGen page);

// Whether the page's content decodes to at most `limit` bytes and stays within the
// operator and form-draw limits.
bool page_content_fits(QPDF& pdf, QPDFObjectHandle page, std::uint64_t limit = kMaxPageContentBytes);

}  // namespace norvane::core
