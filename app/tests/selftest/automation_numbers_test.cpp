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

// A word that is no number takes the word's default; one that reads as a number that
// can't be used is refused.
TEST(AutomationNumbers, NoNumberOrAnUnusableOne) {
  struct Case {
    const char* text;
    bool reads_as_number;
    std::optional<double> seconds;  // of "wait": 1 when no number is given
  };
  const Case cases[] = {
      {"2.5", true, 2.5},
      {"+0", true, 0.0},
      {"", false, 1.0},
      {"abc", false, 1.0},
      {"7x", false, 1.0},
      {"+", false, 1.0},
      {"+-2", false, 1.0},
      {"NaN", true, std::nullopt},
      {"-inf", true, std::nullopt},
      {"1e308", true, std::nullopt},
      {"1e400", true, std::nullopt},
      {"-1e10", true, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(automation_reads_as_number(c.text), c.reads_as_number);
    EXPECT_EQ(automation_seconds(c.text, 1.0), c.seconds);
  }
}

TEST(AutomationNumbers, TheNumbersAmongWords) {
  using Words = std::vector<std::string>;
  EXPECT_EQ(automation_numbers_among(Words{"10"}), (std::vector<float>{10}));
  EXPECT_EQ(automation_numbers_among(Words{"abc", "72", "x", "700", "+2"}), (std::vector<float>{72, 700, 2}));
  EXPECT_EQ(automation_numbers_among(Words{}), (std::vector<float>{}));
  EXPECT_FALSE(automation_numbers_among(Words{"72", "NaN"}));  // a number that can't be used
  EXPECT_FALSE(automation_numbers_among(Words{"1e39", "72"}));
}

}  // namespace
}  // namespace norvane
