/*
 * Checks the parsing of command-line words: a page count, a process id to wait for and the list of
 * files to open, plus the log line written after the wait. The number parsers are run over tables
 * of accepted and refused text, where nullopt means refused.
 */
#include <gtest/gtest.h>

#include "base/numbers.h"
#include "shell/app_main.h"

namespace norvane {
namespace {

TEST(CommandLine, PageCount) {
  // The largest 64-bit value is taken and one more is refused, not wrapped round to 0. One leading
  // plus is allowed, but spaces and trailing characters are not.
  const std::pair<const char*, std::optional<std::uint64_t>> cases[] = {
      {"12", 12},
      {"+12", 12},
      {"0", 0},
      {"007", 7},
      {"18446744073709551615", UINT64_MAX},
      {"18446744073709551616", std::nullopt},
      {"", std::nullopt},
      {"+", std::nullopt},
      {"-", std::nullopt},
      {"-5", std::nullopt},
      {"++5", std::nullopt},
      {"abc", std::nullopt},
      {"12x", std::nullopt},
      {" 12", std::nullopt},
      {"1 2", std::nullopt},
      {"0x10", std::nullopt},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(parse_page_count(text), want) << '"' << text << '"';
}

TEST(CommandLine, WaitPid) {
  const std::pair<const char*, std::optional<std::uint32_t>> cases[] = {
      {"42", 42},
      {"+42", 42},
      {"2147483647", 2147483647u},
      {"2147483648", std::nullopt},  // above the largest process id
      {"4294967295", std::nullopt},
      {"4294967296", std::nullopt},  // past 32 bits
      {"0", std::nullopt},           // pid 0 would mean this process group
      {"+0", std::nullopt},
      {"", std::nullopt},
      {"-1", std::nullopt},
      {"abc", std::nullopt},
      {"+", std::nullopt},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(parse_wait_pid(text), want) << '"' << text << '"';
}

TEST(CommandLine, FileList) {
  // Words that start with a dash are dropped, except a lone "-".
  EXPECT_EQ(command_line_files({"report.pdf", "--foo", "-", "x.pdf"}),
            (std::vector<std::string>{"report.pdf", "-", "x.pdf"}));
  // After "--", itself dropped, "-x" counts as a file, yet "--wait-pid=5" is still left out. An
  // empty word is kept.
  EXPECT_EQ(command_line_files({"", "--", "-x", "--wait-pid=5"}), (std::vector<std::string>{"", "-x"}));
  EXPECT_TRUE(command_line_files({}).empty());
}

TEST(CommandLine, WaitLogLine) {
  EXPECT_EQ(wait_pid_log_line(42, true), "waited for the previous copy (42) to quit: it quit");
  EXPECT_EQ(wait_pid_log_line(7, false), "waited for the previous copy (7) to quit: timed out");
}

}  // namespace
}  // namespace norvane
