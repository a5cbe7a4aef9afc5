/*
 * Looks for the program's version note in the bytes of an ELF file. read_program_version loads the
 * file and passes it to read_elf_version, which checks the header, walks the section table and
 * gives note sections to from_notes until one yields a version. Offsets and sizes come from the
 * file itself, so ranges are checked against its length before they are read.
 */
#include "platform/elf_version.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "platform/fd_io.h"

namespace norvane::platform {

namespace {

constexpr std::uint32_t kSectionNote = 7;

// Bounds-checked little-endian reads; every access goes through `fits`.
struct Bytes {
  std::span<const std::uint8_t> b;
  // Subtracts instead of adding at + len, which could wrap around for huge values from the file.
  bool fits(std::uint64_t at, std::uint64_t len) const { return at <= b.size() && len <= b.size() - at; }
  // Does no check of its own: the caller must know that the range is inside. Bytes 34 12 give
  // 0x1234.
  std::uint64_t le(std::uint64_t at, int width) const {
    std::uint64_t v = 0;
    for (int i = width - 1; i >= 0; --i) v = (v << 8) | b[at + static_cast<std::uint64_t>(i)];
    return v;
  }
};

std::uint64_t align4(std::uint64_t n) { return (n + 3) & ~std::uint64_t{3}; }

// The version in one note section's bytes [off, off + size).
std::optional<ProgramVersion> from_notes(const Bytes& f, std::uint64_t off, std::uint64_t size) {
  std::uint64_t at = off;
  const std::uint64_t end = off + size;
  while (at + 12 <= end) {
    const std::uint64_t namesz = f.le(at, 4), descsz = f.le(at + 4, 4), type = f.le(at + 8, 4);
    const std::uint64_t name_at = at + 12;
    const std::uint64_t desc_at = name_at + align4(namesz);
    const std::uint64_t next = desc_at + align4(descsz);
    // The sizes are 32-bit values added in 64 bits, so next can't wrap, and it is at least 12 past
    // at, so the loop moves on.
    if (next > end) return std::nullopt;
    const std::size_t want = std::strlen(kVersionNoteName) + 1;
    if (type == kVersionNoteType && namesz == want && std::memcmp(f.b.data() + name_at, kVersionNoteName, want) == 0) {
      const char* desc = reinterpret_cast<const char*>(f.b.data() + desc_at);
      const std::string_view text(desc, descsz);
      const std::size_t first = text.find('\0');
      if (first == std::string_view::npos || first == 0) return std::nullopt;
      const std::size_t second = text.find('\0', first + 1);
      if (second == std::string_view::npos || second == first + 1) return std::nullopt;
      // With 1.4, a zero byte, 20 and a zero byte, first is 3 and second is 6: the version is
      // bytes 0 to 2, the build the two bytes from 4.
      return ProgramVersion{std::string(text.substr(0, first)),
                            std::string(text.substr(first + 1, second - first - 1))};
    }
    at = next;
  }
  return std::nullopt;
}

}  // namespace

std::optional<ProgramVersion> read_elf_version(std::span<const std::uint8_t> file) {
  const Bytes f{file};
  if (!f.fits(0, 64)) return std::nullopt;
  // The literal is split because E is a hexadecimal digit too: \x7FE would be read as one escape.
  if (std::memcmp(file.data(),
                  "\x7F"
                  "ELF",
                  4) != 0)
    return std::nullopt;
  if (file[4] != 2 || file[5] != 1) return std::nullopt;  // 64-bit, little-endian only
  const std::uint64_t shoff = f.le(0x28, 8);
  const std::uint64_t shentsize = f.le(0x3A, 2);
  const std::uint64_t shnum = f.le(0x3C, 2);
  if (shentsize < 64 || shnum == 0) return std::nullopt;
  // Divides first, so that the multiplication can't overflow; shentsize is at least 64 here.
  if (shnum > (UINT64_MAX / shentsize) || !f.fits(shoff, shnum * shentsize)) return std::nullopt;
  for (std::uint64_t i = 0; i < shnum; ++i) {
    const std::uint64_t sh = shoff + i * shentsize;
    if (f.le(sh + 4, 4) != kSectionNote) continue;
    const std::uint64_t off = f.le(sh + 24, 8);
    const std::uint64_t size = f.le(sh + 32, 8);
    // A note section reaching past the file is skipped; a later one may still hold the version.
    if (!f.fits(off, size)) continue;
    if (auto v = from_notes(f, off, size)) return v;
  }
  return std::nullopt;
}

Expected<ProgramVersion> read_program_version(const std::filesystem::path& path) {
  Expected<std::vector<std::uint8_t>> bytes = read_regular_file(path);
  if (!bytes) return unexpected("Couldn’t read " + path.string() + ".");
  auto v = read_elf_version(*bytes);
  if (!v) return unexpected(path.filename().string() + " carries no version.");
  return std::move(*v);
}

}  // namespace norvane::platform
