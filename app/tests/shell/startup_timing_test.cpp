#include "shell/startup_timing.h"
#include "shell/startup_phases.h"

#include <gtest/gtest.h>

namespace norvane {
namespace {

TEST(StartupTiming, StartTicksOfAStatLine) {
  // A command name with spaces and a parenthesis of its own does not shift the fields.
  const std::string line =
      "4242 (we ird) name) S 1 4242 4242 0 -1 4194560 1091 0 0 0 3 1 0 0 20 0 1 0 987654 12345678 900 "
      "18446744073709551615 1 1 0 0 0 0 0 0 0 0 0 0 17 2 0 0 0 0 0";
  EXPECT_EQ(stat_start_ticks(line), 987654u);
  EXPECT_EQ(stat_start_ticks("12 (short) S 1 2 3"), std::nullopt);
  EXPECT_EQ(stat_start_ticks("no parenthesis at all"), std::nullopt);
  EXPECT_EQ(stat_start_ticks("1 (x) S 1 1 1 0 -1 0 0 0 0 0 0 0 0 0 20 0 1 0 -5 1"), std::nullopt);
}

TEST(StartupTiming, ThisProcessStartedAMomentAgo) {
  // The fallback (the time since `launched`) would give an hour: the process's own start
  // time must be the one read.
  const auto ms = ms_since_process_start(std::chrono::steady_clock::now() - std::chrono::hours(1));
  EXPECT_LT(ms, 10u * 60 * 1000);
}

TEST(StartupTiming, StepsCountBackFromTheFirstPageFigure) {
  // Each step's end is the launch-to-now figure less the time since the step, rounded,
  // never below 0; the steps keep the order they were noted in, whichever thread ended first.
  using namespace std::chrono_literals;
  const auto now = std::chrono::steady_clock::now();
  const std::vector<StartupPhase> steps = {
      {"main", now - 290ms}, {"PDFium", now - 120'400us}, {"SDL", now - 199'600us}, {"frame 1", now - 1ms}};
  EXPECT_EQ(startup_phases_line(steps, 300, now), "start-up: main 10 ms, PDFium 180 ms, SDL 100 ms, frame 1 299 ms");
  EXPECT_EQ(startup_phases_line({{"main", now - 400ms}}, 300, now), "start-up: main 0 ms");
  EXPECT_EQ(startup_phases_line({}, 300, now), "start-up:");
}

}  // namespace
}  // namespace norvane
