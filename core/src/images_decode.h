// The image layer of the core: image XObjects decoded into raw samples, kept in
// their own colour space and bit depth so that they can be written back under
// the same ColorSpace and BitsPerComponent, and blanking a rectangle of them.
// Nothing here fails with an error: an image this layer cannot read is none.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

namespace norvane::core {

// The most pixels a decoded image may have.
inline constexpr std::uint64_t kMaxImagePixels = 200'000'000;
// The most bytes a stream may decode to (and a stream without filters may store).
inline constexpr std::uint64_t kMaxDecodedBytes = std::uint64_t{1} << 30;
// The most samples per pixel a colour space may have.
inline constexpr std::uint32_t kMaxComponents = 32;

// Samples in the image's own layout: rows from the top, each starting on a byte
// boundary, samples of a pixel interleaved, narrower ones packed from the most
// significant bit, 16-bit ones most significant byte first. `data` holds at
// least row_stride() × height bytes (a stream that decoded to more keeps the rest).
struct DecodedImage {
  QPDFObjectHandle color_space;  // the ColorSpace value; null for an image mask
  std::vector<std::uint8_t> data;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t components = 0;
  std::uint32_t bits_per_component = 0;

  // Bytes per row; none when the fields are out of range or the product overflows.
  std::optional<std::uint64_t> row_stride() const;
  // row_stride() × height; none on overflow.
  std::optional<std::uint64_t> byte_size() const;
};

// ceil(width × components × bits / 8), or none on overflow.
std::optional<std::uint64_t> image_row_stride(std::uint64_t width, std::uint64_t components, std::uint64_t bits);

// The samples of an image XObject, or none when it is of a kind not handled
// here or damaged. The document serves only to follow references.
std::optional<DecodedImage> decode_image_xobject(QPDF& pdf, QPDFObjectHandle stream);

// The same in two steps: what is read from the document, where a JPEG is still as
// stored (`stored_jpeg`, its header already checked against the dictionary), and then
// its decoding, which needs no document and may run on any thread.
struct ReadImage {
  DecodedImage image;
  bool stored_jpeg = false;
};
std::optional<ReadImage> read_image_xobject(QPDF& pdf, QPDFObjectHandle stream);
std::optional<DecodedImage> finish_image_decode(ReadImage read);

// The samples per pixel of a colour space (1 to 32), or none.
std::optional<std::uint32_t> parse_color_space(QPDF& pdf, QPDFObjectHandle color_space);

// An Integer or Real entry of a dictionary, references followed; a Real is
// truncated toward zero, saturating, and NaN reads as 0. None when the key is
// missing or holds another kind.
std::optional<std::int64_t> dict_integer(QPDF& pdf, QPDFObjectHandle dictionary, const char* key);

// The next Name among the elements from `position` on (references followed;
// other kinds skipped); `position` moves past it. None at the end.
std::optional<QPDFObjectHandle> next_filter_name(QPDF& pdf, const std::vector<QPDFObjectHandle>& filters,
                                                 std::size_t& position);

// Sets every sample of the pixels x0..x1 × y0..y1 (ends exclusive, clamped to
// the image, row 0 the first stored row) to 0; answers the pixels blanked. An
// image whose data is shorter than its declared size is left alone (0).
std::uint64_t fill_image_rect(DecodedImage& image, std::uint32_t x0, std::uint32_t y0, std::uint32_t x1,
                              std::uint32_t y1);

}  // namespace norvane::core
