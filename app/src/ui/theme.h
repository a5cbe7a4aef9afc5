// The light and dark themes: text styles, spacing, shapes and colours, and the
// desktop's light or dark preference.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <imgui.h>

#include "ui/gui.h"

namespace norvane {

// An 8-bit colour; `a` below 255 means the channels are premultiplied by it.
struct Rgba {
  std::uint8_t r = 0, g = 0, b = 0, a = 255;
  bool operator==(const Rgba&) const = default;
};

// A colour from its channels: opaque, or with alpha `a` and the channels premultiplied
// by it (rounded down).
constexpr Rgba rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a = 255) {
  return Rgba{static_cast<std::uint8_t>(r * a / 255), static_cast<std::uint8_t>(g * a / 255),
              static_cast<std::uint8_t>(b * a / 255), a};
}

// The straight-alpha colour ImGui draws with.
ImVec4 to_imgui(Rgba premultiplied);
ImU32 to_imgui_u32(Rgba premultiplied);
// Each of the four premultiplied channels times `factor`, rounded.
Rgba scaled(Rgba c, float factor);

// One text style: a size in points and the family it is drawn with.
struct TextStyle {
  float size = 14;
  FontFamily family = FontFamily::Proportional;
};

struct TextStyles {
  TextStyle small{12, FontFamily::Proportional};
  TextStyle body{14, FontFamily::Proportional};
  TextStyle button{14, FontFamily::Proportional};
  TextStyle monospace{13, FontFamily::Mono};
  TextStyle heading{20, FontFamily::Semibold};
};
inline constexpr TextStyles kTextStyles{};

// The colours of one theme.
struct Palette {
  Rgba text, accent, selection, window, text_field, code_bg, widget, widget_hovered, widget_pressed, frame_border,
      widget_border, window_border, faint, warning, error, shadow;
};
const Palette& theme_palette(bool dark);

// Sizes ImGui's style has no field for; the widgets and dialogs read them here.
struct ThemeMetrics {
  float text_field_width = 240;
  float checkbox_size = 18;
  float checkbox_mark = 10;
  float combo_list_height = 320;
  float menu_margin = 6;
  float interact_size = 32;
  float text_cursor_width = 1.5f;
};
inline constexpr ThemeMetrics kThemeMetrics{};

// Fills the light (dark false) or dark style of the context with the theme's values.
void apply_theme_styles(Gui& gui, bool dark);

// True when the desktop prefers a dark appearance. Answers at once from the last
// reading (the reader thread looks every two seconds); the first call waits for the
// first reading (at most half a second).
bool system_prefers_dark();

// Starts the reader thread early so that the first answer is ready when asked for.
void system_theme_prefetch();

// Called (from the reader thread, so it must be safe there) when the desktop's preference
// changes; an empty function stops the calls, and none comes after this returns.
void system_theme_watch(std::function<void()> wake);

}  // namespace norvane
