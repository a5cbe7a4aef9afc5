// The steps of the start, timed: with NORVANE_TIMING set to "1", the moment each step
// ends is kept, and the list is written to standard error beside the first page drawn
// line (standard output keeps that one line only).
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace norvane {

// Notes that the step `name` (a text that lives for the program's life) ended now.
// Nothing is kept unless NORVANE_TIMING is exactly "1". Any thread may call it.
void startup_phase(const char* name);

// One step as written: its name and its end in whole milliseconds after launch.
struct StartupPhase {
  const char* name;
  std::chrono::steady_clock::time_point at;
};

// "start-up: {name} {ms} ms, ..." with each step's end in milliseconds after launch,
// given the launch-to-now figure `now_ms` and the steady clock's `now`.
std::string startup_phases_line(const std::vector<StartupPhase>& phases, std::uint64_t now_ms,
                                std::chrono::steady_clock::time_point now);

// Writes the steps noted so far to standard error, once; `now_ms` is the launch-to-now
// figure of the first page drawn line.
void startup_phases_write(std::uint64_t now_ms);

}  // namespace norvane
