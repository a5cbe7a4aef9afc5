/*
 * Starts helper programs without a shell and waits on processes by number. shell_open filters the
 * address and hands it to spawn_detached, which leaves a background thread to collect the child's
 * exit status. wait_for_process stands apart and also works for processes that aren't our
 * children.
 */
#include "platform/process.h"

#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <thread>

#include "base/folders.h"

extern char** environ;

namespace norvane::platform {

void shell_open(std::string_view address) {
  if (!opens_in_shell(address)) return;
  spawn_detached({"xdg-open", std::string(address)});
}

bool spawn_detached(const std::vector<std::string>& argv) {
  if (argv.empty()) return false;
  std::vector<char*> args;
  // The pointers borrow the strings in argv, and the null entry ends the list for posix_spawnp.
  args.reserve(argv.size() + 1);
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) return false;
  try {
    std::thread([pid] {
      int status = 0;
      while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    }).detach();
  } catch (const std::system_error&) {
    // No thread to reap it: the child stays a zombie until we exit, which is harmless.
  }
  return true;
}

bool wait_for_process(std::uint32_t pid, std::chrono::milliseconds limit, bool& quit) {
  quit = false;
  // A pidfd becomes readable when its process ends, so poll can wait with a time limit.
  const long fd = ::syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0u);
  if (fd < 0) {
    // No such process: it ended (and was reaped) before we looked.
    if (errno == ESRCH) quit = true;
    return errno == ESRCH;
  }
  pollfd p{static_cast<int>(fd), POLLIN, 0};
  const auto deadline = std::chrono::steady_clock::now() + limit;
  int rc = 0;
  for (;;) {
    // Recomputed after each interrupting signal: with a 500 ms limit and a signal at 200 ms, 300
    // ms remain. A negative timeout would make poll wait forever, hence the 0.
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    rc = ::poll(&p, 1, left > 0 ? static_cast<int>(left) : 0);
    if (rc < 0 && errno == EINTR) continue;
    break;
  }
  ::close(static_cast<int>(fd));
  quit = rc > 0 && (p.revents & POLLIN);
  return true;
}

}  // namespace norvane::platform
