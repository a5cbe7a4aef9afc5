// How much of a form's field tree a reader may be asked to walk. A reader visits each
// field once for every path that leads to it from the form's field list, so a tree of a
// few dozen fields that list their kids twice (or that loop back on themselves) costs
// minutes; such a form is told apart here, in time that grows only with its distinct
// fields, before anything else reads it.
#pragma once

#include <cstdint>

#include <qpdf/QPDF.hh>

namespace norvane::core {

// Deeper field trees are not walked: real forms nest a handful of levels.
inline constexpr int kMaxFormTreeDepth = 32;
// Field visits along every path, and distinct fields and kids' entries read: real forms
// have at most a few thousand fields.
inline constexpr std::uint64_t kMaxFormTreeVisits = 100'000;

enum class FormTreeShape : std::uint8_t { Sound, Loops, TooDeep, TooLarge };

// The shape of the document's field tree (the catalog's AcroForm Fields and their
// Kids). A document without a form is Sound.
FormTreeShape measure_form_tree(QPDF& pdf);

}  // namespace norvane::core
