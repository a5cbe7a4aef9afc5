// Redaction inside the core: the content-stream rewrite that takes glyphs,
// images, paths and form content off a page, the image copies with covered
// pixels blanked, the annotations and form fields that leave with them, and the
// text alternatives (ActualText, Alt, E) that would otherwise still spell the
// removed words. `redact_page` (edits.h) drives these for one operation.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjGen.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include "content.h"
#include "edits.h"

namespace norvane::core {

// Entries a marked-content span or structure element may carry that spell out
// the text it shows.
inline constexpr const char* kTextAlternatives[] = {"/ActualText", "/Alt", "/E"};

// A overlaps B: strictly on all four sides (touching boxes do not overlap; NaN never does).
bool box_overlaps(const Box& a, const EditRect& b);
// A lies inside B, borders included.
bool box_inside(const Box& a, const EditRect& b);
bool overlaps_any(const Box& a, const std::vector<EditRect>& boxes);
bool inside_any(const Box& a, const std::vector<EditRect>& boxes);

// A content stream after redaction: its operations, whether each one's strings
// are written in hexadecimal (the rebuilt text of two-byte fonts), and the
// resources with the names of the new images and forms.
struct RedactedContent {
  ContentOps operations;
  std::vector<bool> hex_strings;  // one per operation
  QPDFObjectHandle resources;
};

// Marked-content ids of the page whose spans lost glyphs; their structure
// elements lose their text alternatives after the page is rewritten.
using LostMarkedContent = std::set<std::int64_t>;

// Rewrites one content stream (the page's at depth 0, a form's deeper) so that
// nothing under the boxes is drawn any more. `matrix` maps the content's space to
// page space. New image and form copies are added to the document; the objects
// the content drew before are never changed.
Outcome<RedactedContent> redact_content(QPDF& pdf, const ContentOps& operations, QPDFObjectHandle resources,
                                        const Matrix& matrix, const RedactOptions& options,
                                        const RasterizeCallback& rasterize, std::uint32_t depth,
                                        RedactionStats& counters, LostMarkedContent* lost_marked_content);

// What stays of a quote operator whose text goes: ' gives T*, " with three
// operands gives Tw, Tc and T*; anything else gives nothing.
ContentOps expand_quote_operators(const ContentOp& operation);

// A copy of the image XObject with the pixels under the boxes blanked, added to
// the document (with a blanked copy of its soft mask or stencil mask where it
// has one); none when the image cannot be redacted pixel by pixel, and the
// caller then removes the placement.
std::optional<QPDFObjGen> redact_image(QPDF& pdf, QPDFObjGen image, const Matrix& placement,
                                       const std::vector<EditRect>& boxes, const RasterizeCallback& rasterize);

// Takes the annotations lying over the boxes off the page, with their pop-ups,
// and unhooks the form fields whose widgets went; answers the number removed.
Outcome<std::uint64_t> remove_annotations_in_boxes(QPDF& pdf, QPDFObjGen page, const std::vector<EditRect>& boxes);

// Removes the removed widgets (and the fields they empty) from the fields'
// Kids, from the form's Fields and from its calculation order. Never fails.
void prune_form_fields(QPDF& pdf, const std::set<QPDFObjGen>& removed);

// Drops ActualText, Alt and E from the structure elements that hold the page's
// lost marked-content ids, and the references the structure tree holds to
// removed annotations. Never fails.
void scrub_structure_tree(QPDF& pdf, QPDFObjGen page, const LostMarkedContent& lost,
                          const std::set<QPDFObjGen>& removed_annotations);

}  // namespace norvane::core
