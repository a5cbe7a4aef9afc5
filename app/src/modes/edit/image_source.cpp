/*
 * Turns a picture file into the "image" object, pixel size and optional temporary file that an
 * add_image operation needs. Preparation reads the header first and refuses oversized pictures. It
 * then either passes a suitable JPEG through by its own path, or decodes, turns, shrinks and
 * writes raw RGBA. The temporary file's owner travels inside the result, so the result must
 * outlive whatever reads that path.
 */
#include "modes/edit/image_source.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <system_error>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "images_resample.h"
#include "pdf/images.h"
#include "platform/fd_io.h"

namespace norvane {

namespace fs = std::filesystem;

TempPixelFile::~TempPixelFile() {
  // A moved-from object has an empty path, so only the last owner removes the file.
  if (path_.empty()) return;
  std::error_code ec;
  fs::remove(path_, ec);
}

std::optional<std::size_t> jpeg_frame_position(std::span<const std::uint8_t> b) {
  std::size_t pos = 2;
  // Nine bytes past the marker must be readable, because the caller looks at the component count
  // at offset 9.
  while (pos + 9 < b.size()) {
    if (b[pos] != 0xFF) {
      ++pos;
      continue;
    }
    const std::uint8_t m = b[pos + 1];
    if (m == 0x01 || m == 0xFF || (m >= 0xD0 && m <= 0xD7)) {
      pos += 2;
      continue;
    }
    // C4, C8 and CC lie in the start-of-frame range but are not frame headers.
    if (m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC) return pos;
    // The length counts its own two bytes but not the marker. With FF E0 00 10 at byte 2 the
    // length is 16, and the walk goes on at 2 + 2 + 16 = 20.
    const std::size_t length = (static_cast<std::size_t>(b[pos + 2]) << 8) | b[pos + 3];
    pos += 2 + length;
  }
  return std::nullopt;
}

bool jpeg_passes_through(std::span<const std::uint8_t> b, std::optional<int> orientation, std::uint32_t width,
                         std::uint32_t height) {
  if (b.size() < 12 || b[0] != 0xFF || b[1] != 0xD8) return false;
  const auto frame = jpeg_frame_position(b);
  if (!frame || b[*frame + 9] == 4) return false;
  // A missing orientation counts as upright.
  const bool turned = orientation && *orientation != 1;
  return !turned && width > 0 && height > 0;
}

std::string pixel_file_name(long pid, std::int64_t nanos) {
  return fmt::format("image-{}-{}.rgba", pid, std::max<std::int64_t>(nanos, 0));
}

namespace {

// The picture as 8-bit RGBA.
std::vector<std::uint8_t> to_rgba(const RgbImage& image) {
  // Any channel count other than 4 is read as three bytes a pixel, and the result is made opaque.
  if (image.channels == 4) return image.pixels;
  const std::size_t count = static_cast<std::size_t>(image.width) * image.height;
  std::vector<std::uint8_t> out(count * 4);
  for (std::size_t i = 0; i < count; ++i) {
    out[i * 4] = image.pixels[i * 3];
    out[i * 4 + 1] = image.pixels[i * 3 + 1];
    out[i * 4 + 2] = image.pixels[i * 3 + 2];
    out[i * 4 + 3] = 255;
  }
  return out;
}

// Writes the bytes into a file that must not exist yet. The file belongs to the answer
// from the moment it is made, so that it goes again whatever follows.
Expected<TempPixelFile> write_new_file(const fs::path& path, std::span<const std::uint8_t> bytes) {
  // With O_EXCL an existing file makes the open fail before an owner is made, so a file from
  // elsewhere is neither overwritten nor removed.
  platform::UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
  if (fd.get() < 0) return unexpected(std::string(kImageUnreadable));
  TempPixelFile file(path);
  // Closing by hand lets a late write error count as failure; release() keeps the descriptor from
  // being closed twice.
  if (platform::write_all(fd.get(), bytes) != 0 || ::close(fd.release()) != 0)
    return unexpected(std::string(kImageUnreadable));
  return file;
}

}  // namespace

Expected<PreparedImage> prepare_image_file(const fs::path& path, const fs::path& temp_folder) {
  const auto unreadable = [] { return unexpected(std::string(kImageUnreadable)); };
  auto bytes = platform::read_regular_file(path);
  if (!bytes) return unreadable();
  // The header first: the size is checked before any pixel memory is taken.
  auto info = read_image_info(*bytes);
  if (!info) return unreadable();
  if (static_cast<std::uint64_t>(info->width) * info->height * 4 > kPictureMemoryLimit) return unreadable();

  PreparedImage out;
  if (info->format == ImageFormat::Jpeg && jpeg_passes_through(*bytes, info->orientation, info->width, info->height)) {
    out.source = {{"path", path.string()}, {"format", "jpeg"}};
    out.width = info->width;
    out.height = info->height;
    return out;
  }

  auto decoded = decode_image(*bytes);
  if (!decoded || decoded->width == 0 || decoded->height == 0) return unreadable();
  // Width and height are taken after the turn, since a quarter turn swaps them.
  RgbImage image = apply_orientation(std::move(*decoded), info->orientation.value_or(1));
  std::vector<std::uint8_t> rgba = to_rgba(image);
  std::uint32_t w = image.width, h = image.height;
  if (w > kPlacedPictureSide || h > kPlacedPictureSide) {
    // One scale for both sides keeps the proportions: 8000 × 6000 gives min(0.5, 0.667) = 0.5, so
    // 4000 × 3000. The floor of 1 matters for thin pictures: 10000 × 1 scales to a height of 0.4,
    // which would round to 0.
    const double scale = std::min(double(kPlacedPictureSide) / w, double(kPlacedPictureSide) / h);
    const auto nw = static_cast<std::uint32_t>(std::max(1.0, std::round(w * scale)));
    const auto nh = static_cast<std::uint32_t>(std::max(1.0, std::round(h * scale)));
    rgba = core::resize_pixels(rgba, w, h, 4, nw, nh);
    if (rgba.empty()) return unreadable();
    w = nw;
    h = nh;
  }

  std::error_code ec;
  // The error is not looked at here: without the folder, creating the file fails below.
  fs::create_directories(temp_folder, ec);
  const auto nanos =
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  auto temp = write_new_file(temp_folder / pixel_file_name(static_cast<long>(::getpid()), nanos), rgba);
  if (!temp) return unreadable();
  // The path must be read before the move below, which empties it in `temp`.
  out.source = {{"path", temp->path().string()}, {"format", "rgba"}, {"width", w}, {"height", h}};
  out.width = w;
  out.height = h;
  out.temp.emplace(std::move(*temp));
  return out;
}

}  // namespace norvane
