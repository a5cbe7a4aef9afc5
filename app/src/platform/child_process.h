// A helper process of the program's own: started with a socket to talk over, held
// within an address-space bound, its CPU time read while it runs, ended at will.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/fd_io.h"

namespace norvane::platform {

// The descriptor the child finds its end of the socket on.
inline constexpr int kChildSocketFd = 3;

// How a child ended.
struct ChildEnd {
  bool exited = false;  // by exit: `code` holds its status; else killed by signal `signal`
  int code = 0;
  int signal = 0;
  std::uint64_t peak_resident = 0;  // bytes, the most it held in memory at once
};

// A started child. Dropping it kills the child and reaps it.
class ChildProcess {
 public:
  // Starts `argv` (argv[0] a path) with its end of a stream socket on kChildSocketFd,
  // its address space held to `address_space` bytes (0: no bound), and killed when the
  // thread that started it ends. None when it could not be started.
  static std::unique_ptr<ChildProcess> start(const std::vector<std::string>& argv, std::uint64_t address_space);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t pid() const { return pid_; }
  int socket() const { return sock_.get(); }
  // The CPU time the child has used so far (user and system); none once it can't be
  // read (it has ended).
  std::optional<std::chrono::nanoseconds> cpu_time() const;
  // The bytes of address space it holds now; none once it can't be read.
  std::optional<std::uint64_t> address_space() const;
  // Kills it (SIGKILL); reaping is left to end().
  void kill();
  // Waits for it to end and reaps it; later calls answer the same.
  ChildEnd end();

 private:
  ChildProcess(pid_t pid, int sock) : pid_(pid), sock_(sock) {}
  pid_t pid_;
  UniqueFd sock_;
  clockid_t clock_{};
  bool have_clock_ = false;
  std::optional<ChildEnd> ended_;
};

// One message over the socket: bytes, with at most one descriptor handed along.
struct Frame {
  std::vector<std::uint8_t> bytes;
  UniqueFd fd;
};

// Sends one message (a length, the bytes, and `pass_fd` when it is not -1). False when
// the other end is gone.
bool send_frame(int sock, std::span<const std::uint8_t> bytes, int pass_fd = -1);
// Reads one whole message; none when the other end closed or sent something that is no
// message (more than `max_bytes`).
std::optional<Frame> recv_frame(int sock, std::size_t max_bytes = 64u << 20);

// Waits until something can be read from `sock` (or its other end closed), for at most
// `limit`: false when the time ran out first.
bool wait_readable(int sock, std::chrono::milliseconds limit);

// An in-memory file holding a copy of `bytes`, sealed against change; -1 on failure.
UniqueFd memory_file(std::span<const std::uint8_t> bytes, const char* name);
// An in-memory file of `size` bytes mapped for writing; the mapping goes with it.
struct MappedMemoryFile {
  UniqueFd fd;
  std::uint8_t* data = nullptr;
  std::size_t size = 0;
  MappedMemoryFile() = default;
  MappedMemoryFile(MappedMemoryFile&&) noexcept;
  MappedMemoryFile& operator=(MappedMemoryFile&&) = delete;
  ~MappedMemoryFile();
};
std::optional<MappedMemoryFile> memory_file_for_writing(std::size_t size, const char* name);
// A read-only mapping of the whole file behind `fd`, unmapped when it goes.
struct MappedFile {
  const std::uint8_t* data = nullptr;
  std::size_t size = 0;
  MappedFile() = default;
  MappedFile(MappedFile&&) noexcept;
  MappedFile& operator=(MappedFile&&) noexcept;
  ~MappedFile();
  std::span<const std::uint8_t> bytes() const { return {data, size}; }
};
std::optional<MappedFile> map_file(int fd);

}  // namespace norvane::platform
