// What a document's file looked like on the disk when it was opened or last saved
// here: a file that no longer matches was changed by another program meanwhile, or
// replaced by another file (a rename over it), even one of the same size and time, or
// rewritten in place with its size and modification time put back.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

#include "platform/fd_io.h"

namespace norvane {

struct DiskStamp {
  std::uintmax_t size = 0;
  std::filesystem::file_time_type modified{};
  platform::FileIdentity identity;  // which file it is: a save here replaces it too
  std::int64_t status_changed = 0;  // moved by any write, whatever times are put back after it
  bool operator==(const DiskStamp&) const = default;
};

// The size, modification and change times, and identity of the file at the path (through a symbolic link, of
// the file it names); none when there is no file to read them from.
std::optional<DiskStamp> read_disk_stamp(const std::filesystem::path& path);

// Whether the file at the path is there and differs from what was recorded: none
// recorded, or no file there now, is no change.
bool changed_on_disk(const std::optional<DiskStamp>& recorded, const std::filesystem::path& path);

}  // namespace norvane
