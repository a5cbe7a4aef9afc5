/*
 * Turns one scan of a page's content into flat lists of images and text runs. The page is
 * resolved, checked for form cycles and parsed into operations first, and an error in one of these
 * steps ends the listing. Images come from two sources, direct draws and forms that stand for a
 * single image, and are merged by position; text runs keep the order of the scan.
 */
#include "images_placements.h"

#include <algorithm>

#include "content_limit.h"
#include "content_scanner.h"
#include "images_decode.h"
#include "ops_document.h"

namespace norvane::core {

namespace {

// Width and Height of the image object, or 0 and 0 when it is no stream.
std::pair<std::int64_t, std::int64_t> image_size(QPDF& pdf, const std::optional<QPDFObjGen>& id) {
  // The sides fall back separately: a dictionary with Width but no Height gives the width and 0.
  if (!id) return {0, 0};
  QPDFObjectHandle object = pdf.getObject(*id);
  if (!object.isStream()) return {0, 0};
  QPDFObjectHandle dict = object.getDict();
  return {dict_integer(pdf, dict, "/Width").value_or(0), dict_integer(pdf, dict, "/Height").value_or(0)};
}

}  // namespace

Outcome<PageObjects> list_page_images(QPDF& pdf, std::size_t page_index) {
  return guarded([&]() -> Outcome<PageObjects> {
    auto page = page_id_by_index(pdf, page_index);
    if (!page) return page.error();
    if (std::optional<OpError> cycle = page_form_cycle(pdf, page.value())) return *cycle;
    auto operations = page_content_operations(pdf, page.value());
    if (!operations) return operations.error();
    const QPDFObjectHandle resources = page_resources(pdf, page.value());
    ScanContext context{resources, &pdf, {}};
    const ScanResult scan = scan_content(operations.value(), context, Matrix{});

    PageObjects out;
    for (const ImageDraw& draw : scan.images) {
      ImagePlacement placement;
      placement.bbox = draw.bbox;
      placement.matrix = draw.ctm;
      placement.op_index = draw.op_index;
      placement.is_inline = draw.is_inline;
      std::tie(placement.width, placement.height) = image_size(pdf, draw.id);
      out.images.push_back(placement);
    }
    for (const FormDraw& form : scan.forms) {
      // A form that does not come down to a single image is left out without an error.
      auto single = scan_form_xobject(pdf, form, resources);
      if (!single) continue;
      const ImageDraw& inner = single->first;
      ImagePlacement placement;
      placement.bbox = inner.bbox;
      placement.matrix = inner.ctm;
      // The position is that of the form's own operation in the page, not of the draw inside the
      // form, so it can be compared with the direct images when sorting.
      placement.op_index = form.op_index;
      placement.in_form = true;
      std::tie(placement.width, placement.height) = image_size(pdf, single->second);
      out.images.push_back(placement);
    }
    // The two loops append one group after the other: direct images at 2 and 9 and a form at 5
    // arrive as 2, 9, 5 and leave as 2, 5, 9. Equal positions keep their order.
    std::stable_sort(out.images.begin(), out.images.end(),
                     [](const ImagePlacement& l, const ImagePlacement& r) { return l.op_index < r.op_index; });

    for (const TextRun& run : scan.runs) {
      if (run.glyphs.empty()) continue;
      PageObjects::TextRun text;
      // Without a font the name stays empty and both flags stay false.
      if (run.font) {
        text.font = run.font->base_font;
        text.embedded = run.font->embedded;
        text.subset = run.font->subset;
      }
      text.op_index = run.op_index;
      text.bbox = run.bbox;
      text.origin = {run.origin.x, run.origin.y};
      text.angle = run.angle;
      text.size = run.height;
      text.color = run.fill;
      text.glyphs = run.glyphs.size();
      text.widths_known = run.reliable;
      // Mode 3 neither fills nor strokes and mode 7 only adds to the clipping path, so neither
      // paints glyphs.
      text.invisible = run.render_mode == 3 || run.render_mode == 7;
      out.texts.push_back(std::move(text));
    }
    out.page = page_index;
    out.rotation = page_rotation(pdf, page.value());
    return out;
  });
}

}  // namespace norvane::core
