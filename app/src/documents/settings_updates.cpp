/*
 * Draws the Updates section of the Settings window and words its version and last-check lines.
 * Each frame the section copies the updater's status, picks the text and button that suit it, and
 * notes a click as a request that it carries out after both cards are drawn. The automatic-check
 * switch instead changes, saves and logs its preference on the spot. The last-check line comes
 * from the calendar helpers and the UTC offset that the current time implies.
 */
#include "documents/settings_updates.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include <fmt/format.h>
#include <imgui.h>

#include "app/app_state.h"
#include "app/settings_file.h"
#include "base/settings.h"
#include "base/version.h"
#include "documents/settings_sections.h"
#include "ui/gui.h"
#include "ui/widgets.h"
#include "updater/check.h"
#include "updater/install.h"
#include "updater/update_site.h"
#include "updater/update_state.h"

namespace norvane {

namespace {

struct SectionColours {
  Rgba text, secondary, border, fill, separator, success, warning;
};
const SectionColours& section_colours(bool dark) {
  static const SectionColours d{rgb(243, 243, 243), rgb(197, 197, 197), rgb(56, 56, 56),  rgb(45, 45, 45),
                                rgb(51, 51, 51),    rgb(92, 201, 110),  rgb(242, 160, 61)};
  static const SectionColours l{rgb(27, 27, 27),    rgb(92, 92, 92),  rgb(227, 227, 227), rgb(255, 255, 255),
                                rgb(234, 234, 234), rgb(31, 138, 59), rgb(201, 106, 0)};
  return dark ? d : l;
}

// Days from 1970-01-01 of a proleptic Gregorian date, and back.
std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
  // Years are counted from March: January and February belong to the year before, which puts a
  // leap day at the very end of a year.
  y -= m <= 2;
  // Rounds down for negative years too, so the year within the 400-year era stays in 0 to 399:
  // year -1 gives era -1 and 399.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // March is month 0 here, and (153 * month + 2) / 5 gives the days before a month: 31 for April,
  // 306 for January.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // An era has 146097 days, and 719468 is the count from 0000-03-01 to 1970-01-01, so 1970-01-01
  // itself gives 4 * 146097 + 135080 - 719468 = 0.
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}
struct Civil {
  std::int64_t year;
  unsigned month, day;
};
// Undoes days_from_civil with the same March-based years: day 0 gives era 4, year 369 of it and
// day 306 of that year, which is 1970-01-01.
Civil civil_from_days(std::int64_t z) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  // Takes out the leap days before dividing, or the last day of a leap year would fall in the
  // next: day 1460 gives 1459 / 365 = 3, not 4.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t y = static_cast<std::int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  return Civil{y + (m <= 2), m, d};
}

// A 44-point row: the label at the left, the control drawn from the right end by
// `control`, which gets the row's right edge and vertical middle.
template <class F>
void row(float width, const char* label, Rgba label_colour, F&& control) {
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const ImVec2 size = text_size(FontFamily::Proportional, 14, label);
  paint_text(ImGui::GetWindowDrawList(), FontFamily::Proportional, 14, ImVec2(at.x, at.y + (44 - size.y) / 2),
             label_colour, label);
  control(at.x + width, at.y + 22);
  // The control may leave the cursor anywhere, so it goes back to the row's start and the Dummy
  // claims the full 44 points for the layout.
  ImGui::SetCursorScreenPos(at);
  ImGui::Dummy(ImVec2(width, 44));
}

enum class Request { None, Check, Install };

}  // namespace

std::string settings_version_text() { return fmt::format("{} ({}) · x64", APP_VERSION, APP_BUILD); }

std::string last_checked_text(double last_check, std::time_t now_utc, const std::tm& now_local) {
  // Written as a negation so that NaN counts as not checked, along with zero and negative times.
  if (!(last_check > 0)) return "Not checked yet";
  const std::int64_t now = now_utc < 0 ? 0 : static_cast<std::int64_t>(now_utc);
  // The local clock fields are read as though they were UTC; their difference from the real UTC
  // time is the zone's offset.
  const std::int64_t local_as_utc =
      days_from_civil(now_local.tm_year + 1900, static_cast<unsigned>(now_local.tm_mon + 1),
                      static_cast<unsigned>(now_local.tm_mday)) *
          86400 +
      now_local.tm_hour * 3600 + now_local.tm_min * 60 + now_local.tm_sec;
  // Rounded to a quarter of an hour, which absorbs a few seconds between the two times: 19803
  // seconds become 19800, an offset of 5:30.
  const std::int64_t offset = static_cast<std::int64_t>(std::round((local_as_utc - now) / 900.0)) * 900;
  const double max = static_cast<double>(std::numeric_limits<std::int64_t>::max());
  const std::int64_t when =
      (last_check >= max ? std::numeric_limits<std::int64_t>::max() - offset : static_cast<std::int64_t>(last_check)) +
      offset;
  std::int64_t day = when / 86400, secs = when % 86400;
  // Division truncates toward zero, so a local time before 1970 needs a step back: -17999 becomes
  // day -1 and 68401 seconds, shown as 19:00.
  if (secs < 0) {
    secs += 86400;
    day -= 1;
  }
  const Civil date = civil_from_days(day);
  const std::string time = fmt::format("{:02}:{:02}", secs / 3600, (secs % 3600) / 60);
  if (date.year == now_local.tm_year + 1900 && date.month == static_cast<unsigned>(now_local.tm_mon + 1) &&
      date.day == static_cast<unsigned>(now_local.tm_mday))
    return fmt::format("Last checked today at {}", time);
  static const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const unsigned m = date.month >= 1 && date.month <= 12 ? date.month - 1 : 0;
  return fmt::format("Last checked {} {} {}, {}", date.day, months[m], date.year, time);
}

