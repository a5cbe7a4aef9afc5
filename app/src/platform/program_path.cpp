/*
 * Resolves the /proc/self/exe link in a function-local static, so the first result, path or error,
 * is kept and concurrent first calls are serialized.
 */
#include "platform/program_path.h"

#include <system_error>

#include "platform/fd_io.h"

namespace norvane::platform {

Expected<std::filesystem::path> program_path() {
  static const Expected<std::filesystem::path> path = []() -> Expected<std::filesystem::path> {
    std::error_code ec;
    auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return unexpected(os_error_sentence(ec.value(), "/proc/self/exe"));
    return p;
  }();
  return path;
}

}  // namespace norvane::platform
