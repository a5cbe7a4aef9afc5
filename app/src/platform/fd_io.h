// Whole reads and writes through open file descriptors, interrupted calls retried,
// a descriptor that closes itself, the system's error texts, and the permissions a
// new file gets.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "base/expected.h"

namespace norvane::platform {

// An open file descriptor (or -1), closed when it goes unless released first.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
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
// at once instead of being waited on or read without end. The error is the system's
// message and " (os error N)", or "It isn’t a regular file." for anything else.
Expected<std::vector<std::uint8_t>> read_regular_file(const std::filesystem::path& path);

// Writes all the bytes. Answers 0, or the error number of the write that failed
// (errno is left as that write set it).
int write_all(int fd, std::span<const std::uint8_t> bytes);

// The usual permissions of a new file: 0666 less the process's file-creation mask,
// read without changing the mask, which other threads may be creating files under.
mode_t new_file_mode();

// The system's description of an error number with the number: "… (os error N)".
std::string os_error_text(int err);

}  // namespace norvane::platform
