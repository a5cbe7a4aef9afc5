/*
 * Reads an image XObject into packed rows of samples, under caps on pixels and bytes, and can
 * blank a rectangle of them. read_image_xobject does the part that needs the document and may
 * leave a JPEG compressed; finish_image_decode then works on the bytes already held, and
 * decode_image_xobject runs the two in a row. Damaged or unsupported input gives none instead of
 * an exception. fill_image_rect needs decoded samples, so it comes after both stages.
 */
#include "images_decode.h"

#include <qpdf/Pipeline.hh>

#include <limits>
#include <stdexcept>
#include <string>

#include "content.h"
#include "images_jpeg.h"

namespace norvane::core {
namespace {

// a × b, or none when the product leaves 64 bits.
std::optional<std::uint64_t> checked_mul(std::uint64_t a, std::uint64_t b) {
  std::uint64_t product = 0;
  // The builtin answers true on overflow, and the wrapped product is then dropped.
  if (__builtin_mul_overflow(a, b, &product)) return std::nullopt;
  return product;
}

// Collects a stream's bytes up to a cap; one byte more ends the read.
class CappedSink : public Pipeline {
 public:
  // There is no next pipeline: the sink is the end of the chain and keeps the bytes itself.
  explicit CappedSink(std::uint64_t cap) : Pipeline("image data", nullptr), cap_(cap) {}
  void write(unsigned char const* data, size_t len) override {
    // Compares with the room left instead of adding the lengths, which could wrap. The subtraction
    // can't go below zero, because the stored size never passes the cap.
    if (len > cap_ - bytes.size()) {
      over = true;
      // Throwing ends the read early, before the rest of an oversized stream is unpacked. The flag
      // set before it tells read_stream about the cap even if the exception is handled on the way.
      throw std::length_error("image data above the size limit");
    }
    bytes.insert(bytes.end(), data, data + len);
  }
  void finish() override {}

  std::vector<std::uint8_t> bytes;
  bool over = false;

