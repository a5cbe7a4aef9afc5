// Small JPEG files for the tests: two coloured halves, and the same with an EXIF
// orientation tag.
#pragma once

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <vector>

#include <gtest/gtest.h>

#include "pdf_fixtures.h"
#include "sample_jpeg.h"
#include "test_support.h"

namespace norvane::test {

// A JPEG whose left half is red and right half blue, as stored.
inline Bytes halves_jpeg(int w, int h) {
  std::vector<std::uint8_t> rgb(std::size_t(w) * h * 3);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      std::uint8_t* p = &rgb[(std::size_t(y) * w + x) * 3];
      p[0] = x < w / 2 ? 230 : 0;
      p[1] = 0;
      p[2] = x < w / 2 ? 0 : 230;
    }
  }
  const auto jpeg = core::jpeg_encode(rgb, static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h), 3, 95);
  EXPECT_TRUE(jpeg);
  return jpeg ? to_bytes(*jpeg) : Bytes{};
}

// The JPEG with an EXIF block carrying the orientation, after its JFIF header.
inline Bytes with_orientation(Bytes jpeg, int orientation) {
  const Bytes tiff = {'M',  'M',  0, 42, 0, 0, 0, 8, 0, 1,
                      0x01, 0x12, 0, 3,  0, 0, 0, 1, 0, static_cast<std::uint8_t>(orientation),
                      0,    0,    0, 0,  0, 0};
  Bytes app1(10 + tiff.size());
  const std::uint8_t head[] = {0xFF, 0xE1, 0, static_cast<std::uint8_t>(2 + 6 + tiff.size()), 'E', 'x', 'i', 'f', 0, 0};
  std::copy(std::begin(head), std::end(head), app1.begin());
  std::copy(tiff.begin(), tiff.end(), app1.begin() + 10);
  const std::size_t after_app0 = 4 + ((jpeg[4] << 8) | jpeg[5]);
  jpeg.insert(jpeg.begin() + static_cast<std::ptrdiff_t>(after_app0), app1.begin(), app1.end());
  return jpeg;
}

}  // namespace norvane::test
