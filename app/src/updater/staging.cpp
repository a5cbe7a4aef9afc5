/*
 * Turns the bytes of a downloaded zip into a program file in a staging folder, or into an error
 * that names the reason. stage_release leads: unzip_release takes the single entry out in memory,
 * exe_version_matches checks its ELF header and version text, and only then is a folder made and
 * the file written. The same byte vector is checked, written and hashed, so the digest handed back
 * belongs to the checked bytes and not to a later reading of the disk.
 */
#include "updater/staging.h"

#include <fmt/format.h>
#include <sys/stat.h>
#include <zip.h>

#include <cstring>
#include <memory>
#include <system_error>

#include "base/text.h"
#include "platform/elf_version.h"
#include "platform/fd_io.h"
#include "platform/replace_file.h"
#include "updater/semver.h"
#include "updater/update_site.h"

namespace norvane {

namespace fs = std::filesystem;

namespace {

UpdateError damaged() { return {UpdateErrorKind::Archive, "The download couldn’t be unpacked: the zip is damaged."}; }

UpdateError not_exactly() {
  return {UpdateErrorKind::Archive,
          fmt::format("The download doesn’t contain exactly {}, so it is not installed.", kProgramFileName)};
}

struct ZipCloser {
  // zip_discard closes without writing changes back, which suits an archive that is only read.
  void operator()(zip_t* za) const { zip_discard(za); }
};
struct ZipFileCloser {
  void operator()(zip_file_t* f) const { zip_fclose(f); }
};

// Reads `width` bytes as a little-endian number, from the highest byte down: 3E 00 gives 0x003E,
// which is 62. The caller must make sure that the range lies inside `b`.
std::uint64_t le(std::span<const std::uint8_t> b, std::size_t at, int width) {
  std::uint64_t v = 0;
  for (int i = width - 1; i >= 0; --i) v = (v << 8) | b[at + static_cast<std::size_t>(i)];
  return v;
}

// exe_version_matches compares this text with one it builds from the release, so both formats must
// change together.
std::string version_text_of(const platform::ProgramVersion& note) {
  return fmt::format("{} ({})", note.version, note.build);
}

}  // namespace

std::string release_archive_name(const Manifest& release) {
  return fmt::format("{}-{}.zip", kProductSlug, release.version);
}

std::string staging_folder_name(const Manifest& release) {
  return fmt::format("{}-{}", release.version, release.build);
}

Expected<std::vector<std::uint8_t>, UpdateError> unzip_release(std::span<const std::uint8_t> archive) {
  zip_error_t error;
  zip_error_init(&error);
  // The 0 leaves the buffer's ownership with the caller: libzip reads the bytes in place and
  // doesn't free them, so they must stay alive until the archive is closed.
  zip_source_t* source = zip_source_buffer_create(archive.data(), archive.size(), 0, &error);
  if (!source) {
    zip_error_fini(&error);
    return unexpected(damaged());
  }
  std::unique_ptr<zip_t, ZipCloser> za(zip_open_from_source(source, ZIP_RDONLY, &error));
  zip_error_fini(&error);
  if (!za) {
    // A failed open leaves the source with the caller. After a successful one the archive owns it,
    // and freeing it here as well would free it twice.
    zip_source_free(source);
    return unexpected(damaged());
  }
  if (zip_get_num_entries(za.get(), 0) != 1) return unexpected(not_exactly());
  // Declared after `za`, so it is closed before the archive it belongs to is discarded.
  std::unique_ptr<zip_file_t, ZipFileCloser> file(zip_fopen_index(za.get(), 0, 0));
  if (!file) return unexpected(damaged());

  // The raw flag gives the name as stored, without a character set conversion, so the comparison
  // is byte for byte. A folder in front of the name makes it fail too.
  const char* name = zip_get_name(za.get(), 0, ZIP_FL_ENC_RAW);
  if (!name || std::string_view(name) != kProgramFileName) return unexpected(not_exactly());
  zip_uint8_t opsys = 0;
  zip_uint32_t attributes = 0;
  if (zip_file_get_external_attributes(za.get(), 0, 0, &opsys, &attributes) != 0) return unexpected(damaged());
  // Entries made on Unix keep the file mode in the upper 16 bits. The data of a symbolic link is
  // just its target path, not a program.
  if (opsys == ZIP_OPSYS_UNIX && ((attributes >> 16) & S_IFMT) == S_IFLNK) return unexpected(not_exactly());

  zip_stat_t st;
  zip_stat_init(&st);
  if (zip_stat_index(za.get(), 0, 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE)) return unexpected(damaged());
  // The stated size is limited before it is used to reserve memory, so a false huge size can't
  // claim it.
  if (((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE) || st.size > kMaxProgramSize) {
    return unexpected(damaged());
  }

  std::vector<std::uint8_t> bytes;
  bytes.reserve(static_cast<std::size_t>(st.size));
  std::vector<std::uint8_t> chunk(1 << 16);
  while (bytes.size() <= kMaxProgramSize) {
    // Allows one byte more than the limit, so an oversized entry is noticed instead of being cut
    // to fit. `room` is at least 1 here, so a result of 0 means the end of the data, where libzip
    // has also compared the CRC.
    const std::uint64_t room = kMaxProgramSize + 1 - bytes.size();
    const zip_int64_t got = zip_fread(file.get(), chunk.data(), std::min<std::uint64_t>(chunk.size(), room));
    if (got < 0) return unexpected(damaged());
    if (got == 0) break;
    bytes.insert(bytes.end(), chunk.begin(), chunk.begin() + got);
  }
  // Refuses data shorter or longer than stated, including a loop that ended at the limit, because
  // the stated size was at most kMaxProgramSize.
  if (bytes.size() != st.size) return unexpected(damaged());
  return bytes;
}

UpdateError unpack_error_text(std::string_view system_text) {
  return {UpdateErrorKind::Install, fmt::format("The update couldn’t be unpacked: {}.", system_text)};
}

std::optional<std::string> exe_file_version(const fs::path& path) {
  auto note = platform::read_program_version(path);
  if (!note) return std::nullopt;
  return version_text_of(*note);
}

Expected<Done, UpdateError> exe_version_matches(std::span<const std::uint8_t> program,
                                                const std::optional<std::string>& version_text,
                                                const Manifest& release) {
  // 64 bytes is the length of a 64-bit ELF header, so the reads at 4, 5 and 0x12 below stay in
  // range. The literal is split because "\x7FE" would be read as one longer hex escape.
  if (program.size() < 64 || std::memcmp(program.data(),
                                         "\x7F"
                                         "ELF",
                                         4) != 0) {
    return unexpected(
        UpdateError{UpdateErrorKind::Archive, "The download doesn’t contain a Linux program, so it is not installed."});
  }
  constexpr std::uint64_t kMachineX86_64 = 62;
  // In the ELF header, byte 4 is 2 for 64-bit and byte 5 is 1 for little-endian; the latter is
  // also what lets le read the machine number.
  if (program[4] != 2 || program[5] != 1 || le(program, 0x12, 2) != kMachineX86_64) {
    return unexpected(UpdateError{UpdateErrorKind::Architecture,
                                  "The downloaded program doesn’t run on x64 Linux, so it is not installed."});
  }
  const std::string expected = fmt::format("{} ({})", release.version, release.build);
  if (!version_text) {
    return unexpected(UpdateError{UpdateErrorKind::Archive,
                                  "The downloaded program has no version information, so it is not installed."});
  }
  if (*version_text != expected) {
    return unexpected(
        UpdateError{UpdateErrorKind::Archive,
                    fmt::format("The downloaded program is version {}, not {} as announced, so it is not installed.",
                                *version_text, expected)});
  }
  return Done{};
}

Expected<StagedRelease, UpdateError> stage_release(std::span<const std::uint8_t> download, const fs::path& archive_file,
                                                   const fs::path& updates_folder, const Manifest& release) {
  auto program = unzip_release(download);
  if (!program) return unexpected(std::move(program.error()));
  std::error_code ec;
  // The work goes on from the bytes in memory, so a failed deletion is ignored. An archive that
  // couldn't be unpacked has already returned above and keeps its file.
  fs::remove(archive_file, ec);

  // The version becomes a folder name: only a version that reads (no separators, no
  // "..") may name one.
  if (!parse_semver(release.version)) {
    return unexpected(UpdateError{UpdateErrorKind::Malformed,
                                  fmt::format("The release information on {} has an invalid version ({}, build {}).",
                                              builtin_update_host(), release.version, release.build)});
  }
  // The bytes taken out of the archive are checked before anything is written, so a
  // refused program never lands in the staging folder.
  std::optional<std::string> version_text;
  // A missing note leaves the text empty, and exe_version_matches reports that after its header
  // checks.
  if (auto note = platform::read_elf_version(*program)) version_text = version_text_of(*note);
  auto matches = exe_version_matches(*program, version_text, release);
  if (!matches) return unexpected(std::move(matches.error()));

  const fs::path folder = updates_folder / staging_folder_name(release);
  // Clears what an earlier staging of the same version and build left behind. Its error is
  // dropped, so the test below reports on create_directories alone.
  fs::remove_all(folder, ec);
  ec.clear();
  fs::create_directories(folder, ec);
  if (ec) return unexpected(unpack_error_text(platform::os_error_text(ec.value(), folder, platform::FileUse::Write)));
  const fs::path staged = folder / kProgramFileName;
  if (auto written = platform::replace_file(staged, *program); !written) {
    return unexpected(unpack_error_text(as_clause(written.error())));
  }
  return StagedRelease{staged, sha256_hex(*program)};
}

}  // namespace norvane
