// Redaction of one page: the "redact" and "remove_text" operations. Checks the
// boxes, has the content rewritten and the annotations over the boxes removed,
// writes the new content and resources into the page and paints the fill.
#include <cmath>

#include "content_limit.h"
#include "ops_document.h"
#include "redact.h"

namespace norvane::core {

namespace {

OpError no_area() { return core_error("no_area", "Draw a box over what should be removed."); }

// The fill block: the boxes painted in the colour, on top of everything.
std::string fill_block(const Rgb& colour, const std::vector<EditRect>& boxes) {
  std::string out = "q " + rg_operator(colour, 3) + "\n";
  for (const EditRect& b : boxes) {
    out += format_fixed(b.left, 3) + " " + format_fixed(b.bottom, 3) + " " + format_fixed(b.right - b.left, 3) + " " +
           format_fixed(b.top - b.bottom, 3) + " re\n";
  }
  out += "f Q\n";
  return out;
}

// The boxes with their corners put in order. A box that is not finite or has
// no area is refused rather than passed over: the person drew it to remove
// something, and a redaction that quietly skips part of a request is not safe.
Outcome<std::vector<EditRect>> checked_boxes(const std::vector<EditRect>& boxes) {
  if (boxes.empty()) return no_area();
  std::vector<EditRect> out;
  out.reserve(boxes.size());
  for (const EditRect& b : boxes) {
    if (!std::isfinite(b.left) || !std::isfinite(b.bottom) || !std::isfinite(b.right) || !std::isfinite(b.top)) {
      return no_area();
    }
    EditRect box{std::fmin(b.left, b.right), std::fmin(b.bottom, b.top), std::fmax(b.left, b.right),
                 std::fmax(b.bottom, b.top)};
    if (!(box.right > box.left) || !(box.top > box.bottom)) return no_area();
    out.push_back(box);
  }
  return out;
}

}  // namespace

Outcome<RedactionStats> redact_page(QPDF& pdf, std::size_t page_index, const RedactOptions& requested,
                                    const RasterizeCallback& rasterize) {
  auto page = page_id_by_index(pdf, page_index);
  if (!page) return page.error();
  auto boxes = checked_boxes(requested.boxes);
  if (!boxes) return boxes.error();
  RedactOptions options = requested;
  options.boxes = boxes.take();

  // The forms are read drawing by drawing: one that draws itself never ends.
  if (std::optional<OpError> cycle = page_form_cycle(pdf, page.value())) return *cycle;
  auto operations = page_content_operations(pdf, page.value());
  if (!operations) return operations.error();
  QPDFObjectHandle resources = page_resources(pdf, page.value());

  RedactionStats counters;
  LostMarkedContent lost;
  auto rewritten = redact_content(pdf, operations.value(), resources, Matrix{}, options, rasterize, 0, counters, &lost);
  if (!rewritten) return rewritten.error();
  std::string content = encode_operations(rewritten.value().operations, rewritten.value().hex_strings);
  if (options.fill) {
    // The fill goes on top as appending it would put it: the content, as its one
    // stream reads back (with a line feed after it), wrapped in q ... Q first.
    auto wrapped = wrapped_content(content + "\n", fill_block(*options.fill, options.boxes));
    if (!wrapped) return wrapped.error();
    content = wrapped.take();
  }

  if (auto r = set_page_resources(pdf, page.value(), rewritten.value().resources); !r) return r.error();
  if (auto r = set_page_content(pdf, page.value(), content); !r) return r.error();
  scrub_structure_tree(pdf, page.value(), lost, {});
  if (options.remove_annotations) {
    auto removed = remove_annotations_in_boxes(pdf, page.value(), options.boxes);
    if (!removed) return removed.error();
    counters.annotations_removed += removed.value();
  }
  // A redaction (with or without a fill) drops the page's thumbnail picture and
  // private application data, both of which may still show what was removed.
  if (options.remove_images) {
    try {
      QPDFObjectHandle dictionary = pdf.getObject(page.value());
      if (dictionary.isDictionary()) {
        dictionary.removeKey("/Thumb");
        dictionary.removeKey("/PieceInfo");
      }
    } catch (...) {}
  }
  return counters;
}

}  // namespace norvane::core
