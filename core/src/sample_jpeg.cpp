/*
 * Checks a raw pixel buffer against its stated size, then compresses it to a JPEG in memory with
 * TurboJPEG; a refusal at any step gives an empty optional.
 */
#include "sample_jpeg.h"

#include <turbojpeg.h>

#include <memory>

namespace norvane::core {

std::optional<std::string> jpeg_encode(std::span<const std::uint8_t> pixels, std::uint32_t width, std::uint32_t height,
                                       int components, int quality) {
  if (components != 1 && components != 3) return std::nullopt;
  if (width == 0 || height == 0 || width >= 65536 || height >= 65536) return std::nullopt;
  // The encoder is told no buffer length, so an exact match matters here: 10 × 10 pixels of 3
  // components need 300 bytes, rows packed without padding.
  if (pixels.size() != std::size_t{width} * height * static_cast<std::size_t>(components)) return std::nullopt;

  struct Closer {
    void operator()(void* h) const { tjDestroy(h); }
  };
  std::unique_ptr<void, Closer> handle(tjInitCompress());
  if (!handle) return std::nullopt;
  unsigned char* jpeg = nullptr;
  unsigned long size = 0;
  const int rc = tjCompress2(handle.get(), pixels.data(), static_cast<int>(width), 0, static_cast<int>(height),
                             components == 3 ? TJPF_RGB : TJPF_GRAY, &jpeg, &size,
                             components == 3 ? TJSAMP_420 : TJSAMP_GRAY, quality, TJFLAG_ACCURATEDCT);
  // TurboJPEG allocates the output; taking ownership before looking at the result code frees it on
  // failure too.
  std::unique_ptr<unsigned char, decltype(&tjFree)> owned(jpeg, &tjFree);
  if (rc != 0 || !jpeg) return std::nullopt;
  return std::string(reinterpret_cast<const char*>(jpeg), size);
}

}  // namespace norvane::core
