// Writing a whole file without ever leaving it half-written: the bytes go to a
// temporary file next to the target, reach the disk, and are then renamed over it.
// Every writer of a file the person names goes through `write_target` first, so that a
// symbolic link keeps pointing at the file it names and a device, pipe, socket or
// folder is never replaced.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/expected.h"

namespace norvane::platform {

// Where a write to `path` goes: a symbolic link is followed to the file it names (a
// relative link read from the link's folder), so that the link stays and the file
// behind it takes the new content; a link to nothing names the file to be made. What is
// there must be a regular file or nothing: a folder, a device, a named pipe or a socket
// is refused with a sentence for the person (see not_a_file_refusal) and left as it is.
Expected<std::filesystem::path> write_target(const std::filesystem::path& path);

// The sentence that refuses to write over what is at `path` when it is there and is not
// a regular file, as "Choose another name: /dev/full is a device, not a file." A
// symbolic link at `path` itself is not followed.
std::optional<std::string> not_a_file_refusal(const std::filesystem::path& path);

// Creates or replaces the file (the file a symbolic link names: see write_target). A failure leaves an existing file as it was and no
// temporary file behind; its text is a sentence for the person (os_error_sentence), as
// "There isn’t enough space on the disk to save /home/ann/a.pdf.". A replaced file keeps its permissions;
// a new one gets the usual ones (0666 less the umask).
Expected<Done> replace_file(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);

// The same for a file written piece by piece: the pieces go to the temporary file as
// they come (the disk starts writing them at once), and `commit` makes them reach the
// disk and renames the file over the target. Dropped without a commit, or after a
// failed one, it removes its temporary file and leaves the target as it was.
class FileReplacement {
 public:
  // Creates the temporary file next to the target (next to the file a symbolic link
  // names), or refuses a target that is not a regular file (see write_target).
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
  std::string failure(int err) const;                    // the sentence for an error number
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
