#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "selftest/automation.h"

namespace norvane {
namespace {

// The script file read line by line: a line of other bytes is that line's error alone,
// and every other line comes back as written, so the script can go on past it.
TEST(AutomationScript, EachLineReadOnItsOwn) {
  using namespace std::string_view_literals;
  constexpr std::string_view kNotUtf8 = "it isn't UTF-8 text", kNul = "it holds a NUL byte";
  // A line: its text, or (after "!") its error.
  struct Case {
    std::string_view bytes;
    std::vector<std::string> want;
  };
  const auto err = [](std::string_view why) { return "!" + std::string(why); };
  const Case cases[] = {
      {"", {}},
      {"quit", {"quit"}},
      {"quit\n", {"quit"}},
      {"a\n\nb\n\n", {"a", "", "b", ""}},
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\rb\n", {"a\rb"}},
      {"\xEF\xBB\xBFwait 0\nquit\n", {"wait 0", "quit"}},
      {"wait 0\n\xEF\xBB\xBFquit\n", {"wait 0", "\xEF\xBB\xBFquit"}},
      {"open caf\xC3\xA9.pdf\n", {"open caf\xC3\xA9.pdf"}},
      // Latin-1, a lone continuation byte, a cut-short sequence, an encoded surrogate
      // and an overlong form: each its own line's error.
      {"wait 0\nopen caf\xE9.pdf\nquit\n", {"wait 0", err(kNotUtf8), "quit"}},
      {"\xFF", {err(kNotUtf8)}},
      {"a\n\x80\nb", {"a", err(kNotUtf8), "b"}},
      {"type \xE2\x82\nquit", {err(kNotUtf8), "quit"}},
      {"type \xED\xA0\x80\nquit", {err(kNotUtf8), "quit"}},
      {"type \xC0\xAF\nquit", {err(kNotUtf8), "quit"}},
      {"# caf\xE9\r\nquit\r\n", {err(kNotUtf8), "quit"}},
      {"save /tmp/a\0.pdf\nquit"sv, {err(kNul), "quit"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(std::string(c.bytes)));
    std::vector<std::string> got;
    for (const ScriptLine& line : read_script_lines(c.bytes)) got.push_back(line ? *line : err(line.error()));
    EXPECT_EQ(got, c.want);
  }
}

}  // namespace
}  // namespace norvane
