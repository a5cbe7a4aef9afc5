/*
 * Builds image XObjects in a document from three kinds of input: a finished JPEG, RGBA pixels, and
 * samples decoded earlier. A JPEG is embedded as stored once its frame header and the decoder both
 * accept it; the other two are written through set_flate_stream_data. Input is checked before a
 * stream is created, so a refused JPEG or pixel buffer adds no object to the document.
 */
#include "images_xobjects.h"

#include "content.h"
#include "images_jpeg.h"

namespace norvane::core {

namespace {

QPDFObjectHandle name(const char* text) { return QPDFObjectHandle::newName(text); }

// Big-endian, as JPEG stores its numbers: 0x01 0x2C gives 300. The caller must have checked that
// `at` + 1 is inside the span.
std::uint32_t be16(std::span<const std::uint8_t> b, std::size_t at) { return (std::uint32_t{b[at]} << 8) | b[at + 1]; }

// The frame header's precision and component count, walking the markers from
// the start of image; none when the walk fails or finds no frame header first.
std::optional<JpegFrame> frame_marker(std::span<const std::uint8_t> b) {
  if (b.size() < 4 || b[0] != 0xFF || b[1] != 0xD8) return std::nullopt;
  std::size_t at = 2;
  while (at + 1 < b.size()) {
    if (b[at] != 0xFF) return std::nullopt;
    while (at + 1 < b.size() && b[at + 1] == 0xFF) ++at;  // fill bytes
    if (at + 1 >= b.size()) return std::nullopt;
    const std::uint8_t marker = b[at + 1];
    at += 2;
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue;  // no length
    if (marker == 0xD9 || marker == 0xDA) return std::nullopt;           // end, or scan before any frame
    // Both length bytes must be present before be16 reads them.
    if (at + 2 > b.size()) return std::nullopt;
    const std::uint32_t length = be16(b, at);
    // The length counts its own two bytes, so less than 2 is invalid, and `at` + length is where
    // the next marker starts. The whole segment has to lie inside the data, which also covers the
    // reads below.
    if (length < 2 || at + length > b.size()) return std::nullopt;
    // C0 to CF are frame headers except three: C4 holds Huffman tables, C8 is reserved and CC sets
    // arithmetic coding conditions.
    const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (frame) {
      // Length (2), precision (1), height (2), width (2) and component count (1) make 8 bytes, the
      // last read at `at` + 7. Height comes before width.
      if (length < 8) return std::nullopt;
      JpegFrame f;
      f.precision = b[at + 2];
      f.height = be16(b, at + 3);
      f.width = be16(b, at + 5);
      f.components = b[at + 7];
      return f;
    }
    at += length;
  }
  return std::nullopt;
}

// The bytes as the text a stream holds.
std::string_view as_chars(std::span<const std::uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

}  // namespace

std::optional<JpegFrame> jpeg_frame(std::span<const std::uint8_t> jpeg) {
  std::optional<JpegFrame> frame = frame_marker(jpeg);
  if (!frame) return std::nullopt;
  // Gray may have 2 to 8 bits per sample, three and four components exactly 8. A 12-bit frame or
  // one with two components ends here.
  const bool usable = (frame->components == 1 && frame->precision >= 2 && frame->precision <= 8) ||
                      ((frame->components == 3 || frame->components == 4) && frame->precision == 8);
  if (!usable) return std::nullopt;
  // The decoder must read the headers too (through the first scan header), and
  // agree on the size: a file it cannot read is not embedded.
  const std::optional<JpegHeader> header = jpeg_read_header(jpeg);
  if (!header) return std::nullopt;
  // The size reported by the decoder replaces the one from the marker walk; precision and
  // component count stay as walked.
  frame->width = header->width;
  frame->height = header->height;
  return frame;
}

std::optional<QPDFObjGen> jpeg_to_xobject(QPDF& pdf, std::string jpeg) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(jpeg.data());
  // This views the string's own buffer, so the checks must be finished before `jpeg` is moved into
  // the stream below.
  const std::optional<JpegFrame> frame = jpeg_frame({bytes, jpeg.size()});
  if (!frame) return std::nullopt;
  QPDFObjectHandle stream = QPDFObjectHandle::newStream(&pdf);
  QPDFObjectHandle dict = stream.getDict();
  dict.replaceKey("/Type", name("/XObject"));
  dict.replaceKey("/Subtype", name("/Image"));
  dict.replaceKey("/Width", QPDFObjectHandle::newInteger(frame->width));
  dict.replaceKey("/Height", QPDFObjectHandle::newInteger(frame->height));
  dict.replaceKey("/ColorSpace", name(frame->components == 1   ? "/DeviceGray"
                                      : frame->components == 3 ? "/DeviceRGB"
                                                               : "/DeviceCMYK"));
  dict.replaceKey("/BitsPerComponent", QPDFObjectHandle::newInteger(8));
  // Each 1 0 pair reverses one of the four components: a stored 255 reads as 0, no ink, and a
  // stored 0 as full ink.
  if (frame->components == 4) dict.replaceKey("/Decode", QPDFObjectHandle::parse("[1 0 1 0 1 0 1 0]"));
  // Already DCT-filtered: the writer stores it as it is and never recompresses it.
  stream.replaceStreamData(std::move(jpeg), name("/DCTDecode"), QPDFObjectHandle::newNull());
  return stream.getObjGen();
}

std::optional<QPDFObjGen> rgba_to_xobject(QPDF& pdf, std::span<const std::uint8_t> rgba, std::uint32_t width,
                                          std::uint32_t height) {
  // Both factors are below 2^32, so n fits in 64 bits; the cap keeps 4 × n small.
  const std::uint64_t n = std::uint64_t{width} * height;
  // Dividing the buffer size avoids computing 4 × n: a 2 × 2 image has n = 4 and needs 16 bytes,
  // as 16 / 4 = 4. Surplus bytes are ignored.
  if (n == 0 || n > kMaxRgbaPixels || rgba.size() / 4 < n) return std::nullopt;
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(n) * 3);
  std::vector<std::uint8_t> alpha(static_cast<std::size_t>(n));
  bool opaque = true;
  for (std::size_t i = 0; i < n; ++i) {
    rgb[3 * i] = rgba[4 * i];
    rgb[3 * i + 1] = rgba[4 * i + 1];
    rgb[3 * i + 2] = rgba[4 * i + 2];
    alpha[i] = rgba[4 * i + 3];
    // A single alpha value below 255 is enough to call for a mask.
    opaque = opaque && alpha[i] == 255;
  }
  // Shared by the colour image and its mask, so both get the same width, height and bit depth.
  const auto image_dict = [&](QPDFObjectHandle stream, const char* color_space) {
    QPDFObjectHandle dict = stream.getDict();
    dict.replaceKey("/Type", name("/XObject"));
    dict.replaceKey("/Subtype", name("/Image"));
    dict.replaceKey("/Width", QPDFObjectHandle::newInteger(width));
    dict.replaceKey("/Height", QPDFObjectHandle::newInteger(height));
    dict.replaceKey("/ColorSpace", name(color_space));
    dict.replaceKey("/BitsPerComponent", QPDFObjectHandle::newInteger(8));
  };
  std::optional<QPDFObjectHandle> mask;
  // PDF keeps transparency in a separate gray image, attached as SMask. An opaque picture gets
  // none and stays a single object.
  if (!opaque) {
    QPDFObjectHandle stream = QPDFObjectHandle::newStream(&pdf);
    image_dict(stream, "/DeviceGray");
    set_flate_stream_data(stream, as_chars(alpha));
    mask = stream;
  }
  alpha = {};
  QPDFObjectHandle image = QPDFObjectHandle::newStream(&pdf);
  image_dict(image, "/DeviceRGB");
  if (mask) image.getDict().replaceKey("/SMask", *mask);
  set_flate_stream_data(image, as_chars(rgb));
  return image.getObjGen();
}

