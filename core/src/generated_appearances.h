// Taking back the appearances a PDF library made up on its own. PDFium gives every
// markup annotation that has no appearance stream one of its own when it draws the
// page, writes it into the annotation's dictionary (sometimes with a new /Rect) and
// marks the dictionary with its private key /PDFIUM_HasGeneratedAP. A save of such a
// document would carry those appearances into the file, where other readers show them
// instead of drawing the annotation themselves.
#pragma once

#include <string_view>

class QPDF;

namespace norvane::core {

// The private key PDFium marks its own appearances with.
inline constexpr std::string_view kGeneratedAppearanceKey = "PDFIUM_HasGeneratedAP";

// In the saved document, every page annotation marked as carrying a generated
// appearance put back as it was: the dictionary of the same object (by number) in
// `original` (the document as loaded, whose object numbers the save kept) when that
// object is an annotation of the same subtype without the mark; else the annotation
// without its /AP and the mark. An annotation that was marked in the original already
// stays as it is. `original` is none when it could not be read. Answers whether an
// annotation was put back (core::restore_untouched writes the file).
bool put_back_generated_appearances(QPDF& saved, QPDF* original);

}  // namespace norvane::core
