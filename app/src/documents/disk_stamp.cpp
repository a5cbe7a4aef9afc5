/*
 * Takes a file's stamp all or nothing, so two stamps can be compared whole; a reading that fails
 * at any step gives none, which the comparison counts as no change.
 */
#include "documents/disk_stamp.h"

#include <system_error>

namespace norvane {

std::optional<DiskStamp> read_disk_stamp(const std::filesystem::path& path) {
  std::error_code ec;
  // A folder or device gets no stamp, and the error_code overloads keep a file that vanishes
  // between these calls from throwing.
  if (!std::filesystem::is_regular_file(path, ec) || ec) return std::nullopt;
  DiskStamp stamp;
  stamp.size = std::filesystem::file_size(path, ec);
  if (ec) return std::nullopt;
  stamp.modified = std::filesystem::last_write_time(path, ec);
  if (ec) return std::nullopt;
  std::optional<platform::FileIdentity> identity = platform::file_identity(path);
  if (!identity) return std::nullopt;
  stamp.identity = *identity;
  const std::optional<std::int64_t> status_changed = platform::status_change_time(path);
  if (!status_changed) return std::nullopt;
  stamp.status_changed = *status_changed;
  return stamp;
}

bool changed_on_disk(const std::optional<DiskStamp>& recorded, const std::filesystem::path& path) {
  if (!recorded) return false;
  const std::optional<DiskStamp> now = read_disk_stamp(path);
  return now && *now != *recorded;
}

}  // namespace norvane