// Gives back a new stream for the caller to put in place. The old dictionary's entries come first
// and are then overwritten, so the size of the samples wins over the one recorded before.
QPDFObjectHandle replace_stream_data(QPDF& pdf, const DecodedImage& image, QPDFObjectHandle old_dictionary) {
  QPDFObjectHandle stream = QPDFObjectHandle::newStream(&pdf);
  stream.replaceDict(dictionary_without_filters(old_dictionary));
  QPDFObjectHandle dict = stream.getDict();
  dict.replaceKey("/Width", QPDFObjectHandle::newInteger(image.width));
  dict.replaceKey("/Height", QPDFObjectHandle::newInteger(image.height));
  QPDFObjectHandle space = image.color_space;
  // An image mask has no colour space; ColorSpace and BitsPerComponent are then left as the old
  // dictionary had them.
  if (space.isInitialized() && !space.isNull()) {
    // An indirect colour space stays shared by reference, while a direct one is copied so that the
    // new dictionary holds its own object.
    dict.replaceKey("/ColorSpace", space.isIndirect() ? space : space.shallowCopy());
    dict.replaceKey("/BitsPerComponent", QPDFObjectHandle::newInteger(image.bits_per_component));
  }
  // The samples the size describes; a longer buffer's tail is left out.
  std::size_t length = image.data.size();
  // 10 × 2 pixels of three 8-bit components describe 60 bytes, so a buffer of 64 is written
  // without its last 4. A shorter buffer, or a size that overflows, leaves the length at what the
  // buffer holds.
  if (const std::optional<std::uint64_t> size = image.byte_size(); size && *size < length) {
    length = static_cast<std::size_t>(*size);
  }
  set_flate_stream_data(stream, as_chars({image.data.data(), length}));
  return stream;
}

}  // namespace norvane::core
