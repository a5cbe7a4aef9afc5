/*
 * Starts a helper process and looks after it, carries framed messages over a Unix socket pair, and
 * makes or maps files whose memory processes can share. ChildProcess::start forks and execs, then
 * returns an object owning the pid and the parent's socket end; send_frame and recv_frame work on
 * a bare descriptor, so either side can use them. The signal, clock and /proc calls first check
 * ended_, which end() sets after reaping, because the system may then give the pid to another
 * process. Failed system calls come back as null, none or false.
 */
#include "platform/child_process.h"

#include "platform/fd_io.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

namespace norvane::platform {

namespace {

constexpr std::size_t kHeader = 9;  // the length (8 bytes, little-endian) and whether a descriptor comes

// Loops because a stream socket may take only part of the bytes. MSG_NOSIGNAL turns a closed other
// end into an error return; the SIGPIPE sent otherwise would by default end the process.
bool send_all(int sock, const std::uint8_t* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::send(sock, data, size, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

bool recv_all(int sock, std::uint8_t* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::recv(sock, data, size, 0);
    if (n < 0 && errno == EINTR) continue;
    // Zero means the other end closed, so a message cut off in the middle counts as a failure.
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

std::unique_ptr<ChildProcess> ChildProcess::start(const std::vector<std::string>& argv, std::uint64_t address_space) {
  if (argv.empty()) return nullptr;
  int pair[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return nullptr;
  UniqueFd ours(pair[0]), theirs_low(pair[1]);
  // The child's descriptors are kept above the one it is handed the socket on.
  UniqueFd theirs(::fcntl(theirs_low.get(), F_DUPFD_CLOEXEC, 10));
  if (theirs.get() < 0) return nullptr;
  // Everything the child needs is made before the fork: after it, only calls that are
  // safe in a copy of a threaded process run.
  std::vector<char*> args;
  // execv takes non-const pointers but leaves the strings alone; they stay valid because `argv`
  // outlives the fork.
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  // A pipe that closes on exec tells whether the program started: the child writes to
  // it only when it could not.
  int started[2];
  if (::pipe2(started, O_CLOEXEC) != 0) return nullptr;
  UniqueFd started_read(started[0]), started_low(started[1]);
  UniqueFd started_write(::fcntl(started_low.get(), F_DUPFD_CLOEXEC, 10));
  if (started_write.get() < 0) return nullptr;
  { UniqueFd drop(started_low.release()); }
  // Read before the fork, so that the child can compare it with its parent then.
  const pid_t parent = ::getpid();
  const int sock = theirs.get();
  const int report = started_write.get();
  const pid_t pid = ::fork();
  if (pid < 0) return nullptr;
  if (pid == 0) {
    // _exit skips the exit handlers and buffered output copied from the parent, which must not run
    // twice.
    const auto fail = [report] {
      const char failed = 1;
      (void)!::write(report, &failed, 1);
      ::_exit(127);
    };
    // The copy made by dup2 has no close-on-exec flag, so it survives execv. Both `sock` and
    // `report` are 10 or above: a `sock` already at 3 would keep its flag and be closed, and a
    // `report` at 3 would be overwritten here.
    if (::dup2(sock, kChildSocketFd) < 0) fail();
    if (address_space > 0) {
      const rlimit lim{address_space, address_space};
      // The bound is kept across execv, so it holds for the started program.
      if (::setrlimit(RLIMIT_AS, &lim) != 0) fail();
    }
    // Ends with the thread that started it: no helper outlives the program.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // If the parent ended before prctl ran, no death signal would come; a changed parent id shows
    // that.
    if (::getppid() != parent) fail();
    ::execv(args[0], args.data());
    fail();
  }
  // From here the object owns the child, so an early return kills and reaps it.
  std::unique_ptr<ChildProcess> child(new ChildProcess(pid, ours.release()));
  { UniqueFd drop(started_write.release()); }
  // The parent's write end is closed by now, or the read would never see the end of the pipe. A
  // successful exec closes the child's end and the read gives 0; a failed step gives the one byte
  // written by `fail`.
  char failed = 0;
  ssize_t n;
  do {
    n = ::read(started_read.get(), &failed, 1);
  } while (n < 0 && errno == EINTR);
  if (n != 0) return nullptr;  // reaped as it goes
  child->have_clock_ = ::clock_getcpuclockid(pid, &child->clock_) == 0;
  return child;
}

ChildProcess::~ChildProcess() {
  if (!ended_) {
    // Killing comes first, since end() would otherwise wait for as long as the child cares to run.
    kill();
    end();
  }
}

std::optional<std::chrono::nanoseconds> ChildProcess::cpu_time() const {
  if (!have_clock_ || ended_) return std::nullopt;
  timespec ts{};
  if (::clock_gettime(clock_, &ts) != 0) return std::nullopt;
  return std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec);
}

std::optional<std::uint64_t> ChildProcess::address_space() const {
  if (ended_) return std::nullopt;
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%d/statm", static_cast<int>(pid_));
  UniqueFd fd(::open(path, O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return std::nullopt;
  char text[128];
  // One byte is held back for the terminating zero that sscanf needs.
  const ssize_t n = ::read(fd.get(), text, sizeof text - 1);
  if (n <= 0) return std::nullopt;
  text[n] = 0;
  unsigned long long pages = 0;
  if (std::sscanf(text, "%llu", &pages) != 1) return std::nullopt;
  // The first number in statm is the total size in pages: 2500 pages of 4096 bytes give 10240000
  // bytes.
  return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
}

void ChildProcess::kill() {
  if (!ended_) ::kill(pid_, SIGKILL);
}

ChildEnd ChildProcess::end() {
  if (ended_) return *ended_;
  int status = 0;
  rusage usage{};
  pid_t got;
  do {
    got = ::wait4(pid_, &status, 0, &usage);
  } while (got < 0 && errno == EINTR);
  ChildEnd e;
  if (got == pid_) {
    e.exited = WIFEXITED(status);
    e.code = e.exited ? WEXITSTATUS(status) : 0;
    e.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    // Linux reports ru_maxrss in kilobytes.
    e.peak_resident = static_cast<std::uint64_t>(usage.ru_maxrss) * 1024;
  } else {
    // Without a status from wait4 the child is put down as killed.
    e.signal = SIGKILL;
  }
  ended_ = e;
  return e;
}

bool send_frame(int sock, std::span<const std::uint8_t> bytes, int pass_fd) {
  std::uint8_t header[kHeader];
  std::uint64_t n = bytes.size();
  // Lowest byte first: a length of 300 gives 44, 1 and then six zeros.
  for (int i = 0; i < 8; ++i) header[i] = static_cast<std::uint8_t>(n >> (8 * i));
  header[8] = pass_fd >= 0 ? 1 : 0;
  iovec io{header, kHeader};
  msghdr msg{};
  msg.msg_iov = &io;
  msg.msg_iovlen = 1;
  // Aligned because the buffer is read and written through cmsghdr pointers.
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))];
  if (pass_fd >= 0) {
    std::memset(control, 0, sizeof control);
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    cmsghdr* c = CMSG_FIRSTHDR(&msg);
    c->cmsg_level = SOL_SOCKET;
    c->cmsg_type = SCM_RIGHTS;
    c->cmsg_len = CMSG_LEN(sizeof(int));
    std::memcpy(CMSG_DATA(c), &pass_fd, sizeof(int));
  }
  ssize_t sent;
  do {
    sent = ::sendmsg(sock, &msg, MSG_NOSIGNAL);
  } while (sent < 0 && errno == EINTR);
  if (sent <= 0) return false;
  // The descriptor went with the first byte; the rest of the header follows plainly.
  if (static_cast<std::size_t>(sent) < kHeader && !send_all(sock, header + sent, kHeader - sent)) return false;
  // The descriptor travels with the header, so it arrives even when `bytes` is empty.
  return send_all(sock, bytes.data(), bytes.size());
}

std::optional<Frame> recv_frame(int sock, std::size_t max_bytes) {
  Frame frame;
  std::uint8_t header[kHeader];
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))];
  iovec io{header, kHeader};
  msghdr msg{};
  msg.msg_iov = &io;
  msg.msg_iovlen = 1;
  msg.msg_control = control;
  msg.msg_controllen = sizeof control;
  ssize_t got;
  do {
    got = ::recvmsg(sock, &msg, MSG_CMSG_CLOEXEC);
  } while (got < 0 && errno == EINTR);
  if (got <= 0) return std::nullopt;
  for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c)) {
    if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_RIGHTS && c->cmsg_len >= CMSG_LEN(sizeof(int))) {
      int fd;
      std::memcpy(&fd, CMSG_DATA(c), sizeof(int));
      // Owned at once, so that each failed return below closes the received descriptor.
      frame.fd = UniqueFd(fd);
    }
  }
  if (static_cast<std::size_t>(got) < kHeader && !recv_all(sock, header + got, kHeader - got)) return std::nullopt;
  std::uint64_t n = 0;
  for (int i = 0; i < 8; ++i) n |= std::uint64_t{header[i]} << (8 * i);
  // The length is checked before the buffer is sized by it, and the header's descriptor flag must
  // agree with what really came.
  if (n > max_bytes || (header[8] == 1) != (frame.fd.get() >= 0)) return std::nullopt;
  frame.bytes.resize(static_cast<std::size_t>(n));
  if (!recv_all(sock, frame.bytes.data(), frame.bytes.size())) return std::nullopt;
  return frame;
}

