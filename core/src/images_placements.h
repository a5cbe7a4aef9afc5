// Image placements of a page: every image a page draws (directly, inline, or as
// the only thing a form draws) with its box, matrix and the position of its
// draw operation, and every run of text with its font, box and colour. Edit
// mode picks objects from this listing; the op_index of a placement is what
// "move_image" and "delete_image" take. Only reads the document.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <qpdf/QPDF.hh>

#include "content.h"
#include "ops.h"

namespace norvane::core {

// One image as drawn on the page, in the page's default user space.
struct ImagePlacement {
  Box bbox{};                  // the unit square under `matrix`, upright
  Matrix matrix;               // the transformation at the draw (a form's placement included)
  std::uint64_t op_index = 0;  // of the Do or inline image; of the form's Do for an image in a form
  std::int64_t width = 0;      // the image's Width and Height; 0 when not available
  std::int64_t height = 0;
  bool in_form = false;    // drawn by a form that stands for it as a whole
  bool is_inline = false;  // BI ... ID ... EI of the page content
  bool operator==(const ImagePlacement&) const = default;
};

// What Edit mode can pick on one page.
struct PageObjects {
  // The glyphs set by one text-showing operation.
  struct TextRun {
    std::string font;  // BaseFont, or the resource name when it names no font
    std::uint64_t op_index = 0;
    Box bbox{};
    std::array<double, 2> origin{};
    double angle = 0;  // of the baseline, degrees in -180..180
    double size = 0;   // as drawn on the page
    Rgb color{0, 0, 0};
    std::uint64_t glyphs = 0;
    bool embedded = false;
    bool subset = false;
    bool widths_known = false;
    bool invisible = false;  // render mode 3 or 7
    bool operator==(const TextRun&) const = default;
  };

  std::vector<ImagePlacement> images;  // ordered by op_index
  std::vector<TextRun> texts;          // in content order
  std::uint64_t page = 0;
  std::int64_t rotation = 0;  // 0..359, for the caller to apply
};

// The images and text runs of the page at the 0-based index.
Outcome<PageObjects> list_page_images(QPDF& pdf, std::size_t page_index);

}  // namespace norvane::core
