/*
 * Wraps the system's file calls so that callers get whole results or an error, and turns error
 * numbers into words. read_regular_file shows how the parts join: it opens into a UniqueFd, checks
 * the type, lets read_all loop to the end and passes a failure to os_error_sentence, which builds
 * on os_error_text. For a missing file or a file used as a folder, the wording depends on the disk
 * at that moment, since the folders above the path are looked at again.
 */
#include "platform/fd_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <system_error>

#include "base/text.h"

namespace norvane::platform {

UniqueFd::~UniqueFd() {
  // -1 means that nothing is held, as after release.
  if (fd_ >= 0) ::close(fd_);
}

// A failure part way leaves the bytes read so far in out.
int read_all(int fd, std::vector<std::uint8_t>& out) {
  std::uint8_t buf[1 << 16];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) return 0;
    out.insert(out.end(), buf, buf + n);
  }
}

Expected<std::vector<std::uint8_t>> read_regular_file(const std::filesystem::path& path) {
  // Non-blocking, so that opening a FIFO without a writer returns at once; the type
  // check below then refuses it.
  const UniqueFd f(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (f.get() < 0) return unexpected(os_error_sentence(errno, path));
  struct stat st {};
  // Asks about the open descriptor, not the path, so the file that is checked is the one that is
  // read, even if another is renamed into its place meanwhile.
  if (::fstat(f.get(), &st) != 0) return unexpected(os_error_sentence(errno, path));
  if (!S_ISREG(st.st_mode)) return unexpected(std::string("It isn’t a regular file."));

  std::vector<std::uint8_t> bytes;
  // The size is just a first guess at the room needed: read_all goes on to the real end, also for
  // a file that grows or, as under /proc, reports 0.
  bytes.reserve(static_cast<std::size_t>(st.st_size));
  if (const int err = read_all(f.get(), bytes)) return unexpected(os_error_sentence(err, path));
  return bytes;
}

int write_all(int fd, std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    // write may take fewer bytes than asked: if 4 of 10 go, the next round offers the other 6.
    bytes = bytes.subspan(static_cast<std::size_t>(n));
  }
  return 0;
}

mode_t new_file_mode() {
  // Stays in use when /proc can't be read, has no Umask line or the number can't be parsed: 0666
  // less 022 is 0644.
  mode_t mask = 022;
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("Umask:", 0) == 0) {
      try {
        // The mask is printed in octal, after a tab that stoul skips.
        mask = static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8)) & 0777;
      } catch (...) {}
      break;
    }
  }
  return 0666 & ~mask;
}

namespace {

std::string shown(const std::filesystem::path& path) { return valid_utf8(path.string()); }

// The nearest folder above `path` that is missing, when the path's own folder is.
std::optional<std::filesystem::path> missing_folder(const std::filesystem::path& path) {
  std::optional<std::filesystem::path> missing;
  std::error_code ec;
  for (std::filesystem::path up = path.parent_path(); !up.empty() && up != up.parent_path(); up = up.parent_path()) {
    // Climbs while folders are missing and so ends with the highest one: for /a/b/c/x.pdf with
    // just /a there, that is /a/b. An error other than absence stops the climb.
    if (std::filesystem::exists(up, ec) || ec) break;
    missing = up;
  }
  return missing;
}

// The part of `path` that is there but is not a folder, though the path goes on below it.
std::optional<std::filesystem::path> file_in_the_way(const std::filesystem::path& path) {
  std::filesystem::path at;
  for (const auto& part : path.parent_path()) {
    at /= part;
    struct stat st {};
    // Goes from the top down: for /a/b.txt/c/x.pdf it ends at /a/b.txt. stat follows links, so a
    // link to a folder counts as a folder.
    if (::stat(at.c_str(), &st) != 0) return std::nullopt;
    if (!S_ISDIR(st.st_mode)) return at;
  }
  return std::nullopt;
}

}  // namespace

std::string os_error_text(int err, const std::filesystem::path& path, FileUse use) {
  const bool named = !path.empty();
  const std::string p = shown(path);
  switch (err) {
    case ENOENT:
      if (!named) return "the file or folder doesn’t exist";
      if (auto folder = missing_folder(path)) return "the folder " + shown(*folder) + " doesn’t exist";
      return p + " doesn’t exist";
    case ENOTDIR:
      if (named) {
        if (auto file = file_in_the_way(path)) return shown(*file) + " is a file, not a folder";
      }
      return "a part of the path is a file, not a folder";
    case ELOOP:
      return named ? p + " is a link that points to itself or loops" : "a link in the path points to itself or loops";
    case ENAMETOOLONG: return named ? "the name " + p + " is too long" : "the name is too long";
    case ENOSPC:
    case EDQUOT: return named ? "there isn’t enough space on the disk to save " + p : "the disk is full";
    case EACCES:
    case EPERM:
      if (!named) return "you don’t have permission to do that";
      return (use == FileUse::Write ? "you don’t have permission to write to " : "you don’t have permission to read ") +
             p;
    case EROFS: return named ? p + " is on a disk that can only be read" : "the disk can only be read";
    case EISDIR: return named ? p + " is a folder, not a file" : "it is a folder, not a file";
    case EFBIG:
      return named ? p + " would be larger than the system allows a file to be"
                   : "the file would be larger than the system allows";
    case EIO:
      return named ? "the disk failed while " + std::string(use == FileUse::Write ? "writing " : "reading ") + p
                   : "the disk failed to read or write";
    case EMFILE:
    case ENFILE: return "too many files are open at once; close some documents and try again";
    case ENOMEM: return "there isn’t enough memory";
    case EBUSY:
    case ETXTBSY: return named ? p + " is in use by another program" : "it is in use by another program";
    case EEXIST: return named ? p + " already exists" : "it already exists";
    case EXDEV: return "the file can’t be moved to another disk this way";
    case EINVAL:
      return named ? "the name " + p + " can’t be used here; choose another name or folder"
                   : "no file or folder was named; choose one";
    default: {
      const std::string text = as_clause(std::strerror(err));
      return named ? "the system refused " + p + ": " + text : "the system refused it: " + text;
    }
  }
}

std::string os_error_sentence(int err, const std::filesystem::path& path, FileUse use) {
  std::string text = os_error_text(err, path, use);
  // A clause that starts with the path (or a folder of it) keeps the path as it is.
  const std::string first = text.substr(0, text.find(' '));
  const std::string p = shown(path);
  // A name such as notes.pdf would be misquoted with a capital. For docs/a.pdf the text may start
  // with docs, which counts too because a slash follows it in the path.
  if (!path.empty() && p.starts_with(first) && (p.size() == first.size() || p[first.size()] == '/')) return text + ".";
  return as_sentence(std::move(text));
}

std::optional<FileIdentity> file_identity(const std::filesystem::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return FileIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

std::optional<std::int64_t> status_change_time(const std::filesystem::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  // 5 s and 7 ns give 5000000007. The cast comes before the multiplication, so that it is done in
  // 64 bits, which last until the year 2262.
  return static_cast<std::int64_t>(st.st_ctim.tv_sec) * 1'000'000'000 + st.st_ctim.tv_nsec;
}

}  // namespace norvane::platform
