/*
 * Keeps one process-wide list of named moments and turns it into a single line on standard error.
 * startup_phase appends under the mutex until startup_phases_write sets `written`; from then on
 * the list stays as it is and further calls of either function change nothing. With timing off,
 * both return before they touch the shared state.
 */
#include "shell/startup_phases.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string_view>

#include <fmt/format.h>

namespace norvane {

namespace {

struct Phases {
  std::mutex m;
  std::vector<StartupPhase> list;
  bool written = false;
};

Phases& phases() {
  static auto* p = new Phases;  // never destroyed: other threads may note a step late
  return *p;
}

bool timing_on() {
  static const bool on = [] {
    const char* wanted = std::getenv("NORVANE_TIMING");
    return wanted && std::string_view(wanted) == "1";
  }();
  return on;
}

}  // namespace

void startup_phase(const char* name) {
  if (!timing_on()) return;
  const auto now = std::chrono::steady_clock::now();
  Phases& p = phases();
  std::lock_guard<std::mutex> g(p.m);
  if (!p.written) p.list.push_back({name, now});
}

std::string startup_phases_line(const std::vector<StartupPhase>& list, std::uint64_t now_ms,
                                std::chrono::steady_clock::time_point now) {
  std::string line = "start-up:";
  for (std::size_t i = 0; i < list.size(); ++i) {
    const auto before = std::chrono::duration_cast<std::chrono::microseconds>(now - list[i].at).count();
    // Adding 500 microseconds before the division rounds the step's age to the nearest
    // millisecond. With now_ms 500 and a step 120,600 microseconds old, the age is 121 and the
    // step prints as 379 ms. A step that works out before launch prints as 0.
    const long long ms = static_cast<long long>(now_ms) - (before + 500) / 1000;
    line += fmt::format("{} {} {} ms", i ? "," : "", list[i].name, ms < 0 ? 0 : ms);
  }
  return line;
}

void startup_phases_write(std::uint64_t now_ms) {
  if (!timing_on()) return;
  const auto now = std::chrono::steady_clock::now();
  Phases& p = phases();
  std::string line;
  {
    std::lock_guard<std::mutex> g(p.m);
    if (p.written) return;
    p.written = true;
    // The text is built under the lock but written after it is released, so a thread noting a step
    // does not wait for standard error.
    line = startup_phases_line(p.list, now_ms, now);
  }
  line += '\n';
  std::fputs(line.c_str(), stderr);
  std::fflush(stderr);
}

}  // namespace norvane
