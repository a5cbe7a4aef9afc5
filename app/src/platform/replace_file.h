// Writing a whole file without ever leaving it half-written: the bytes go to a
// temporary file next to the target, reach the disk, and are then renamed over it.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "base/expected.h"

namespace norvane::platform {

// Creates or replaces the file. A failure leaves an existing file as it was and no
// temporary file behind; its text is the system's description of the error, as
// "No such file or directory (os error 2)". A replaced file keeps its permissions;
// a new one gets the usual ones (0666 less the umask).
Expected<Done> replace_file(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);

// The same for a file written piece by piece: the pieces go to the temporary file as
// they come (the disk starts writing them at once), and `commit` makes them reach the
// disk and renames the file over the target. Dropped without a commit, or after a
// failed one, it removes its temporary file and leaves the target as it was.
class FileReplacement {
 public:
  // Creates the temporary file next to the target.
  static Expected<std::unique_ptr<FileReplacement>> begin(const std::filesystem::path& path);
  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;
  ~FileReplacement();

  Expected<Done> append(std::span<const std::uint8_t> bytes);
  // Everything appended so far, read from the temporary file; valid until the next
  // append or the commit.
  Expected<std::span<const std::uint8_t>> written();
  Expected<Done> commit();

 private:
  FileReplacement(std::filesystem::path target, std::string temporary, int fd);
  int write_piece(std::span<const std::uint8_t> piece);  // to the file: 0 or the error number
  int flush();                                           // the buffer to the file
  void unmap();

  std::filesystem::path target_;
  std::string temporary_;
  int fd_ = -1;
  std::vector<std::uint8_t> buffer_;
  std::uint64_t size_ = 0;    // bytes handed to the file
  std::uint64_t synced_ = 0;  // bytes whose writing to the disk has been started
  int error_ = 0;             // of a failed write: every later call fails with it
  void* map_ = nullptr;
  std::size_t map_size_ = 0;
};

}  // namespace norvane::platform
