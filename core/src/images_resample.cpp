/*
 * Resizes interleaved 8-bit samples by averaging boxes of source pixels. The spans of both axes
 * are computed once up front; each target pixel then sums the source pixels where its row span and
 * column span cross, and divides by their number. All sizes are checked for overflow and against
 * the source buffer before anything is allocated.
 */
#include "images_resample.h"

#include <algorithm>

namespace norvane::core {
namespace {

// The source span [first, last) of each target position along one axis.
struct Span {
  std::uint64_t first = 0, last = 0;
};

// Integer division places the borders, so neighbouring boxes meet without gaps when shrinking: 10
// to 4 gives [0,2), [2,5), [5,7), [7,10). When enlarging, the minimum length of one repeats
// pixels: 2 to 4 gives positions 0, 0, 1, 1. `source` must not be 0, or the spans would be empty.
std::vector<Span> box_spans(std::uint64_t source, std::uint64_t target) {
  std::vector<Span> spans(target);
  for (std::uint64_t i = 0; i < target; ++i) {
    const std::uint64_t first = i * source / target;
    const std::uint64_t last = std::min(std::max(first + 1, (i + 1) * source / target), source);
    spans[i] = {first, last};
  }
  return spans;
}

}  // namespace

std::vector<std::uint8_t> resize_pixels(std::span<const std::uint8_t> source, std::uint32_t source_width,
                                        std::uint32_t source_height, std::uint32_t channels, std::uint32_t target_width,
                                        std::uint32_t target_height) {
  if (target_width == 0) target_width = 1;
  if (target_height == 0) target_height = 1;
  if (channels == 0 || source_width == 0 || source_height == 0) return {};
  std::uint64_t source_row = 0, source_size = 0, target_row = 0, target_size = 0;
  if (__builtin_mul_overflow(std::uint64_t{source_width}, channels, &source_row) ||
      __builtin_mul_overflow(source_row, std::uint64_t{source_height}, &source_size) ||
      __builtin_mul_overflow(std::uint64_t{target_width}, channels, &target_row) ||
      __builtin_mul_overflow(target_row, std::uint64_t{target_height}, &target_size))
    return {};
  // A longer source is accepted and its tail ignored.
  if (source.size() < source_size) return {};

  std::vector<std::uint8_t> out(target_size, 0);
  const auto rows = box_spans(source_height, target_height);
  const auto columns = box_spans(source_width, target_width);
  std::vector<std::uint64_t> sums(target_row);
  for (std::uint64_t ty = 0; ty < target_height; ++ty) {
    // The column sums of this row's box of source rows, then one box per target pixel.
    std::fill(sums.begin(), sums.end(), 0);
    std::uint8_t* target = out.data() + ty * target_row;
    for (std::uint64_t tx = 0; tx < target_width; ++tx) {
      std::uint64_t* sum = sums.data() + tx * channels;
      for (std::uint64_t sy = rows[ty].first; sy < rows[ty].last; ++sy) {
        const std::uint8_t* pixel = source.data() + sy * source_row + columns[tx].first * channels;
        const std::uint8_t* end = source.data() + sy * source_row + columns[tx].last * channels;
        // Same sum as the general branch, gathered in a local variable without the loop over
        // channels.
        if (channels == 1) {
          std::uint64_t s = 0;
          for (; pixel < end; ++pixel) s += *pixel;
          sum[0] += s;
        } else {
          for (; pixel < end; pixel += channels)
            for (std::uint64_t c = 0; c < channels; ++c) sum[c] += pixel[c];
        }
      }
      // At least 1, since no span is empty, so the division below cannot be by zero.
      const std::uint64_t n = (rows[ty].last - rows[ty].first) * (columns[tx].last - columns[tx].first);
      for (std::uint64_t c = 0; c < channels; ++c)
        target[tx * channels + c] = static_cast<std::uint8_t>((sum[c] + n / 2) / n);
    }
  }
  return out;
}

}  // namespace norvane::core
