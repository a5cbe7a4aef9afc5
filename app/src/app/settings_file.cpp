#include "app/settings_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <system_error>

#include "base/folders.h"
#include "platform/fd_io.h"
#include "platform/replace_file.h"
#include "platform/set_aside.h"

namespace norvane {
namespace {

// The largest settings file that is read. The program writes at most 20 recent files
// and 400 reading spots: about 1.8 MB even with every path at the system's 4,096-byte
// limit, and a few kilobytes in practice. A file past this is not the program's own,
// and reading it (and writing it back on every change) would stall the window.
constexpr std::uint64_t kSettingsFileLimit = 4u << 20;

// What stands at the settings file's path.
enum class Stored {
  None,  // no file, or something not a file (a folder, a pipe, a device): left alone
  Read,  // the file's text
  Bad,   // a file too large to be settings, or one that cannot be read
};

// Reads the file, at most kSettingsFileLimit bytes of it: a larger file is not read
// at all, so that neither start-up nor the saves after it carry its bulk.
Stored read_settings_file(const std::filesystem::path& path, std::string& text) {
  // Non-blocking, so that a pipe without a writer answers at once (and is then left).
  const platform::UniqueFd f(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (f.get() < 0) return errno == ENOENT || errno == ENOTDIR ? Stored::None : Stored::Bad;
  struct stat st {};
  if (::fstat(f.get(), &st) != 0) return Stored::Bad;
  if (!S_ISREG(st.st_mode)) return Stored::None;
  if (st.st_size < 0 || static_cast<std::uint64_t>(st.st_size) > kSettingsFileLimit) return Stored::Bad;
  // The file may still grow while it is read: stop one byte past the limit.
  text.resize(kSettingsFileLimit + 1);
  std::size_t got = 0;
  while (got < text.size()) {
    const ssize_t n = ::read(f.get(), text.data() + got, text.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Stored::Bad;
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  if (got > kSettingsFileLimit) return Stored::Bad;
  text.resize(got);
  return Stored::Read;
}

// Writes the bytes to a new or emptied file; false on any failure.
bool write_file(const std::filesystem::path& path, std::string_view bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  bool ok = platform::write_all(fd, std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size())) == 0;
  // The data must be on disk before the rename makes it the settings file.
  if (ok && ::fsync(fd) != 0) ok = false;
  if (::close(fd) != 0) ok = false;
  return ok;
}

}  // namespace

// A file larger than kSettingsFileLimit, one that cannot be read and one that does not
// hold the record are first moved aside to settings.json.bad, so that the defaults
// written after never destroy a person's settings.
Prefs load_prefs() {
  const std::filesystem::path file = data_dir() / "settings.json";
  std::string text;
  const Stored stored = read_settings_file(file, text);
  if (stored == Stored::None) return Prefs{};
  if (stored == Stored::Read) {
    auto result = prefs_from_json(text);
    if (auto* prefs = std::get_if<Prefs>(&result)) return std::move(*prefs);
    // An empty file holds nothing to keep: it need not replace an earlier .bad file.
    if (text.empty()) return Prefs{};
  }
  // Too large, unreadable or broken: moved aside before the defaults are written.
  platform::set_aside_as_bad(file);
  return Prefs{};
}

void save_prefs(const Prefs& prefs) {
  // Through a symbolic link the file it names is written, beside itself; a folder, pipe
  // or device in the file's place is left as it is.
  const auto target = platform::write_target(data_dir() / "settings.json");
  if (!target) return;
  const std::filesystem::path& file = *target;
  const std::filesystem::path tmp = file.string() + ".tmp";
  std::error_code ec;
  // A write that fails (a full disk) or cannot take the file's place leaves no
  // temporary file behind.
  bool ok = write_file(tmp, prefs_to_json(prefs, true));
  if (ok) std::filesystem::rename(tmp, file, ec);
  if (!ok || ec) std::filesystem::remove(tmp, ec);
}

}  // namespace norvane