bool wait_readable(int sock, std::chrono::milliseconds limit) {
  pollfd p{sock, POLLIN, 0};
  for (;;) {
    const int n = ::poll(&p, 1, static_cast<int>(limit.count()));
    if (n < 0 && errno == EINTR) continue;
    return n != 0;  // an error reads as readable: the read that follows finds it
  }
}

UniqueFd memory_file(std::span<const std::uint8_t> bytes, const char* name) {
  UniqueFd fd(::memfd_create(name, MFD_CLOEXEC | MFD_ALLOW_SEALING));
  if (fd.get() < 0) return UniqueFd();
  // The bytes go in before the seals, as F_SEAL_WRITE refuses later writes; F_SEAL_SEAL then fixes
  // the set of seals.
  if (write_all(fd.get(), bytes) != 0 ||
      ::fcntl(fd.get(), F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) != 0)
    return UniqueFd();
  return fd;
}

MappedMemoryFile::MappedMemoryFile(MappedMemoryFile&& o) noexcept : fd(o.fd.release()), data(o.data), size(o.size) {
  // The source lets go of the mapping, or both destructors would unmap it.
  o.data = nullptr;
  o.size = 0;
}

MappedMemoryFile::~MappedMemoryFile() {
  if (data) ::munmap(data, size);
}

