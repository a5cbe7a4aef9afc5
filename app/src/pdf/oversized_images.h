// Images too large to draw: an image declares its size in pixels, and PDFium reads and
// scales every one of them whenever it is drawn, however few bytes the image holds and
// however small it is shown. A few bytes declaring 10⁹ pixels cost a second and more
// for each tile. Pages loaded to be drawn leave such images out.
#pragma once

#include <cstdint>

#include "content_limit.h"
#include "pdf/engine.h"

namespace norvane {

// The most pixels (width × height) an image may declare and always be drawn: about a
// tenth of a second's work for PDFium. Past that, an image is drawn only while its file
// data holds a byte for every so many pixels. Real scans compress far less (a line
// drawing on a fax code, some hundreds of pixels to a byte; Flate at most about a
// thousand); a few bytes declaring 10⁹ pixels are millions to one. The page measure
// counts the same images.
inline constexpr std::uint64_t kMaxDrawnImagePixels = core::kImagePixelsAlwaysDrawn;
inline constexpr std::uint64_t kMinDrawnPixelsPerByte = core::kImagePixelsPerByte;

// Takes the images that declare more than kMaxDrawnImagePixels, in fewer than one byte of
// the file for each kMinDrawnPixelsPerByte of them, off the loaded page, the
// forms it draws included; answers how many. Only for a page loaded to be drawn and
// then closed: the page's content in the document is unchanged, and nothing may write
// the page's objects back afterwards.
std::size_t drop_oversized_images(const Pdfium& pdfium, FPDF_PAGE page);

}  // namespace norvane
