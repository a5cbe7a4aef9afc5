// The program's version and build as carried in its own file: an ELF note named
// "Norvane" of type 1 whose description is the version and the build, each ending
// with a zero byte. The updater reads it from a downloaded program file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

#include "base/expected.h"

namespace norvane::platform {

struct ProgramVersion {
  std::string version;
  std::string build;
  bool operator==(const ProgramVersion&) const = default;
};

inline constexpr const char* kVersionNoteName = "Norvane";
inline constexpr std::uint32_t kVersionNoteType = 1;

// The version note of a 64-bit little-endian ELF file's bytes, found through its
// section headers; none when the bytes are no such file or carry no valid note.
std::optional<ProgramVersion> read_elf_version(std::span<const std::uint8_t> file);

// Reads the file and its version note; the error is a sentence for the person.
Expected<ProgramVersion> read_program_version(const std::filesystem::path& path);

}  // namespace norvane::platform
