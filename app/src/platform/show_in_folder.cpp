/*
 * Opens a folder with xdg-open, or asks the desktop's file manager over D-Bus to select a file.
 * The D-Bus call goes through gdbus on a detached thread that waits for its exit status, so the
 * caller returns at once. A nonzero status, or a gdbus that can't be started, leads to the parent
 * folder being opened instead.
 */
#include "platform/show_in_folder.h"

#include <spawn.h>
#include <sys/wait.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/process.h"

extern char** environ;

namespace norvane::platform {

namespace {

// Runs the program and answers whether it ended with status 0.
bool run_and_wait(const std::vector<std::string>& argv) {
  // posix_spawnp wants a null-terminated array of mutable pointers; these point into argv's
  // strings, which must stay alive through the call.
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) return false;
  int status = 0;
  // A signal can break the wait with EINTR; without the retry the child's status would be lost.
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return false;
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string file_uri(const std::filesystem::path& path) {
  std::string uri = "file://";
  // Unsigned, so that a byte above 127 still gives hex indexes of 0 to 15: é in UTF-8 (C3 A9)
  // becomes %C3%A9.
  for (unsigned char c : path.string()) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' ||
                       c == '-' || c == '_' || c == '.' || c == '~';
    if (plain) {
      uri += static_cast<char>(c);
    } else {
      static const char* hex = "0123456789ABCDEF";
      uri += '%';
      uri += hex[c >> 4];
      uri += hex[c & 15];
    }
  }
  return uri;
}

}  // namespace

void show_in_folder(const std::filesystem::path& path) {
  std::error_code ec;
  // The link itself is tested, so a symlink to a folder is shown selected, like a file.
  const bool folder = std::filesystem::is_directory(std::filesystem::symlink_status(path, ec));
  if (folder) {
    spawn_detached({"xdg-open", path.string()});
    return;
  }
  // The array argument is one GVariant text; the URI is percent-encoded, so no quote
  // inside it can end the text early.
  std::vector<std::string> call = {"gdbus",
                                   "call",
                                   "--session",
                                   "--dest",
                                   "org.freedesktop.FileManager1",
                                   "--object-path",
                                   "/org/freedesktop/FileManager1",
                                   "--method",
                                   "org.freedesktop.FileManager1.ShowItems",
                                   "['" + file_uri(path) + "']",
                                   ""};
  const std::string parent = path.parent_path().string();
  std::thread([call = std::move(call), parent] {
    if (!run_and_wait(call)) spawn_detached({"xdg-open", parent});
  }).detach();
}

}  // namespace norvane::platform
