// Taking the program out of a verified release archive, writing it into a staging
// folder of its own, and proving it is an x86-64 Linux program of the announced
// version and build.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/expected.h"
#include "updater/manifest.h"
#include "updater/update_error.h"

namespace norvane {

inline constexpr std::uint64_t kMaxProgramSize = 536870912;  // 512 MiB

// A staged release: the program file and the SHA-256 of the bytes that were checked
// and written, so that installing can make sure it installs exactly those.
struct StagedRelease {
  std::filesystem::path program;
  std::string sha256;  // 64 lower-case hex digits
  bool operator==(const StagedRelease&) const = default;
};

// "norvane-linux-{version}.zip", the downloaded archive's name in the Updates folder.
std::string release_archive_name(const Manifest& release);

// "{version}-{build}", the staging folder's name in the Updates folder.
std::string staging_folder_name(const Manifest& release);

// The bytes of the archive's one entry, an ordinary file named exactly "norvane" of
// at most 512 MiB whose data passes its CRC test; otherwise an Archive error.
Expected<std::vector<std::uint8_t>, UpdateError> unzip_release(std::span<const std::uint8_t> archive);

// Install error "The update couldn’t be unpacked: {}." with the system's text.
UpdateError unpack_error_text(std::string_view system_text);

// "{version} ({build})" from a program file's version note; none when the file
// can't be read or carries no note.
std::optional<std::string> exe_file_version(const std::filesystem::path& path);

// The bytes must be a 64-bit little-endian x86-64 ELF file whose version text is
// "{version} ({build})" of the release.
Expected<Done, UpdateError> exe_version_matches(std::span<const std::uint8_t> program,
                                                const std::optional<std::string>& version_text,
                                                const Manifest& release);

// Unpacks a verified download, deletes the archive file, checks the program bytes it
// took out of the archive and writes exactly those into a fresh "{version}-{build}"
// folder of `updates_folder`; a refused program is not written. The release's
// version must read as a version.
Expected<StagedRelease, UpdateError> stage_release(std::span<const std::uint8_t> download,
                                                   const std::filesystem::path& archive_file,
                                                   const std::filesystem::path& updates_folder,
                                                   const Manifest& release);

}  // namespace norvane
