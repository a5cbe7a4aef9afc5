// Content edits not built yet: each answers a plain error, so a batch that asks
// for one fails whole and changes nothing. A body moves to its own file when it
// is written, and its stub leaves this one.
#include "edits.h"

namespace norvane::core {

OpError not_built(const char* what) {
  return core_error("not_built", std::string("“") + what + "” isn’t available in this version yet.");
}

Outcome<std::size_t> add_texts(QPDF&, const std::vector<TextSpec>&) { return not_built("add_texts"); }

Status add_rects(QPDF&, std::size_t, const std::vector<EditRect>&, const Rgb&) { return not_built("add_rects"); }

Status add_image(QPDF&, std::size_t, const Matrix&, const ImageSource&) { return not_built("add_image"); }

Status move_or_delete_image(QPDF&, std::size_t, std::size_t, const std::optional<Matrix>& matrix) {
  return not_built(matrix ? "move_image" : "delete_image");
}


}  // namespace norvane::core