std::optional<MappedMemoryFile> memory_file_for_writing(std::size_t size, const char* name) {
  MappedMemoryFile f;
  f.fd = UniqueFd(::memfd_create(name, MFD_CLOEXEC));
  // A size of zero is refused, as mmap can't map an empty range. ftruncate gives the new file its
  // length, filled with zeros.
  if (f.fd.get() < 0 || size == 0 || ::ftruncate(f.fd.get(), static_cast<off_t>(size)) != 0) return std::nullopt;
  void* p = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, f.fd.get(), 0);
  if (p == MAP_FAILED) return std::nullopt;
  // Set only once the mapping exists, so the destructor has nothing to unmap on the earlier
  // returns.
  f.data = static_cast<std::uint8_t*>(p);
  f.size = size;
  return f;
}

MappedFile::MappedFile(MappedFile&& o) noexcept : data(o.data), size(o.size) {
  o.data = nullptr;
  o.size = 0;
}

MappedFile& MappedFile::operator=(MappedFile&& o) noexcept {
  // Swapping hands the old mapping to `o`, whose destructor unmaps it.
  std::swap(data, o.data);
  std::swap(size, o.size);
  return *this;
}

MappedFile::~MappedFile() {
  if (data) ::munmap(const_cast<std::uint8_t*>(data), size);
}

std::optional<MappedFile> map_file(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0 || st.st_size <= 0) return std::nullopt;
  // The mapping stays valid after `fd` is closed, and `fd` remains the caller's.
  void* p = ::mmap(nullptr, static_cast<std::size_t>(st.st_size), PROT_READ, MAP_SHARED, fd, 0);
  if (p == MAP_FAILED) return std::nullopt;
  MappedFile f;
  f.data = static_cast<const std::uint8_t*>(p);
  f.size = static_cast<std::size_t>(st.st_size);
  return f;
}

}  // namespace norvane::platform
