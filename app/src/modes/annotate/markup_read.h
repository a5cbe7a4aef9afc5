// Reading the markups of a document: every entry of every page's Annots array becomes
// one Markup at its own position, whatever it lacks; and the look-ups the markup
// changes use to find the annotation objects the records stand for.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjGen.hh>

#include "base/expected.h"
#include "modes/annotate/markup.h"

namespace norvane {

using PageMarkups = std::vector<std::vector<Markup>>;  // per page, in Annots order

// One list per page in page order; never fails and never skips an entry.
PageMarkups read_markups(QPDF& pdf);

// A PDF text string: UTF-16BE after FE FF, UTF-8 after EF BB BF, else PDFDocEncoding.
std::string decode_pdf_text(std::string_view bytes);

// The page's object id, or "There's no page {index + 1}.".
Expected<QPDFObjGen> page_object_id(QPDF& pdf, std::uint64_t index);

// Makes the page's Annots a direct array of references (inline entries become objects)
// and answers them in order: reference i is the markup read with index i.
Expected<std::vector<QPDFObjectHandle>> page_annot_refs(QPDF& pdf, QPDFObjGen page);

// True when the annotation's Parent entry is a reference to exactly `parent`.
bool annot_parent_is(QPDF& pdf, QPDFObjGen parent, QPDFObjGen annot);

}  // namespace norvane
