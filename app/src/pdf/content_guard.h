// Keeps PDFium off pages whose content would decompress past the core's limit: such a
// page is never loaded, so a small file of highly compressed filler cannot take the
// PDF thread's memory and time. Used on the PDF thread only.
#pragma once

#include <cstdint>
#include <string_view>

#include "pdf/engine.h"

namespace norvane {

// Why such a page is not loaded, to end a sentence: "The page couldn’t be loaded: {}.".
// Its pictures say "This page can’t be shown: {}.".
inline constexpr std::string_view kPageTooLargeReason = "its content is more than 64 MB once decompressed";

// Forgets what was measured of the document: its pages were changed through PDFium,
// so the next measure reads a fresh copy of it.
void content_guard_pages_changed(const OpenDoc& doc);

// Forgets the document: it is being closed.
void content_guard_forget(const OpenDoc& doc);

// Whether page `index` can be loaded: false when its content streams and the forms they
// draw come to more than the core's limit once decompressed. Each page is measured once
// (counting only, never holding what it decodes); a page that cannot be measured counts
// as fitting.
bool engine_page_fits(const OpenDoc& doc, std::uint64_t index);

// The page loaded by PDFium; null when it does not load, is past the page count, or
// its content does not fit.
FPDF_PAGE engine_load_page(const OpenDoc& doc, std::uint64_t index);
// The same page loaded in `from`, a PDFium document over the same bytes as `doc`'s.
FPDF_PAGE engine_load_page_in(const OpenDoc& doc, FPDF_DOCUMENT from, std::uint64_t index);

// A stand-in for a page whose content does not fit, `width` × `height` points, that says
// so in a line across it, in a document of its own: drawn in the page's place.
struct TooLargeStandIn {
  const Pdfium& pdfium;
  FPDF_DOCUMENT doc = nullptr;
  FPDF_PAGE page = nullptr;
  TooLargeStandIn(const Pdfium& pdfium, float width, float height);
  // The same page with another line across it (for a page that doesn't load).
  TooLargeStandIn(const Pdfium& pdfium, float width, float height, std::string_view line);
  ~TooLargeStandIn();
  TooLargeStandIn(const TooLargeStandIn&) = delete;
  TooLargeStandIn& operator=(const TooLargeStandIn&) = delete;
};

}  // namespace norvane
