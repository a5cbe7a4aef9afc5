/*
 * Checks the version parser and its ordering, then the text made from a manifest's publication
 * date. The ordering test goes through v(), while the reading tests look at the optional result of
 * parse_semver directly. The program's build number is pinned here, so this test has to change
 * together with APP_BUILD.
 */
#include <gtest/gtest.h>

#include "base/version.h"
#include "updater/manifest.h"
#include "updater/semver.h"

namespace norvane {
namespace {

// A text that doesn't parse fails the test but still yields a default SemVer, so the remaining
// comparisons run.
SemVer v(const char* text) {
  auto parsed = parse_semver(text);
  EXPECT_TRUE(parsed) << text;
  return parsed.value_or(SemVer{});
}

TEST(SemVer, OrderOfVersionsAndLabels) {
  // Each neighbouring pair is compared both ways. Capitals order before small letters, digit runs
  // compare as numbers (beta.2 before beta.10), and a labelled version comes before the plain one.
  const char* ascending[] = {"1.0.0-Beta", "1.0.0-beta", "1.0.0-beta.1", "1.0.0-beta.2", "1.0.0-beta.10",
                             "1.0.0",      "1.0.1",      "1.1.0",        "1.10.0",       "2.0.0"};
  for (std::size_t i = 0; i + 1 < std::size(ascending); ++i) {
    EXPECT_EQ(semver_cmp(v(ascending[i]), v(ascending[i + 1])), std::strong_ordering::less)
        << ascending[i] << " < " << ascending[i + 1];
    EXPECT_EQ(semver_cmp(v(ascending[i + 1]), v(ascending[i])), std::strong_ordering::greater);
  }
  struct Equal {
    const char* a;
    const char* b;
  };
  // Leading zeros don't count, neither in the three numbers nor in a label's digit runs: rc01
  // equals rc1.
  for (const auto& [a, b] : {Equal{"01.2.3", "1.2.3"}, Equal{"1.0.0-rc1", "1.0.0-rc01"}, Equal{"1.0.0", "1.0.0"},
                             Equal{"1.0.0-rc.007", "1.0.0-rc.7"}}) {
    EXPECT_EQ(semver_cmp(v(a), v(b)), std::strong_ordering::equal) << a << " = " << b;
  }
  // A dot orders before a digit, a digit before a letter.
  EXPECT_EQ(semver_cmp(v("1.0.0-a.1"), v("1.0.0-a1")), std::strong_ordering::less);
  EXPECT_EQ(semver_cmp(v("1.0.0-1"), v("1.0.0-a")), std::strong_ordering::less);
}

TEST(SemVer, WhatReads) {
  EXPECT_EQ(parse_semver("999999999.0.1-rc-1.2"), (SemVer{999999999, 0, 1, "rc-1.2"}));
  EXPECT_EQ(parse_semver("1.2.3"), (SemVer{1, 2, 3, std::nullopt}));
  for (const char* bad :
       {"1.0",       "1.0.0.0",      "a.b.c",      "1.0.0-",        "",           "v1.0.0",      "1..0",
        "1.0.0+b",   "1.0.0+build5", "1.0.0-rc+5", "1.0.0-beta..1", "1.0.0-rc/1", "1.0.0-rc\\1", "1000000000.0.0",
        "1.0.-1",    "+1.0.0",       "1.0.0-.a",   "1.0.0-a.",      " 1.0.0",     "1.0.0 ",      "1.0.0-a b",
        "1.0.0-rc.é"}) {
    EXPECT_FALSE(parse_semver(bad)) << '"' << bad << '"';
  }
}

TEST(SemVer, TheProgramsOwnVersionReads) {
  EXPECT_TRUE(parse_semver(APP_VERSION));
  EXPECT_EQ(APP_BUILD, 202611171854u);
}

TEST(ReleaseDate, Texts) {
  struct Case {
    std::optional<std::string> at;
    std::optional<std::string> want;
  };
  // The month may have one digit or a leading zero, but the day needs two characters: "2026-1-31"
  // reads and "2026-11-1" doesn't. A plus sign passes in the day, as "+1", and not in the month.
  const Case cases[] = {
      {"2026-11-18T12:00:00Z", "18 November 2026"},
      {"2026-11-05", "5 November 2026"},
      {"2026-1-31", "31 January 2026"},
      {"2026-012-+1", "1 December 2026"},
      {std::nullopt, std::nullopt},
      {"2026-13-01", std::nullopt},
      {"2026-00-01", std::nullopt},
      {"26-11-18", std::nullopt},
      {"2026-11", std::nullopt},
      {"2026-11-1", std::nullopt},
      {"2026-11-32", std::nullopt},
      {"2026-11-00", std::nullopt},
      {"2026--18", std::nullopt},
      {"2026-+1-18", std::nullopt},
      {"20x6-11-18", std::nullopt},
  };
  for (const auto& c : cases) {
    Manifest m;
    m.published_at = c.at;
    EXPECT_EQ(release_date_text(m), c.want) << c.at.value_or("(none)");
  }
}

}  // namespace
}  // namespace norvane
