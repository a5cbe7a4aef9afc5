// Whole reads and writes through open file descriptors, interrupted calls retried,
// and the permissions a new file gets.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <span>
#include <vector>

namespace norvane::platform {

// Appends everything still to be read from the descriptor to `out`. Answers 0, or
// the error number of the read that failed (errno is left as that read set it).
int read_all(int fd, std::vector<std::uint8_t>& out);

// Writes all the bytes. Answers 0, or the error number of the write that failed
// (errno is left as that write set it).
int write_all(int fd, std::span<const std::uint8_t> bytes);

// The usual permissions of a new file: 0666 less the process's file-creation mask,
// read without changing the mask, which other threads may be creating files under.
mode_t new_file_mode();

}  // namespace norvane::platform
