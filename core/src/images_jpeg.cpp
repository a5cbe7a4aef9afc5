/*
 * Reads JPEG headers and decodes gray or colour pixels through TurboJPEG. Each of the two entry
 * points opens its own decompressor, held by a unique_ptr that destroys it on every return path,
 * so calls share no state. Decoding reads the header again through the same handle and allocates
 * the output only after the component count and the pixel cap have passed.
 */
#include "images_jpeg.h"

#include <turbojpeg.h>

#include <climits>
#include <memory>

namespace norvane::core {
namespace {

struct TjCloser {
  void operator()(void* handle) const { tjDestroy(handle); }
};
using TjHandle = std::unique_ptr<void, TjCloser>;

std::optional<JpegHeader> read_header(tjhandle handle, std::span<const std::uint8_t> jpeg) {
  // TurboJPEG takes the size as unsigned long, which is 32 bits on Windows; a longer span would be
  // cut by the cast. The cast in jpeg_decode relies on this check too.
  if (jpeg.empty() || jpeg.size() > ULONG_MAX) return std::nullopt;
  int width = 0, height = 0, subsampling = 0, colorspace = 0;
  if (tjDecompressHeader3(handle, jpeg.data(), static_cast<unsigned long>(jpeg.size()), &width, &height, &subsampling,
                          &colorspace) != 0)
    return std::nullopt;
  if (width <= 0 || height <= 0) return std::nullopt;
  JpegHeader header;
  header.width = static_cast<std::uint32_t>(width);
  header.height = static_cast<std::uint32_t>(height);
  switch (colorspace) {
    case TJCS_GRAY: header.components = 1; break;
    case TJCS_RGB:
    case TJCS_YCbCr: header.components = 3; break;
    case TJCS_CMYK:
    case TJCS_YCCK: header.components = 4; break;
    default: return std::nullopt;
  }
  return header;
}

}  // namespace

std::optional<JpegHeader> jpeg_read_header(std::span<const std::uint8_t> jpeg) {
  TjHandle handle(tjInitDecompress());
  if (!handle) return std::nullopt;
  return read_header(handle.get(), jpeg);
}

std::optional<std::vector<std::uint8_t>> jpeg_decode(std::span<const std::uint8_t> jpeg, std::uint32_t components,
                                                     std::uint64_t max_pixels) {
  // Four-component files pass jpeg_read_header but stop here, since only gray and RGB output is
  // requested below.
  if (components != 1 && components != 3) return std::nullopt;
  TjHandle handle(tjInitDecompress());
  if (!handle) return std::nullopt;
  const auto header = read_header(handle.get(), jpeg);
  if (!header || header->components != components) return std::nullopt;
  // Two 32-bit factors cannot overflow 64 bits. The cap has to come before the allocation: a
  // header claiming 20000 × 20000 in colour would otherwise ask for 1.2 GB.
  const std::uint64_t pixels = std::uint64_t{header->width} * header->height;
  if (pixels > max_pixels) return std::nullopt;
  std::vector<std::uint8_t> out(pixels * components);
  // Any warning (truncated or corrupt data) counts as a failure: the decoder
  // would otherwise fill the missing part with grey.
  const int flags = TJFLAG_ACCURATEDCT | TJFLAG_STOPONWARNING | TJFLAG_LIMITSCANS;
  // The pitch of 0 means rows without padding, which is what the size of `out` assumes.
  if (tjDecompress2(handle.get(), jpeg.data(), static_cast<unsigned long>(jpeg.size()), out.data(),
                    static_cast<int>(header->width), 0, static_cast<int>(header->height),
                    components == 1 ? TJPF_GRAY : TJPF_RGB, flags) != 0)
    return std::nullopt;
  return out;
}

}  // namespace norvane::core
