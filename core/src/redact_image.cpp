// Image redaction: a partly covered image XObject is replaced, for the one
// placement that a box covers, by a copy whose covered pixels are blanked.
#include "redact.h"

namespace norvane::core {

std::optional<QPDFObjGen> redact_image(QPDF&, QPDFObjGen, const Matrix&, const std::vector<EditRect>&,
                                       const RasterizeCallback&) {
  // Until images can be decoded here, a partly covered image loses its
  // placement whole: no pixel under a box may stay.
  return std::nullopt;
}

}  // namespace norvane::core
