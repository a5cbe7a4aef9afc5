// Numbers written into a message's bytes, little-endian: what the program hands its
// drawing and work processes, and what they hand back.
#pragma once

#include <bit>
#include <cstdint>
#include <vector>

namespace norvane {

struct ByteWriter {
  std::vector<std::uint8_t> out;
  // The low `n` bytes of `v`.
  void u(std::uint64_t v, int n) {
    for (int i = 0; i < n; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  }
  void f(float v) { u(std::bit_cast<std::uint32_t>(v), 4); }
};

}  // namespace norvane
