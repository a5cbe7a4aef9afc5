// Whole reads and writes through open file descriptors, interrupted calls retried,
// a descriptor that closes itself, what a system error means in words a person reads,
// the permissions a new file gets, and which file a path names.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/expected.h"

namespace norvane::platform {

// An open file descriptor (or -1), closed when it goes unless released first; it can
// be handed on.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  UniqueFd(UniqueFd&& o) noexcept : fd_(o.release()) {}
  UniqueFd& operator=(UniqueFd&& o) noexcept {
    const int mine = fd_;
    fd_ = o.fd_;
    o.fd_ = mine;  // closed when the other goes
    return *this;
  }
  ~UniqueFd();

  int get() const { return fd_; }
  // Hands the descriptor over without closing it; -1 stays behind.
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_ = -1;
};

// Appends everything still to be read from the descriptor to `out`. Answers 0, or
// the error number of the read that failed (errno is left as that read set it).
int read_all(int fd, std::vector<std::uint8_t>& out);

// Reads a whole file. Only regular files are read: a pipe, device or folder is refused
// at once instead of being waited on or read without end. The error is a sentence as
// os_error_sentence gives it, or "It isn’t a regular file." for anything else.
Expected<std::vector<std::uint8_t>> read_regular_file(const std::filesystem::path& path);

// Writes all the bytes. Answers 0, or the error number of the write that failed
// (errno is left as that write set it).
int write_all(int fd, std::span<const std::uint8_t> bytes);

// The usual permissions of a new file: 0666 less the process's file-creation mask,
// read without changing the mask, which other threads may be creating files under.
mode_t new_file_mode();

// Which file a path names (through a symbolic link, the file it names): its device
// and inode. A file put in its place by a rename is another file, though it may have
// the same size and modification time.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  bool operator==(const FileIdentity&) const = default;
};
// None when nothing can be read at the path.
std::optional<FileIdentity> file_identity(const std::filesystem::path& path);

// When the file at the path (through a symbolic link, the file it names) last had its
// bytes or its status changed, in nanoseconds: a rewrite in place that put back the
// size and the modification time still moves it. None when nothing can be read there.
std::optional<std::int64_t> status_change_time(const std::filesystem::path& path);

// Whether a failed call was reading or writing what it names: the two say "permission"
// differently.
enum class FileUse { Read, Write };

// What a system error number means, as the part of a sentence that follows a colon
// (no capital, no full stop), naming `path` when one is given: ENOSPC gives "there
// isn’t enough space on the disk to save /home/ann/a.pdf", ENOENT "/home/ann/a.pdf
// doesn’t exist" (or "the folder … doesn’t exist" when the folder is missing), EACCES
// "you don’t have permission to write to …". This is the one place where error numbers
// become words.
std::string os_error_text(int err, const std::filesystem::path& path = {}, FileUse use = FileUse::Read);

// The same as a sentence of its own: "There isn’t enough space on the disk to save …".
std::string os_error_sentence(int err, const std::filesystem::path& path = {}, FileUse use = FileUse::Read);

}  // namespace norvane::platform
