// A picture file made ready for the core's add_image: a JPEG that needs no turning and
// is not CMYK goes in as it is; anything else is decoded, turned upright as its
// orientation tag asks, capped at 4000 pixels a side and handed over as raw RGBA
// pixels in a temporary file that removes itself.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

#include <nlohmann/json.hpp>

#include "base/expected.h"

namespace norvane {

// The largest side of a picture placed as raw pixels.
inline constexpr std::uint32_t kPlacedPictureSide = 4000;
// The most memory the decoded picture may take, checked from its header.
inline constexpr std::uint64_t kPictureMemoryLimit = 512ull << 20;

inline constexpr const char* kImageUnreadable = "That image couldn’t be read.";

// A temporary file that is removed when this goes (a failure to remove is ignored).
class TempPixelFile {
 public:
  explicit TempPixelFile(std::filesystem::path path) : path_(std::move(path)) {}
  TempPixelFile(TempPixelFile&& other) noexcept : path_(std::move(other.path_)) { other.path_.clear(); }
  TempPixelFile& operator=(TempPixelFile&&) = delete;
  TempPixelFile(const TempPixelFile&) = delete;
  ~TempPixelFile();
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// What add_image gets: the "image" object, the picture's size in pixels as it will
// stand on the page, and the temporary pixel file, when one was written.
struct PreparedImage {
  nlohmann::json source;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::optional<TempPixelFile> temp;
};

// Where the start-of-frame marker of a JPEG sits, by walking its markers from byte 2;
// none when the walk finds none before the data runs out.
std::optional<std::size_t> jpeg_frame_position(std::span<const std::uint8_t> bytes);

// Whether the JPEG bytes may go into the file undecoded: a JPEG with a frame that is
// not four-component, no turn asked for and a size.
bool jpeg_passes_through(std::span<const std::uint8_t> bytes, std::optional<int> orientation, std::uint32_t width,
                         std::uint32_t height);

// "image-{pid}-{nanoseconds}.rgba".
std::string pixel_file_name(long pid, std::int64_t nanos);

// Reads the file at `path` and prepares it; raw pixels go into `temp_folder`. Every
// failure is kImageUnreadable.
Expected<PreparedImage> prepare_image_file(const std::filesystem::path& path, const std::filesystem::path& temp_folder);

}  // namespace norvane
