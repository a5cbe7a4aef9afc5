// How much page content is ever decompressed: a page whose content streams (and the
// form XObjects they draw) come to more than this once decoded is refused instead of
// being read, so that a small file of highly compressed filler cannot take gigabytes
// of memory and minutes of work.
#pragma once

#include <cstdint>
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

// Thrown by a content read that would pass the limit; `content_too_large_error` is
// the sentence it is reported with.
struct ContentTooLarge final : std::exception {
  const char* what() const noexcept override { return "the page’s content is too large"; }
};
OpError content_too_large_error();

// A stream's data decoded by the library's general filters (as stored when it has no
// filter), counted against `budget`, which shrinks by what was read. Throws
// ContentTooLarge once the budget would go below zero, before holding more.
std::string read_content_stream(QPDFObjectHandle stream, std::uint64_t& budget);

// Whether the page's content streams and the form XObjects reachable from its
// resources (each counted once) decode to at most `limit` bytes. Only counts: holds
// no more than the library's own buffers. A stream that does not decode counts what
// came out of it before the failure.
bool page_content_fits(QPDF& pdf, QPDFObjectHandle page, std::uint64_t limit = kMaxPageContentBytes);

}  // namespace norvane::core
