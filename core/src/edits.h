// The bodies of the content-changing edit operations: text, rectangles and
// images added to pages, placed images moved and deleted, redaction and text
// removal, and image recompression. `apply_ops` reaches them through the
// operation runners in ops_run_edits.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include <qpdf/QPDF.hh>

#include "ops.h"

namespace norvane::core {

// What a "redact" or "remove_text" operation asks of redaction.
struct RedactOptions {
  std::optional<Rgb> fill;  // painted over the boxes when present
  std::vector<EditRect> boxes;
  bool remove_images = false;
  bool remove_paths = false;
  bool remove_annotations = false;
  bool glyph_by_centre = false;
};

// The counters of a "compress" operation.
struct CompressStats {
  std::uint64_t images_downsampled = 0;
  std::uint64_t images_recompressed = 0;
  std::uint64_t image_bytes_before = 0;
  std::uint64_t image_bytes_after = 0;
};

// Adds the texts (each names its own page); answers the number placed.
Outcome<std::size_t> add_texts(QPDF& pdf, const std::vector<TextSpec>& texts);
// Fills the boxes in one colour.
Status add_rects(QPDF& pdf, std::size_t page, const std::vector<EditRect>& rects, const Rgb& color);
// Places an image file on the page with the matrix.
Status add_image(QPDF& pdf, std::size_t page, const Matrix& matrix, const ImageSource& image);
// Gives one image draw of the page a new placement, or removes it when no matrix is given.
Status move_or_delete_image(QPDF& pdf, std::size_t page, std::size_t op_index, const std::optional<Matrix>& matrix);
// Takes content under the boxes off the page for good.
Outcome<RedactionStats> redact_page(QPDF& pdf, std::size_t page, const RedactOptions& options,
                                    const RasterizeCallback& rasterize);
// Downsamples and recompresses the document's images.
Outcome<CompressStats> compress_images(QPDF& pdf, const CompressOptions& options);

}  // namespace norvane::core
