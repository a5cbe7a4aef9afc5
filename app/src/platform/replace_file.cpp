#include "platform/replace_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>

#include "base/text.h"
#include "platform/dead_temp_files.h"
#include "platform/fd_io.h"

namespace norvane::platform {

namespace {

// Pieces reach the file in writes of this size: one very large write can stall far
// longer than the same bytes in pieces.
constexpr std::size_t kPiece = std::size_t{1} << 20;
// The disk is asked to start writing after each run of this many bytes, so that the
// final flush to the disk has little left to wait for.
constexpr std::uint64_t kSyncRun = std::uint64_t{8} << 20;

// The system's own limit on links followed in one path.
constexpr int kMaxLinks = 40;

const char* kind_of(mode_t mode) {
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  if (S_ISFIFO(mode)) return "a named pipe";
  if (S_ISSOCK(mode)) return "a socket";
  return "something other than a file";
}

// Why the temporary file couldn't be made in `dir`: a folder that refuses it is named,
// anything else is told about the target.
std::string creation_failure(int err, const std::filesystem::path& dir, const std::filesystem::path& target) {
  if (err == EACCES || err == EPERM || err == EROFS) return os_error_sentence(err, dir, FileUse::Write);
  return os_error_sentence(err, target, FileUse::Write);
}

}  // namespace

std::optional<std::string> not_a_file_refusal(const std::filesystem::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode) || S_ISLNK(st.st_mode)) return std::nullopt;
  return "Choose another name: " + valid_utf8(path.string()) + " is " + kind_of(st.st_mode) + ", not a file.";
}

Expected<std::filesystem::path> write_target(const std::filesystem::path& path) {
  std::filesystem::path at = path;
  for (int links = 0;; ++links) {
    struct stat st {};
    // Nothing there (or a folder that can't be looked into): the write itself answers.
    if (::lstat(at.c_str(), &st) != 0) return at;
    if (S_ISREG(st.st_mode)) return at;
    if (!S_ISLNK(st.st_mode)) return unexpected(*not_a_file_refusal(at));
    if (links == kMaxLinks) return unexpected(os_error_sentence(ELOOP, path));
    std::string to(PATH_MAX, '\0');
    const ssize_t n = ::readlink(at.c_str(), to.data(), to.size());
    if (n < 0) return unexpected(os_error_sentence(errno, at));
    if (static_cast<std::size_t>(n) >= to.size()) return unexpected(os_error_sentence(ENAMETOOLONG, at));
    to.resize(static_cast<std::size_t>(n));
    const std::filesystem::path next(to);
    at = next.is_absolute() ? next : (at.has_parent_path() ? at.parent_path() / next : next);
  }
}

Expected<std::unique_ptr<FileReplacement>> FileReplacement::begin(const std::filesystem::path& asked) {
  Expected<std::filesystem::path> target = write_target(asked);
  if (!target) return unexpected(std::move(target.error()));
  const std::filesystem::path& path = *target;
  const std::filesystem::path dir = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
  // ".{name}.XXXXXX" within the system's limit on a name's length.
  const std::string name(name_head(path.filename().string(), kMaxFileNameBytes - 8));
  std::string tmpl = (dir / ("." + name + ".XXXXXX")).string();
  const int fd = ::mkostemp(tmpl.data(), O_CLOEXEC);
  if (fd < 0) return unexpected(creation_failure(errno, dir, path));
  std::unique_ptr<FileReplacement> r(new FileReplacement(path, std::move(tmpl), fd));
  struct stat old {};
  const mode_t mode = ::stat(path.c_str(), &old) == 0 ? (old.st_mode & 07777) : new_file_mode();
  if (::fchmod(fd, mode) != 0)
    return unexpected(creation_failure(errno, dir, path));  // the temporary file goes with `r`
  return r;
}

std::string FileReplacement::failure(int err) const { return os_error_sentence(err, target_, FileUse::Write); }

FileReplacement::FileReplacement(std::filesystem::path target, std::string temporary, int fd)
    : target_(std::move(target)), temporary_(std::move(temporary)), fd_(fd) {}

FileReplacement::~FileReplacement() {
  unmap();
  if (fd_ >= 0) ::close(fd_);
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
}

void FileReplacement::unmap() {
  if (map_) ::munmap(map_, map_size_);
  map_ = nullptr;
  map_size_ = 0;
}

int FileReplacement::write_piece(std::span<const std::uint8_t> piece) {
  if (const int err = write_all(fd_, piece)) return error_ = err;
  size_ += piece.size();
  if (size_ - synced_ >= kSyncRun) {
    // Only a head start for the disk: the commit's fsync is what waits for it.
    ::sync_file_range(fd_, static_cast<off_t>(synced_), static_cast<off_t>(size_ - synced_), SYNC_FILE_RANGE_WRITE);
    synced_ = size_;
  }
  return 0;
}

int FileReplacement::flush() {
  if (buffer_.empty()) return 0;
  const int err = write_piece(buffer_);
  buffer_.clear();
  return err;
}

Expected<Done> FileReplacement::append(std::span<const std::uint8_t> bytes) {
  if (fd_ < 0 || error_) return unexpected(failure(fd_ < 0 ? EBADF : error_));
  unmap();
  while (!bytes.empty()) {
    if (buffer_.empty() && bytes.size() >= kPiece) {  // whole pieces go straight to the file
      if (const int err = write_piece(bytes.first(kPiece))) return unexpected(failure(err));
      bytes = bytes.subspan(kPiece);
      continue;
    }
    if (buffer_.capacity() < kPiece) buffer_.reserve(kPiece);
    const std::size_t n = std::min(bytes.size(), kPiece - buffer_.size());
    buffer_.insert(buffer_.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
    bytes = bytes.subspan(n);
    if (buffer_.size() == kPiece) {
      if (const int err = flush()) return unexpected(failure(err));
    }
  }
  return Done{};
}

Expected<std::span<const std::uint8_t>> FileReplacement::written() {
  if (fd_ < 0 || error_) return unexpected(failure(fd_ < 0 ? EBADF : error_));
  if (const int err = flush()) return unexpected(failure(err));
  if (size_ == 0) return std::span<const std::uint8_t>();
  if (!map_) {
    void* map = ::mmap(nullptr, static_cast<std::size_t>(size_), PROT_READ, MAP_SHARED, fd_, 0);
    if (map == MAP_FAILED) return unexpected(failure(errno));
    map_ = map;
    map_size_ = static_cast<std::size_t>(size_);
  }
  return std::span<const std::uint8_t>(static_cast<const std::uint8_t*>(map_), map_size_);
}

Expected<Done> FileReplacement::commit() {
  if (fd_ < 0 || error_) return unexpected(failure(fd_ < 0 ? EBADF : error_));
  unmap();
  int err = flush();
  if (!err && ::fsync(fd_) != 0) err = errno;
  if (::close(fd_) != 0 && !err) err = errno;
  fd_ = -1;
  if (err) return unexpected(failure(err));  // the temporary file goes with this object
  // What took the target's place since the beginning is not replaced either.
  if (auto refused = not_a_file_refusal(target_)) return unexpected(std::move(*refused));
  if (::rename(temporary_.c_str(), target_.c_str()) != 0) return unexpected(failure(errno));
  temporary_.clear();
  return Done{};
}

Expected<Done> replace_file(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
  auto file = FileReplacement::begin(path);
  if (!file) return unexpected(std::move(file.error()));
  if (auto appended = (*file)->append(bytes); !appended) return appended;
  return (*file)->commit();
}

}  // namespace norvane::platform
