// The Settings window's Updates section: the installed version, what the updater is
// doing with the one action that fits, when it last checked, and the automatic-check
// switch.
#pragma once

#include <ctime>
#include <string>

namespace norvane {

struct AppState;

void settings_updates_section(AppState& app);

// "1.0.0 (202611171854) · x64".
std::string settings_version_text();

// "Not checked yet", "Last checked today at 09:05" or "Last checked 5 Mar 2026, 14:30",
// in local time; `now_utc` and `now_local` are the current time as Unix seconds and as
// the local wall-clock fields.
std::string last_checked_text(double last_check, std::time_t now_utc, const std::tm& now_local);
std::string last_checked_text(double last_check);

}  // namespace norvane
