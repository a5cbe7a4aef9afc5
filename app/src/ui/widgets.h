// The shared widgets: buttons, menu items, tool tiles, colour chips, switches, hints
// and segmented choices, alike in the light and the dark theme. Each takes its space
// at the cursor of the current window and keeps no state of its own between frames.
#pragma once

#include <cfloat>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <imgui.h>

#include "ui/theme.h"

namespace norvane {

// The interaction of one widget in this frame.
struct Response {
  bool hovered = false;
  bool held = false;     // the pointer is held down on it
  bool clicked = false;  // clicked with the primary button or activated from the keyboard
  bool changed = false;  // a switch flipped its value
  ImVec2 min{0, 0}, max{0, 0};
  ImVec2 size() const { return ImVec2(max.x - min.x, max.y - min.y); }
};

// The widgets' colours.
struct WidgetPalette {
  Rgba face, face_hovered, face_pressed, outline, text, secondary, disabled, accent, selected_box;
};
const WidgetPalette& widget_palette(bool dark);
inline constexpr Rgba kAccentFill{19, 105, 92, 255};
inline constexpr Rgba kAccentFillHovered{24, 122, 107, 255};
inline constexpr Rgba kAccentFillPressed{16, 89, 78, 217};
inline constexpr Rgba kDangerFill{196, 43, 28, 255};
inline constexpr Rgba kDangerFillHovered{168, 34, 21, 255};
inline constexpr Rgba kDangerFillDisabled{88, 19, 13, 115};

// Whether the current style is the dark one.
bool widgets_dark();

// Text in one of the program's font families: the family's font at a size (the current
// font when the window has none), the size a text takes in it, and the text drawn with
// its top-left at `pos`, clipped to `clip` when one is given.
ImFont* family_font(FontFamily family, float size);
ImVec2 text_size(FontFamily family, float size, std::string_view text);
void paint_text(ImDrawList* list, FontFamily family, float size, ImVec2 pos, Rgba colour, std::string_view text,
                const ImVec4* clip = nullptr);

// A one-line text in the proportional family at `size` as it fits `width`: whole, or
// cut after a word with "…", or empty (shorten_at_word). While it is cut, the pointer
// resting on the box it is shown in brings the whole text up as a tooltip.
std::string fit_line(float size, std::string_view text, float width);
void whole_text_tooltip(std::string_view shown, std::string_view whole, ImVec2 min, ImVec2 max);
// A one-line text in `family` at `size` as it fits `width`: whole, or cut after a
// character with "…", or empty when not even "…" fits.
std::string fit_with_ellipsis(FontFamily family, float size, std::string_view text, float width);

// A soft black shadow under a box: `steps` rounded rectangles, the widest first, spread
// over `blur` points around the box moved `down` points. Ring i (from `steps` down to 1)
// grows blur · i / steps / 2 points, with alpha `peak` · (1 − (i − 1) / steps) and
// corners of `radius` plus its growth (at most `radius_cap` plus it).
struct SoftShadow {
  float down = 0, blur = 0;
  int steps = 1;
  float peak = 0;
  float radius = 0, radius_cap = FLT_MAX;
};
void paint_soft_shadow(ImDrawList* list, ImVec2 min, ImVec2 max, const SoftShadow& shadow);

// The outline of the box from `a` to `b` in dashes `dash` points long with `gap` points
// between them, 2 points thick, each side dashed from its start corner clockwise.
void dashed_outline(ImDrawList* list, ImVec2 a, ImVec2 b, Rgba colour, float dash, float gap);

// The modes' tool rows under the top bar: one line of tools with the chosen tool's options
// at its right end, or, where the options do not fit beside the tools, a second line
// under them that holds the options. A row tells which from its panel's height: a panel
// of two lines is exactly their height high.
inline constexpr float kToolRowLine = 52;
inline constexpr float kToolRowSecondLine = 48;
inline bool tool_row_two_lines() {
  const float h = ImGui::GetWindowHeight() - (kToolRowLine + kToolRowSecondLine);
  return h > -0.5f && h < 0.5f;
}
// The width of a tool tile (tool_tile) with this label.
float tool_tile_width(const char* label, bool selected);

// `icon` is one glyph of the "icons" family as UTF-8, or null for none. Labels are
// also the widgets' ids: use ImGui::PushID or a "##" suffix to tell equal labels apart.
Response big_button(const char* label, bool primary);
Response plain_button(const char* icon, const char* label, bool enabled);
Response accent_button(const char* icon, const char* label, bool enabled);
Response icon_button(const char* icon, const char* hover_text, float height, bool selected);
Response menu_item(const char* icon, const char* label, bool enabled);
// The tooltip of the tile just added (the item before it), below it (and below `top`):
// none from the click on until the pointer leaves it.
void tile_tooltip(const Response& r, bool pressed, const char* text, float top = 0);
// Places the popup `str_id` (opened in the current window) at `pos`, its point `pivot`
// there as for ImGui::SetNextWindowPos, or as near as keeps it inside the window. Size
// limits for the popup are set before this call.
void next_popup_inside(const char* str_id, ImVec2 pos, ImVec2 pivot = ImVec2(0, 0));
Response tool_tile(const char* icon, const char* label, const char* hover_text, bool selected,
                   std::optional<Rgba> accent = std::nullopt);
Response danger_button(const char* label, bool enabled);
Response color_swatch(Rgba colour, bool selected, const char* name);
Response toggle_switch(bool& on);
Response hint_label(const char* text);
// A full-width hairline between groups of menu rows.
void menu_separator();
// The index of the segment clicked in this frame, or none. Each segment is its label's
// width plus `pad` wide, the whole 4 more.
std::optional<std::size_t> segmented_control(const std::vector<std::string>& labels, std::size_t selected, float height,
                                             float pad = 28);

}  // namespace norvane
