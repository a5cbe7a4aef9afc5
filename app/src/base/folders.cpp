#include "base/folders.h"

#include <sys/stat.h>

#include <cstdlib>
#include <system_error>

#include "base/text.h"

namespace norvane {
namespace fs = std::filesystem;

namespace {

const char* env_value(const char* name) {
  const char* v = std::getenv(name);
  return (v && *v) ? v : nullptr;
}

// Creates `dir` and its parents. Every folder made here is the user's own (mode 0700, as the
// XDG base-directory rules ask): signature pictures pass through the temporary-files folder,
// and the folder is made with that mode from the start so that it is never open to others,
// not even for a moment. An existing folder is left as it is. Failures are left to the
// caller's own file operation to report.
fs::path ensure(fs::path dir) {
  constexpr fs::perms kPrivate = fs::perms::owner_all;
  std::error_code ec;
  if (fs::is_directory(dir, ec)) return dir;
  fs::path leaf = dir.lexically_normal();
  if (!leaf.has_filename()) leaf = leaf.parent_path();  // "a/b/" names the folder b
  if (leaf.has_parent_path()) fs::create_directories(leaf.parent_path(), ec);
  if (::mkdir(leaf.c_str(), static_cast<mode_t>(kPrivate)) == 0)
    fs::permissions(leaf, kPrivate, fs::perm_options::replace, ec);  // whatever the umask
  return dir;
}

}  // namespace

fs::path folder_from_env(const char* override_var, const char* base_var, const char* home_fallback) {
  if (const char* v = env_value(override_var)) return fs::path(v);
  fs::path base;
  const char* xdg = env_value(base_var);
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

fs::path data_dir() { return ensure(folder_from_env("NORVANE_DATA_DIR", "XDG_DATA_HOME", ".local/share")); }

fs::path cache_dir() { return ensure(folder_from_env("NORVANE_CACHE_DIR", "XDG_CACHE_HOME", ".cache")); }

fs::path backups_dir() { return ensure(data_dir() / "Backups"); }
fs::path signatures_dir() { return ensure(data_dir() / "Signatures"); }
fs::path temp_dir() { return ensure(cache_dir() / "Temp"); }

std::string path_key(const fs::path& path) {
  std::error_code ec;
  fs::path abs = path.is_absolute() ? path : fs::absolute(path, ec);
  if (ec) abs = path;
  std::string key = abs.lexically_normal().string();
  // "/docs/" and "/docs/." name the same file as "/docs".
  if (key.size() > 1 && key.back() == '/') key.pop_back();
  return valid_utf8(key);
}

std::string file_name_text(const fs::path& path) { return valid_utf8(path.filename().string()); }

bool opens_in_shell(std::string_view text) {
  const std::string lower = ascii_lower(std::string(text.substr(0, 8)));
  return lower.starts_with("http://") || lower.starts_with("https://") || lower.starts_with("mailto:");
}

}  // namespace norvane
