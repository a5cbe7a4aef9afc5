// The rasterizer the edit-operation core is lent for images it cannot decode itself:
// PDFium draws them. The program's edit batches and the core's command-line driver
// both use it; it needs nothing of the window.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "ops.h"
#include "pdf/pdfium_api.h"

namespace norvane {

// Page 1 of the one-page PDF drawn at exactly width × height pixels on white, answered
// as width × height × 3 bytes of RGB, rows from the top; nothing when the bytes do not
// load, have no page or cannot be drawn. Runs where PDFium may be called (the PDF
// thread in the program).
std::optional<std::vector<std::uint8_t>> rasterize_callback(const Pdfium& pdfium, std::span<const std::uint8_t> pdf,
                                                            std::uint32_t width, std::uint32_t height);

// The callback above bound to `pdfium`, as the core takes it.
core::RasterizeCallback make_rasterize_callback(const Pdfium& pdfium);

}  // namespace norvane
