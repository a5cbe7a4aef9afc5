/*
 * Finds out whether the desktop prefers dark by running command-line programs and reading what
 * they print. desktop_prefers_dark goes from one source to the next: program_output runs a program
 * and hands back its text, a parser turns that into dark, light or none, and none moves on to the
 * following source. The GTK_THEME variable comes last and settles the answer. Nothing is kept
 * between calls, so each call asks afresh and blocks until it is done.
 */
#include "platform/desktop_appearance.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <string_view>

extern char** environ;

namespace norvane::platform {

std::optional<bool> portal_answer_is_dark(const std::string& answer) {
  // "(<<uint32 1>>,)" from Read, "(<uint32 1>,)" from ReadOne.
  const std::string tag = "uint32 ";
  const auto at = answer.find(tag);
  if (at == std::string::npos) return std::nullopt;
  const auto from = at + tag.size();
  auto to = from;
  while (to < answer.size() && answer[to] >= '0' && answer[to] <= '9') ++to;
  // The whole run of digits is compared, so 12 is not taken for 1. In "(<<uint32 1>>,)" the tag is
  // at 3, the digits start at 10 and number is "1".
  const std::string number = answer.substr(from, to - from);
  if (number == "1") return true;
  if (number == "2") return false;
  return std::nullopt;
}

std::optional<bool> gsettings_answer_is_dark(const std::string& answer) {
  std::string a = answer;
  while (!a.empty() && std::isspace(static_cast<unsigned char>(a.back()))) a.pop_back();
  if (a.empty()) return std::nullopt;
  if (a == "'prefer-dark'") return true;
  // 'default' is an answer of light, not none, so GTK_THEME is not looked at after it.
  if (a == "'default'" || a == "'prefer-light'") return false;
  return std::nullopt;
}

bool gtk_theme_is_dark(const char* value) {
  if (!value) return false;
  std::string_view v(value);
  return v.size() >= 5 && v.substr(v.size() - 5) == ":dark";
}

namespace {

// Runs the program with the arguments (no shell) and returns its standard output, or
// none when it failed or did not answer within two seconds.
std::optional<std::string> program_output(const char* const* argv) {
  int fds[2];
  // Close-on-exec keeps both ends out of programs started by other threads, where a stray copy of
  // the write end would hold off the end of the output. The dup2 copy on descriptor 1 doesn't
  // carry the flag, so the child keeps that one.
  if (pipe2(fds, O_CLOEXEC) != 0) return std::nullopt;
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  pid_t pid = 0;
  int rc = posix_spawnp(&pid, argv[0], &fa, nullptr, const_cast<char* const*>(argv), environ);
  posix_spawn_file_actions_destroy(&fa);
  // The parent's own write end must go too, or read would never report the end of the output.
  close(fds[1]);
  if (rc != 0) {
    close(fds[0]);
    return std::nullopt;
  }
  std::string out;
  // Fixed once, so output arriving in small pieces can't stretch the two seconds.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  bool timed_out = false;
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      timed_out = true;
      break;
    }
    pollfd p{fds[0], POLLIN, 0};
    int n = poll(&p, 1, static_cast<int>(left.count()));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // Zero from poll means that time ran out; a failed poll ends the loop without the kill
      // below.
      timed_out = n == 0;
      break;
    }
    char buf[256];
    ssize_t got = read(fds[0], buf, sizeof buf);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    out.append(buf, static_cast<std::size_t>(got));
    if (out.size() > 4096) break;
  }
  close(fds[0]);
  // Killed before the wait, which would otherwise last as long as the program does; waitpid then
  // reaps it, so no zombie is left.
  if (timed_out) kill(pid, SIGKILL);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
  if (timed_out || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return out;
}

// Without a session bus the portal cannot be reached and GSettings would only repeat
// its built-in default.
bool session_bus_present() {
  // A non-empty address is taken as it is; without one, the socket at its usual place in the
  // runtime folder is looked for.
  if (const char* addr = std::getenv("DBUS_SESSION_BUS_ADDRESS"); addr && *addr) return true;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  return runtime && *runtime && access((std::string(runtime) + "/bus").c_str(), F_OK) == 0;
}

}  // namespace

bool desktop_prefers_dark() {
  // The portal and GSettings answer from the desktop's settings only through a session
  // bus.
  if (session_bus_present()) {
    static const char* const portal[] = {"gdbus",
                                         "call",
                                         "--session",
                                         "--timeout",
                                         "2",
                                         "--dest",
                                         "org.freedesktop.portal.Desktop",
                                         "--object-path",
                                         "/org/freedesktop/portal/desktop",
                                         "--method",
                                         "org.freedesktop.portal.Settings.Read",
                                         "org.freedesktop.appearance",
                                         "color-scheme",
                                         nullptr};
    if (auto answer = program_output(portal)) {
      // The portal's 0 (no preference) gives none and so goes on to GSettings.
      if (auto dark = portal_answer_is_dark(*answer)) return *dark;
    }
    static const char* const gsettings[] = {"gsettings", "get", "org.gnome.desktop.interface", "color-scheme", nullptr};
    if (auto answer = program_output(gsettings)) {
      if (auto dark = gsettings_answer_is_dark(*answer)) return *dark;
    }
  }
  return gtk_theme_is_dark(std::getenv("GTK_THEME"));
}

}  // namespace norvane::platform
