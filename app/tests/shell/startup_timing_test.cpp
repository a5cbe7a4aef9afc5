#include "shell/startup_timing.h"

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

}  // namespace
}  // namespace norvane
