// Small ELF files for the tests of the program's version note and the updater's
// program checks.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace norvane::test {

inline void put_le(std::vector<std::uint8_t>& b, std::size_t at, std::uint64_t v, int width) {
  for (int i = 0; i < width; ++i) b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
}

// A minimal ELF64 little-endian file of the given machine (62: x86-64): header, one
// note section holding the given notes, and its section header table.
inline std::vector<std::uint8_t> elf_with_note(const std::vector<std::uint8_t>& notes, std::uint16_t machine = 62) {
  std::vector<std::uint8_t> b(64, 0);
  std::memcpy(b.data(),
              "\x7F"
              "ELF\x02\x01\x01",
              7);
  put_le(b, 0x12, machine, 2);
  const std::size_t note_at = b.size();
  b.resize(note_at + (notes.size() + 7) / 8 * 8, 0);
  std::copy(notes.begin(), notes.end(), b.begin() + static_cast<std::ptrdiff_t>(note_at));
  const std::size_t sh_at = b.size();
  b.resize(sh_at + 2 * 64, 0);
  put_le(b, 0x28, sh_at, 8);
  put_le(b, 0x3A, 64, 2);
  put_le(b, 0x3C, 2, 2);
  const std::size_t sh1 = sh_at + 64;
  put_le(b, sh1 + 4, 7, 4);  // SHT_NOTE
  put_le(b, sh1 + 24, note_at, 8);
  put_le(b, sh1 + 32, notes.size(), 8);
  return b;
}

// One ELF note: name, type and description, each padded to 4 bytes.
inline std::vector<std::uint8_t> note(const std::string& name, std::uint32_t type, const std::string& desc) {
  std::vector<std::uint8_t> n(12, 0);
  put_le(n, 0, name.size() + 1, 4);
  put_le(n, 4, desc.size(), 4);
  put_le(n, 8, type, 4);
  n.insert(n.end(), name.begin(), name.end());
  n.push_back(0);
  while (n.size() % 4) n.push_back(0);
  n.insert(n.end(), desc.begin(), desc.end());
  while (n.size() % 4) n.push_back(0);
  return n;
}

// An x86-64 program file carrying the version note of `version` and `build`.
inline std::vector<std::uint8_t> program_with_version(const std::string& version, const std::string& build,
                                                      std::uint16_t machine = 62) {
  return elf_with_note(note("Norvane", 1, version + std::string(1, '\0') + build + std::string(1, '\0')), machine);
}

}  // namespace norvane::test
