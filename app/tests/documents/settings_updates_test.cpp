/*
 * Runs last-check times through last_checked_text with a fixed present moment and local clock,
 * then checks the version line.
 */
#include <gtest/gtest.h>

#include "documents/settings_updates.h"

namespace norvane {
namespace {

// 5 March 2026, 12:00:00 UTC.
constexpr std::time_t kNow = 1772712000;

// std::tm counts years from 1900 and months from 0, so March 2026 is stored as 126 and 2.
std::tm local_fields(int year, int month, int day, int hour, int minute) {
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  return t;
}

TEST(SettingsUpdates, LastCheckedText) {
  const std::tm utc_local = local_fields(2026, 3, 5, 12, 0);
  struct Case {
    double last;
    std::tm local;
    const char* text;
  };
  // Counting from noon, twelve hours back is 00:00 and still today; one more minute gives 23:59
  // and needs the date.
  const Case cases[] = {
      {0, utc_local, "Not checked yet"},
      {-5, utc_local, "Not checked yet"},
      {kNow - 3 * 3600 + 300, utc_local, "Last checked today at 09:05"},
      {kNow - 12 * 3600, utc_local, "Last checked today at 00:00"},
      {kNow - 12 * 3600 - 60, utc_local, "Last checked 4 Mar 2026, 23:59"},
      // An hour east of UTC: 23:30 UTC the day before is 00:30 local today.
      {kNow - 12 * 3600 - 1800, local_fields(2026, 3, 5, 13, 0), "Last checked today at 00:30"},
  };
  for (const Case& c : cases) EXPECT_EQ(last_checked_text(c.last, kNow, c.local), c.text) << c.last;
  EXPECT_EQ(settings_version_text(), "1.0.0 (202611171854) · x64");
}

}  // namespace
}  // namespace norvane