std::string last_checked_text(double last_check) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  // The same instant feeds both forms of the time, which the offset calculation relies on.
  localtime_r(&now, &local);
  return last_checked_text(last_check, now, local);
}

void settings_updates_section(AppState& app) {
  using K = UpdateStatus::Kind;
  const UpdateStatus status = clone_update_status(app.updater.status);
  Request request = Request::None;
  const SectionColours& c = section_colours(widgets_dark());

  settings_heading("Norvane");
  settings_card([&] {
    const float width = ImGui::CalcItemWidth();
    row(width, "Installed", c.text, [&](float right, float middle) {
      const std::string text = settings_version_text();
      const ImVec2 size = text_size(FontFamily::Proportional, 14, text);
      paint_text(ImGui::GetWindowDrawList(), FontFamily::Proportional, 14, ImVec2(right - size.x, middle - size.y / 2),
                 c.secondary, text);
    });
    const ImVec2 line = ImGui::GetCursorScreenPos();
    ImGui::GetWindowDrawList()->AddLine(line, ImVec2(line.x + width, line.y), to_imgui_u32(c.separator), 1);
    row(width, "Status", c.text, [&](float right, float middle) {
      const char* button = nullptr;
      bool accent = false;
      Request asks = Request::None;
      std::string text;
      Rgba colour = c.secondary;
      switch (status.kind) {
        case K::Idle: button = "Check Now", asks = Request::Check; break;
        case K::Checking: text = "Checking…"; break;
        case K::UpToDate:
          button = "Check Now", asks = Request::Check;
          text = "Up to date", colour = c.success;
          break;
        case K::Downloading: text = fmt::format("Downloading {}…", status.release.version); break;
        case K::Ready:
          button = "Restart to Update", accent = true, asks = Request::Install;
          text = fmt::format("{} is ready", status.release.version), colour = c.text;
          break;
        case K::Failed:
          button = "Try Again", asks = Request::Check;
          text = "Check failed", colour = c.warning;
          break;
      }
      // Laid out from the right: x moves left past the button and a 4-point gap, and the text ends
      // there. A plain button with a 70-point label is 94 wide, so its text ends 98 points from
      // the edge.
      float x = right;
      if (button) {
        const float w = accent ? std::max(80.0f, text_size(FontFamily::Semibold, 14, button).x + 28)
                               : std::max(64.0f, text_size(FontFamily::Proportional, 14, button).x + 24);
        x -= w;
        ImGui::SetCursorScreenPos(ImVec2(x, middle - 16));
        const Response r = accent ? accent_button(nullptr, button, true) : plain_button(nullptr, button, true);
        if (r.clicked) request = asks;
        x -= 4;
      }
      if (!text.empty()) {
        const ImVec2 size = text_size(FontFamily::Proportional, 14, text);
        paint_text(ImGui::GetWindowDrawList(), FontFamily::Proportional, 14, ImVec2(x - size.x, middle - size.y / 2),
                   colour, text);
      }
    });
  });
  hint_label(last_checked_text(app.shared.prefs.last_update_check).c_str());
  if (status.kind == K::Failed) hint_label(status.error.c_str());

  settings_heading("Automatic Updates");
  settings_card([&] {
    const float width = ImGui::CalcItemWidth();
    row(width, "Check for updates automatically", c.text, [&](float right, float middle) {
      bool on = app.shared.prefs.check_updates;
      ImGui::SetCursorScreenPos(ImVec2(right - 44, middle - 14));
      if (toggle_switch(on).changed) {
        app.shared.prefs.check_updates = on;
        save_prefs(app.shared.prefs);
        append_update_log(fmt::format("automatic checks {}", on ? "on" : "off"));
      }
    });
  });
  const std::string where = fmt::format(
      "Updates come from {} and are installed only with a correct checksum and release signature, never while a "
      "document has unsaved changes.",
      builtin_update_host());
  hint_label(where.c_str());

  // Acted on only after the cards are drawn. The old message goes before the new check starts, and
  // dialog_open is cleared last, so it ends false whatever the call did.
  if (request == Request::Check) {
    app.updater.message.reset();
    spawn_update_check(app, true);
    app.updater.dialog_open = false;
  } else if (request == Request::Install) {
    app.settings_open.reset();
    install_update(app);
  }
}

}  // namespace norvane
