/*
 * Works out where the program keeps its data and cache, and creates each folder when its path is
 * asked for. The environment picks the place in folder_from_env, then ensure makes the folder on
 * disk. The subfolder functions go through data_dir or cache_dir first, so a new parent gets its
 * own mode before a child is made in it. Path keys and opening links stand apart from this and
 * keep no state.
 */
#include "folders.h"

#include <cstdlib>
#include <system_error>

#include "platform/process.h"
#include "text.h"

namespace norvane {
namespace fs = std::filesystem;

namespace {

const char* env_value(const char* name) {
  const char* v = std::getenv(name);
  // A variable that is set but empty counts as unset, so the next choice is tried.
  return (v && *v) ? v : nullptr;
}

// Creates `dir` and its parents with the given mode; failures are left to the caller's
// own file operation to report.
fs::path ensure(fs::path dir, fs::perms mode) {
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) {
    fs::create_directories(dir, ec);
    // Only a folder made here gets the mode: an existing one keeps its own, and parents made on
    // the way get the system's default.
    if (!ec) fs::permissions(dir, mode, fs::perm_options::replace, ec);
  }
  return dir;
}

constexpr fs::perms kPrivate = fs::perms::owner_all;
constexpr fs::perms kShared = fs::perms::owner_all | fs::perms::group_read |
                              fs::perms::group_exec | fs::perms::others_read |
                              fs::perms::others_exec;

}  // namespace

fs::path folder_from_env(const char* override_var, const char* base_var,
                         const char* home_fallback) {
  // The override is the whole path: no subfolder is added, and a relative one is accepted.
  if (const char* v = env_value(override_var)) return fs::path(v);
  fs::path base;
  const char* xdg = env_value(base_var);
  // A relative base is ignored in favour of HOME. With HOME=/home/u and ".cache" the result is
  // /home/u/.cache/Tovrin/Norvane.
  if (xdg && fs::path(xdg).is_absolute()) {
    base = xdg;
  } else if (const char* home = env_value("HOME")) {
    base = fs::path(home) / home_fallback;
  } else {
    std::error_code ec;
    base = fs::temp_directory_path(ec);
    if (ec) base = "/tmp";
  }
  return base / "Tovrin" / "Norvane";
}

fs::path data_dir() {
  return ensure(folder_from_env("NORVANE_DATA_DIR", "XDG_DATA_HOME", ".local/share"), kPrivate);
}

fs::path cache_dir() {
  return ensure(folder_from_env("NORVANE_CACHE_DIR", "XDG_CACHE_HOME", ".cache"), kShared);
}

fs::path backups_dir() { return ensure(data_dir() / "Backups", kPrivate); }
fs::path signatures_dir() { return ensure(data_dir() / "Signatures", kPrivate); }
fs::path temp_dir() { return ensure(cache_dir() / "Temp", kShared); }

std::string path_key(const fs::path& path) {
  std::error_code ec;
  fs::path abs = path.is_absolute() ? path : fs::absolute(path, ec);
  if (ec) abs = path;
  // Normalising works on the text alone, so /a/b/../c becomes /a/c while symbolic links are not
  // followed.
  return valid_utf8(abs.lexically_normal().string());
}

void shell_open(std::string_view address) {
  std::string lower(address);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // Other schemes and plain file paths are dropped silently. The test uses the lower-case copy,
  // but the address is passed on as given.
  if (!(lower.starts_with("http://") || lower.starts_with("https://") ||
        lower.starts_with("mailto:")))
    return;
  platform::spawn_detached({"xdg-open", std::string(address)});
}

}  // namespace norvane
