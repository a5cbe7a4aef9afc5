// The desktop's light or dark preference, asked the way Linux desktops answer it: the
// XDG desktop portal's "color-scheme" setting over the session bus first, then
// GSettings, then a GTK_THEME ending in ":dark". Each question may take up to two
// seconds: ask from a thread of its own, never from the window's.
#pragma once

#include <optional>
#include <string>

namespace norvane::platform {

// True when the desktop prefers dark; false when it prefers light or nobody answers.
bool desktop_prefers_dark();

// The portal's answer as `gdbus call` prints it ("(<<uint32 1>>,)"): 1 is dark, 2
// light; 0 (no preference) and anything unreadable give none.
std::optional<bool> portal_answer_is_dark(const std::string& answer);
// The GSettings answer ("'prefer-dark'", "'default'", ...), or none when not readable.
std::optional<bool> gsettings_answer_is_dark(const std::string& answer);
// GTK_THEME ends in ":dark".
bool gtk_theme_is_dark(const char* value);

}  // namespace norvane::platform
