// New image XObjects: a JPEG file embedded byte for byte (only its headers are
// read), and raw RGBA pixels split into an RGB image and, when some pixel is not
// opaque, a grey soft mask, both Flate-compressed when that pays.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjGen.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include "images_decode.h"

namespace norvane::core {

// The most pixels an RGBA picture may declare; larger ones are refused before
// any of their bytes are read.
inline constexpr std::uint64_t kMaxRgbaPixels = 200'000'000;

// What the headers of a JPEG file say, read up to its frame header; none when
// they cannot be read or describe an image no colour space here fits
// (1 component of 2 to 8 bits, 3 or 4 components of 8 bits).
struct JpegFrame {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t components = 0;
  std::uint32_t precision = 0;
};
std::optional<JpegFrame> jpeg_frame(std::span<const std::uint8_t> jpeg);

// The JPEG file as a new DCTDecode image object (the bytes unchanged); none when
// its headers cannot be used, and then nothing is added.
std::optional<QPDFObjGen> jpeg_to_xobject(QPDF& pdf, std::string jpeg);

// width × height RGBA pixels (rows from the top) as a new image object with a
// soft mask when some alpha is below 255; none when fewer than width × height × 4
// bytes are given, the size is 0 or above kMaxRgbaPixels. Extra bytes are ignored.
std::optional<QPDFObjGen> rgba_to_xobject(QPDF& pdf, std::span<const std::uint8_t> rgba, std::uint32_t width,
                                          std::uint32_t height);

// A new image stream of changed samples under a copy of the old image's
// dictionary: its filters and Length go, the size comes from the samples, and so
// do ColorSpace and BitsPerComponent unless the image is a stencil mask; every
// other key (Decode, SMask, Mask, ImageMask, Intent, ...) stays. The stream is an
// object of the document that nothing refers to until the caller stores it.
// The old dictionary is not changed. Never fails.
QPDFObjectHandle replace_stream_data(QPDF& pdf, const DecodedImage& image, QPDFObjectHandle old_dictionary);

}  // namespace norvane::core