 private:
  std::uint64_t cap_;
};

// The stream's data through the library's general and lossless filters (or as
// stored when `decode` is false), none on any failure or above the cap.
std::optional<std::vector<std::uint8_t>> read_stream(QPDFObjectHandle stream, bool decode) {
  CappedSink sink(kMaxDecodedBytes);
  try {
    bool attempted = false;
    // The specialized level undoes general and lossless filters but leaves lossy ones such as DCT
    // alone. The last two arguments silence warnings and say that no second try follows.
    const bool ok =
        stream.pipeStreamData(&sink, &attempted, 0, decode ? qpdf_dl_specialized : qpdf_dl_none, true, false);
    if (!ok || sink.over) return std::nullopt;
    // A filter the library cannot undo leaves the data as stored: not samples.
    if (decode && !attempted) return std::nullopt;
  } catch (...) {
    return std::nullopt;
  }
  return std::move(sink.bytes);
}

std::optional<std::int64_t> integer_of(QPDFObjectHandle value) {
  try {
    if (value.isInteger()) return value.getIntValue();
    // Accepts a size written as a real, such as 8.0, as well as an integer.
    if (value.isReal()) return truncated_i64(value.getNumericValue());
  } catch (...) {}
  return std::nullopt;
}

bool name_is(QPDFObjectHandle object, std::initializer_list<const char*> names) {
  if (!object.isName()) return false;
  const std::string name = object.getName();
  for (const char* candidate : names)
    if (name == candidate) return true;
  return false;
}

// A size entry read as a pixel count 1..2^32−1.
std::optional<std::uint32_t> pixel_count(QPDF& pdf, QPDFObjectHandle dictionary, const char* key) {
  const auto value = dict_integer(pdf, dictionary, key);
  // The limits are tested in 64 bits, before the cast could cut a large value down to a small,
  // plausible one.
  if (!value || *value <= 0 || *value > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  return static_cast<std::uint32_t>(*value);
}

// Shared by the two color space families whose component count comes from the file, ICCBased and
// DeviceN.
std::optional<std::uint32_t> component_count(std::int64_t n) {
  if (n < 1 || n > kMaxComponents) return std::nullopt;
  return static_cast<std::uint32_t>(n);
}

}  // namespace

std::optional<std::uint64_t> image_row_stride(std::uint64_t width, std::uint64_t components, std::uint64_t bits) {
  const auto samples = checked_mul(width, components);
  if (!samples) return std::nullopt;
  const auto row_bits = checked_mul(*samples, bits);
  if (!row_bits) return std::nullopt;
  // Rounds up to whole bytes, as each row starts on a byte: 10 pixels of 3 components at 1 bit are
  // 30 bits, so 4 bytes. Adding 7 before dividing could overflow near the top of the range; this
  // form can't.
  return *row_bits / 8 + (*row_bits % 8 != 0 ? 1 : 0);
}

std::optional<std::uint64_t> DecodedImage::row_stride() const {
  return image_row_stride(width, components, bits_per_component);
}

std::optional<std::uint64_t> DecodedImage::byte_size() const {
  const auto stride = row_stride();
  if (!stride) return std::nullopt;
  // Padding bits count in each row, so this can exceed the bare sample bits: 4-byte rows of 30
  // bits at height 5 take 20 bytes.
  return checked_mul(*stride, height);
}

std::optional<std::int64_t> dict_integer(QPDF& pdf, QPDFObjectHandle dictionary, const char* key) {
  try {
    if (!dictionary.isDictionary()) return std::nullopt;
    return integer_of(resolve_reference(pdf, dictionary.getKey(key)));
  } catch (...) {
    return std::nullopt;
  }
}

std::optional<QPDFObjectHandle> next_filter_name(QPDF& pdf, const std::vector<QPDFObjectHandle>& filters,
                                                 std::size_t& position) {
  while (position < filters.size()) {
    // The caller's position moves past the element before it is tested, so a loop over this
    // function goes on where it stopped and passes over elements that are no names.
    QPDFObjectHandle element = resolve_reference(pdf, filters[position++]);
    if (element.isName()) return element.shallowCopy();
  }
  return std::nullopt;
}

std::optional<std::uint32_t> parse_color_space(QPDF& pdf, QPDFObjectHandle color_space) {
  try {
    QPDFObjectHandle value = resolve_reference(pdf, color_space);
    if (value.isName()) {
      // The short names are the abbreviations that inline images use.
      if (name_is(value, {"/DeviceGray", "/CalGray", "/G"})) return 1;
      if (name_is(value, {"/DeviceRGB", "/CalRGB", "/RGB"})) return 3;
      if (name_is(value, {"/DeviceCMYK", "/CMYK"})) return 4;
      return std::nullopt;
    }
    if (!value.isArray() || value.getArrayNItems() < 1) return std::nullopt;
    QPDFObjectHandle family = value.getArrayItem(0);
    // Indexed counts as one component because a pixel holds one palette index, whatever the base
    // space has; Separation holds one tint.
    if (name_is(family, {"/Indexed", "/I", "/CalGray", "/Separation"})) return 1;
    if (name_is(family, {"/CalRGB", "/Lab"})) return 3;
    if (name_is(family, {"/ICCBased"})) {
      if (value.getArrayNItems() < 2) return std::nullopt;
      QPDFObjectHandle profile = resolve_reference(pdf, value.getArrayItem(1));
      if (!profile.isStream()) return std::nullopt;
      // The count is taken from the stream's N entry; the profile itself isn't read.
      const auto n = dict_integer(pdf, profile.getDict(), "/N");
      if (!n) return std::nullopt;
      return component_count(*n);
    }
    if (name_is(family, {"/DeviceN"})) {
      if (value.getArrayNItems() < 2) return std::nullopt;
      QPDFObjectHandle names = resolve_reference(pdf, value.getArrayItem(1));
      if (!names.isArray()) return std::nullopt;
      // DeviceN has one component per colorant name, so an array of five names gives 5.
      return component_count(names.getArrayNItems());
    }
  } catch (...) {}
  return std::nullopt;
}

std::optional<ReadImage> read_image_xobject(QPDF& pdf, QPDFObjectHandle stream) {
  try {
    if (!stream.isStream()) return std::nullopt;
    QPDFObjectHandle dict = stream.getDict();

    // The declared size passes the cap before any data is read.
    DecodedImage image;
    const auto width = pixel_count(pdf, dict, "/Width");
    const auto height = pixel_count(pdf, dict, "/Height");
    if (!width || !height) return std::nullopt;
    // Both factors are below 2^32, so the product fits in 64 bits without a checked
    // multiplication.
    if (std::uint64_t{*width} * *height > kMaxImagePixels) return std::nullopt;
    image.width = *width;
    image.height = *height;

    const bool image_mask = is_true(resolve_reference(pdf, dict.getKey("/ImageMask")));
    // A stencil mask has no color space: it is one component of one bit per pixel, and the bit
    // depth is set further down.
    if (image_mask) {
      image.color_space = QPDFObjectHandle::newNull();
      image.components = 1;
    } else {
      if (!dict.hasKey("/ColorSpace")) return std::nullopt;
      QPDFObjectHandle color_space = resolve_reference(pdf, dict.getKey("/ColorSpace"));
      const auto components = parse_color_space(pdf, color_space);
      if (!components) return std::nullopt;
      image.color_space = color_space;
      image.components = *components;
    }

    std::vector<QPDFObjectHandle> filters;
    QPDFObjectHandle filter = resolve_reference(pdf, dict.getKey("/Filter"));
    if (filter.isName()) {
      filters.push_back(filter);
    } else if (filter.isArray()) {
      const auto elements = filter.getArrayAsVector();
      std::size_t position = 0;
      while (auto name = next_filter_name(pdf, elements, position)) filters.push_back(*name);
    }

    // The last filter is the innermost encoding of the samples, so it decides how they have to be
    // decoded.
    const bool last_is_dct = !filters.empty() && name_is(filters.back(), {"/DCT", "/DCTDecode"});
    // Leaves early for codecs whose output the general filters in read_stream don't produce.
    if (!filters.empty() && name_is(filters.back(), {"/CCF", "/CCITTFaxDecode", "/JBIG2Decode", "/JPXDecode"}))
      return std::nullopt;

    if (last_is_dct) {
      // The stored bytes are handed on as the JPEG itself, which holds just when DCT is the sole
      // filter. Four-component images are refused here.
      if (filters.size() != 1 || image.components == 4) return std::nullopt;
      const auto stored = read_stream(stream, false);
      if (!stored) return std::nullopt;
      // Checked against the dictionary's size (already within the cap) before
      // any pixel is decoded.
      const auto header = jpeg_read_header(*stored);
      // Row stride and byte size are computed from the dictionary's values, so a JPEG of another
      // size or component count would be laid out wrongly once decoded.
      if (!header || header->width != image.width || header->height != image.height ||
          header->components != image.components)
        return std::nullopt;
      image.data = std::move(*stored);
      // Describes the samples after decoding; the dictionary's BitsPerComponent isn't consulted
      // for a JPEG.
      image.bits_per_component = 8;
      // The flag says that the data is still compressed, so row_stride and byte_size don't
      // describe it until finish_image_decode has run.
      return ReadImage{std::move(image), true};
    }

    if (image_mask) {
      image.bits_per_component = 1;
    } else {
      const auto bits = dict_integer(pdf, dict, "/BitsPerComponent");
      if (!bits || (*bits != 1 && *bits != 2 && *bits != 4 && *bits != 8 && *bits != 16)) return std::nullopt;
      image.bits_per_component = static_cast<std::uint32_t>(*bits);
    }
    // The size is known before the stream is read: 100 by 50 pixels of 3 components at 8 bits need
    // 300 bytes a row, 15000 in all.
    const auto needed = image.byte_size();
    if (!needed || *needed > kMaxDecodedBytes) return std::nullopt;
    // Without filters the data is read as stored, because read_stream refuses a decoding read in
    // which no filter was attempted.
    auto samples = read_stream(stream, !filters.empty());
    // Short data is refused, while extra bytes at the end are accepted and kept, so the data may
    // be longer than byte_size.
    if (!samples || samples->size() < *needed) return std::nullopt;
    image.data = std::move(*samples);
    return ReadImage{std::move(image), false};
  } catch (...) {
    return std::nullopt;
  }
}

// Takes the image by value and needs no document, so the costly decoding can be done apart from
// the reading. Samples that are already raw pass straight through.
std::optional<DecodedImage> finish_image_decode(ReadImage read) {
  if (!read.stored_jpeg) return std::move(read.image);
  try {
    DecodedImage& image = read.image;
    // The component count was matched with the JPEG header in read_image_xobject, and the pixel
    // cap is handed to the decoder as well.
    auto pixels = jpeg_decode(image.data, image.components, kMaxImagePixels);
    if (!pixels) return std::nullopt;
    image.data = std::move(*pixels);
    return std::move(image);
  } catch (...) {
    return std::nullopt;
  }
}

std::optional<DecodedImage> decode_image_xobject(QPDF& pdf, QPDFObjectHandle stream) {
  std::optional<ReadImage> read = read_image_xobject(pdf, stream);
  if (!read) return std::nullopt;
  return finish_image_decode(std::move(*read));
}

std::uint64_t fill_image_rect(DecodedImage& image, std::uint32_t x0, std::uint32_t y0, std::uint32_t x1,
                              std::uint32_t y1) {
  // The right and bottom edges are exclusive and are cut to the image. A start beyond the image
  // needs no cut, as the test below then finds the rectangle empty.
  x1 = std::min(x1, image.width);
  y1 = std::min(y1, image.height);
  if (x0 >= x1 || y0 >= y1) return 0;
  const auto stride = image.row_stride();
  const auto size = image.byte_size();
  // Data shorter than the computed size would let the writes below run past its end, so such an
  // image is left untouched and counts as 0 pixels.
  if (!stride || !size || *size > image.data.size() || image.components == 0 || image.bits_per_component == 0) return 0;
  // Both fit: the row's bits are width × bits per pixel, already checked above.
  const std::uint64_t bits_per_pixel = std::uint64_t{image.components} * image.bits_per_component;
  for (std::uint64_t y = y0; y < y1; ++y) {
    std::uint8_t* row = image.data.data() + y * *stride;
    // When a pixel fills whole bytes, a row's span can be cleared in one go. At 3 components of 4
    // bits a pixel has 12 bits, so neighbors share a byte and the bits go one by one.
    if (bits_per_pixel % 8 == 0) {
      const std::uint64_t from = x0 * bits_per_pixel / 8, to = x1 * bits_per_pixel / 8;
      std::fill(row + from, row + to, std::uint8_t{0});
    } else {
      // Bits count from the high end of each byte. At 1 bit per pixel, x from 2 to 5 clears the
      // masks 0x20, 0x10 and 0x08, turning 0xFF into 0xC7 and leaving the neighbors as they were.
      for (std::uint64_t bit = x0 * bits_per_pixel; bit < x1 * bits_per_pixel; ++bit)
        row[bit / 8] &= static_cast<std::uint8_t>(~(0x80u >> (bit % 8)));
    }
  }
  // The count is of the rectangle after cutting, widened before the product so that a large area
  // doesn't wrap in 32 bits.
  return std::uint64_t{x1 - x0} * (y1 - y0);
}

}  // namespace norvane::core
