#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "selftest/automation.h"
#include "selftest/automation_args.h"

namespace norvane {
namespace {

// The automation's numbers: what page geometry may be handed and what is refused. A
// number that is not finite, or that overflows a float (1e39, 1e308), never comes back.
TEST(AutomationNumbers, OnlyFiniteNumbersWithinTheLimit) {
  struct Case {
    const char* text;
    std::optional<double> want;
  };
  const Case cases[] = {
      {"12.5", 12.5},
      {"+3", 3.0},
      {" 4 ", 4.0},
      {"-72", -72.0},
      {"1e9", 1e9},
      {"NaN", std::nullopt},
      {"nan", std::nullopt},
      {"inf", std::nullopt},
      {"-Infinity", std::nullopt},
      {"1e308", std::nullopt},
      {"1e39", std::nullopt},
      {"-1e10", std::nullopt},
      {"", std::nullopt},
      {"7x", std::nullopt},
      {"0x10", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::optional<float> f = automation_number(c.text);
    const std::optional<double> d = automation_decimal(c.text);
    ASSERT_EQ(f.has_value(), c.want.has_value());
    ASSERT_EQ(d.has_value(), c.want.has_value());
    if (c.want) {
      EXPECT_FLOAT_EQ(*f, static_cast<float>(*c.want));
      EXPECT_DOUBLE_EQ(*d, *c.want);
    }
  }
}

TEST(AutomationNumbers, AWordsNumbersAllOrNone) {
  using Words = std::vector<std::string>;
  EXPECT_EQ(automation_numbers(Words{"1", "2"}, 2, 3), (std::vector<float>{1, 2}));
  EXPECT_EQ(automation_numbers(Words{"1", "2", "3"}, 2, 3), (std::vector<float>{1, 2, 3}));
  EXPECT_FALSE(automation_numbers(Words{"1"}, 2, 3));                 // too few
  EXPECT_FALSE(automation_numbers(Words{"1", "2", "3", "4"}, 2, 3));  // too many
  EXPECT_FALSE(automation_numbers(Words{"1", "NaN"}, 2, 3));          // one is no number
  EXPECT_FALSE(automation_numbers(Words{"1", "2", "inf"}, 2, 3));
}

}  // namespace
}  // namespace norvane
