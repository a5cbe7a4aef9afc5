/*
 * Reads a document's whole file into memory, and keeps the bounded list of earlier document bytes
 * that undo goes back to.
 */
#include "doc_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <fmt/format.h>

namespace norvane {

void push_undo(DocFile& file, std::vector<std::uint8_t> previous, std::string label) {
  auto snapshot = std::make_shared<const DocSnapshot>(DocSnapshot{std::move(previous)});
  file.undo.push_back(UndoEntry{std::move(label), std::move(snapshot)});
  // Drops the oldest entries from the front; one push over the limit erases exactly one.
  if (file.undo.size() > kUndoLimit) {
    file.undo.erase(file.undo.begin(), file.undo.begin() + (file.undo.size() - kUndoLimit));
  }
  // The redo entries followed from the state before this change, so they no longer apply.
  file.redo.clear();
}

namespace {
std::string os_error(int err) { return fmt::format("{} (os error {})", std::strerror(err), err); }

struct Fd {
  int fd = -1;
  // Closes on every return path; -1 means the open failed and there is nothing to close.
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};
}  // namespace

Expected<std::vector<std::uint8_t>> read_document_file(const std::filesystem::path& path) {
  // Non-blocking, so that opening a FIFO without a writer returns at once; the type
  // check below then refuses it.
  Fd f;
  f.fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (f.fd < 0) return unexpected(os_error(errno));
  struct stat st {};
  if (::fstat(f.fd, &st) != 0) return unexpected(os_error(errno));
  if (!S_ISREG(st.st_mode)) return unexpected(std::string("It isn’t a regular file."));

  std::vector<std::uint8_t> bytes;
  // The size is only a hint: the loop reads until end of file, so a file that grows or shrinks
  // meanwhile is still read to its end.
  bytes.reserve(static_cast<std::size_t>(st.st_size));
  std::uint8_t buf[1 << 16];
  for (;;) {
    ssize_t n = ::read(f.fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return unexpected(os_error(errno));
    }
    if (n == 0) break;
    bytes.insert(bytes.end(), buf, buf + n);
  }
  return bytes;
}

}  // namespace norvane
