// Placed images moved and deleted: the operation that draws the image (a Do of
// the image, a Do of a form that stands for it, or an inline image) leaves the
// page content, and a move draws the same image again on top with a new matrix.
#include <algorithm>

#include "content.h"
#include "content_limit.h"
#include "content_scanner.h"
#include "edit_numbers.h"
#include "edit_place.h"
#include "edits.h"
#include "ops_document.h"

namespace norvane::core {

namespace {

OpError no_image() { return core_error("no_image", "That image isn’t on the page any more."); }

}  // namespace

Status move_or_delete_image(QPDF& pdf, std::size_t page_index, std::size_t op_index,
                            const std::optional<Matrix>& matrix) {
  return guarded([&]() -> Status {
    auto page = page_id_by_index(pdf, page_index);
    if (!page) return page.error();
    if (matrix) {
      const Matrix& m = *matrix;
      if (auto e = check_finite("matrix", {m.a, m.b, m.c, m.d, m.e, m.f})) return *e;
    }
    if (std::optional<OpError> cycle = page_form_cycle(pdf, page.value())) return *cycle;
    auto parsed = page_content_operations(pdf, page.value());
    if (!parsed) return parsed.error();
    ContentOps operations = parsed.take();
    const QPDFObjectHandle resources = page_resources(pdf, page.value());
    ScanContext context{resources, &pdf, {}};
    const ScanResult scan = scan_content(operations, context, Matrix{});

    // The image object drawn again on a move; none for an inline image.
    std::optional<QPDFObjGen> image;
    bool found = false;
    const auto draw = std::find_if(scan.images.begin(), scan.images.end(),
                                   [&](const ImageDraw& d) { return d.op_index == op_index; });
    if (draw != scan.images.end()) {
      found = true;
      if (!draw->is_inline) {
        if (!draw->id) return no_image();
        image = draw->id;
      }
    } else {
      const auto form =
          std::find_if(scan.forms.begin(), scan.forms.end(), [&](const FormDraw& f) { return f.op_index == op_index; });
      if (form != scan.forms.end()) {
        if (auto single = scan_form_xobject(pdf, *form, resources)) {
          found = true;
          image = single->second;
        }
      }
    }
    // A draw the scan found is one of the operations: its index is in range.
    if (!found) return no_image();

    const ContentOp removed = operations[op_index];
    operations.erase(operations.begin() + static_cast<std::ptrdiff_t>(op_index));
    std::string content = encode_operations(operations);
    if (matrix) {
      // The image drawn again on top, as appending it would put it: the content, as
      // its one stream reads back (with a line feed after it), wrapped in q ... Q.
      std::string on_top;
      if (image) {
        auto operators = image_draw_operators(pdf, page.value(), *image, *matrix);
        if (!operators) return operators.error();
        on_top = operators.take();
      } else {
        on_top = "q " + matrix_operator(*matrix) + "\n" + encode_operations({removed}) + "\nQ\n";
      }
      auto wrapped = wrapped_content(content + "\n", on_top);
      if (!wrapped) return wrapped.error();
      content = wrapped.take();
    }
    return set_page_content(pdf, page.value(), content);
  });
}

}  // namespace norvane::core
