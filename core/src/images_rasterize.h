// Images the core cannot decode itself, rasterized by the host: the image is
// copied with everything it references into a one-page PDF that shows it at one
// point per pixel, and the host's callback renders that page to RGB pixels.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjGen.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include "images_decode.h"
#include "ops.h"
#include "sample_pdf.h"

namespace norvane::core {

// The most pixels an image rasterized by the host may have.
inline constexpr std::uint64_t kMaxRasterizedPixels = 100'000'000;
// Deeper values are cut off (null) when an object tree is copied.
inline constexpr int kMaxCopyDepth = 64;

// Source object → the number its copy received, for one copy.
using CopyMap = std::map<QPDFObjGen, pdf::Ref>;

struct SingleImagePdf {
  std::vector<std::uint8_t> bytes;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// The image as DeviceRGB samples, 8 bits, rendered by the callback; none when
// the image cannot be put on a page, there is no callback, or its answer is not
// exactly width × height × 3 bytes.
std::optional<DecodedImage> rasterize_via_callback(QPDF& pdf, QPDFObjGen image, const RasterizeCallback& rasterize);

// A PDF 1.7 file whose one page shows the image (object 1) at its pixel size.
std::optional<SingleImagePdf> build_single_image_pdf(QPDF& pdf, QPDFObjGen image);

// Copies a value into the target: a reference gets a new object the first time
// its source is met (depth first), Parent entries are left out, and whatever
// lies deeper than the depth limit becomes null.
pdf::Object copy_object_tree(QPDF& source, pdf::Document& target, QPDFObjectHandle object, CopyMap& copies, int depth);
pdf::Dict copy_dictionary_entries(QPDF& source, pdf::Document& target, QPDFObjectHandle dictionary, CopyMap& copies,
                                  int depth);

}  // namespace norvane::core
