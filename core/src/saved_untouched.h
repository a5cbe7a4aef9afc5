// What a PDF library's save changed that the person did not. PDFium holds the real
// numbers of a document at single precision and writes every one of them anew when
// it saves: 470.774 becomes 470.77399, a /BBox of 118.8 becomes 118.800003, and
// appearances drawn from such numbers move by a fraction of a point in other readers.
// It keeps each object's number, so the saved file and the bytes it was loaded from
// can be laid side by side, object by object.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

class QPDF;

namespace norvane::core {

// In `saved`, each real number that stands at the same place of the same object (by
// object number) in `original` as a number equal to it up to single-precision
// rounding takes the original's exact value; a number that really changed, and
// everything around it, stays as saved. Answers whether any number was put back.
bool restore_exact_numbers(QPDF& saved, QPDF& original);

// In `saved`, each annotation that a page's /Annots held as a dictionary of its own
// (not a reference) in `original` and that the save wrote as an object of its own put
// back as it was, in the same place of the same page (by object number), when it is
// the same kind of annotation: PDFium gives such an annotation an object number when it
// reads the page's annotations, and what it then changes on its own (an appearance and
// rectangle made up for drawing, rounded numbers) would go into the file with it. Form
// widgets are left as saved (filling changes them). Answers whether one was put back.
bool restore_direct_annotations(QPDF& saved, QPDF& original);

// In `saved`, each form widget of a page whose field holds the value it holds in
// `original` put back as it was (the object of the same number), its appearance streams
// with it: PDFium's form filling draws the fields of a page anew when it shows them (a
// check box gets a /D set beside its /N, a text field of a form that asks for
// appearances is drawn again) and a save would write that, though only a field whose
// value changed needs new appearances. Answers whether one was put back.
bool restore_unchanged_widgets(QPDF& saved, QPDF& original);

// The bytes of a whole save of the document loaded from `original` with what the
// save changed on its own put back: the annotations the file held within their pages
// (restore_direct_annotations), the widgets of fields whose value stayed
// (restore_unchanged_widgets), the appearances PDFium made up for drawing
// (put_back_generated_appearances) and the numbers it rounded (restore_exact_numbers).
// Stream data is copied as it stands. Nothing when there is nothing to put back or
// the saved bytes cannot be read; the saved bytes then stand as they are. An original
// that cannot be read (encrypted) keeps its numbers as saved.
std::optional<std::vector<std::uint8_t>> restore_untouched(std::span<const std::uint8_t> saved,
                                                           std::span<const std::uint8_t> original);

}  // namespace norvane::core
