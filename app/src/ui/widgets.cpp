#include "ui/widgets.h"

#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include <fmt/format.h>

#include "base/text.h"
#include "ui/layout_boxes.h"

namespace norvane {

namespace {

constexpr Rgba kWhite = rgb(255, 255, 255);
constexpr Rgba kWhite75{191, 191, 191, 191};

ImU32 col(Rgba c) { return to_imgui_u32(c); }

// The shown part of a label: "##" and what follows only tell equal labels apart.
const char* shown_end(const char* text) { return ImGui::FindRenderedTextEnd(text); }

float text_width(FontFamily family, float size, const char* text) {
  if (!text || !*text) return 0;
  return family_font(family, size)->CalcTextSizeA(size, FLT_MAX, 0.0f, text, shown_end(text)).x;
}

// Draws `text` with its box centred on `centre`.
void text_centred(ImDrawList* dl, FontFamily family, float size, ImVec2 centre, ImU32 colour, const char* text) {
  if (!text || !*text) return;
  ImFont* f = family_font(family, size);
  ImVec2 sz = f->CalcTextSizeA(size, FLT_MAX, 0.0f, text, shown_end(text));
  dl->AddText(f, size, ImVec2(std::round(centre.x - sz.x / 2), std::round(centre.y - sz.y / 2)), colour, text,
              shown_end(text));
}

// Draws `text` starting at x, vertically centred on y.
void text_left(ImDrawList* dl, FontFamily family, float size, float x, float y, ImU32 colour, const char* text) {
  if (!text || !*text) return;
  ImFont* f = family_font(family, size);
  ImVec2 sz = f->CalcTextSizeA(size, FLT_MAX, 0.0f, text, shown_end(text));
  dl->AddText(f, size, ImVec2(std::round(x), std::round(y - sz.y / 2)), colour, text, shown_end(text));
}

// Takes `size` at the cursor and gives it the click sense when enabled, the hover
// sense only otherwise (so it can neither be clicked nor take the keyboard focus).
Response interact(ImGuiID id, ImVec2 size, bool enabled) {
  Response r;
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  ImVec2 pos = window->DC.CursorPos;
  r.min = pos;
  r.max = ImVec2(pos.x + size.x, pos.y + size.y);
  if (window->SkipItems) return r;
  ImRect bb(r.min, r.max);
  ImGui::ItemSize(size);
  if (!enabled) ImGui::BeginDisabled();
  bool added = ImGui::ItemAdd(bb, id);
  if (added) {
    if (enabled) {
      r.clicked = ImGui::ButtonBehavior(bb, id, &r.hovered, &r.held);
    } else {
      r.hovered = ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled);
    }
  }
  if (!enabled) ImGui::EndDisabled();
  return r;
}

void hand_cursor_when(bool hovered) {
  if (hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
}

void tooltip(const Response& r, const char* text) {
  if (!r.hovered || !text || !*text) return;
  ImGui::SetTooltip("%s", text);
  note_layout_box(fmt::format("hover-text {}", text), r.min, r.max);
}

// A tooltip just below the widget from its left edge (kept inside the window), clear of
// what lies beside the widget in its row; below `top` when that is lower.
void tooltip_below(const Response& r, const char* text, float top = 0) {
  if (!r.hovered || !text || !*text) return;
  const float w = ImGui::CalcTextSize(text).x + 2 * ImGui::GetStyle().WindowPadding.x;
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  const float x = std::max(vp->Pos.x, std::min(r.min.x, vp->Pos.x + vp->Size.x - w));
  const float y = std::max(r.max.y, top) + 4;
  ImGui::SetNextWindowPos(ImVec2(x, y));
  ImGui::SetTooltip("%s", text);
  note_layout_box("tooltip", ImVec2(x, y),
                  ImVec2(x + w, y + ImGui::GetTextLineHeight() + 2 * ImGui::GetStyle().WindowPadding.y));
}

// An icon centred in a 16-point box at the start of the group, then the label 22
// points after the group's start (at the start without icon), the group centred.
void draw_content(ImDrawList* dl, const Response& r, const char* icon, const char* label, FontFamily label_family,
                  ImU32 colour) {
  bool has_icon = icon && *icon;
  bool has_label = label && *label && shown_end(label) != label;
  float label_w = text_width(label_family, 14, label);
  float group_w = has_label ? label_w + (has_icon ? 22.0f : 0.0f) : (has_icon ? 16.0f : 0.0f);
  float x0 = (r.min.x + r.max.x) / 2 - group_w / 2;
  float cy = (r.min.y + r.max.y) / 2;
  if (has_icon) text_centred(dl, FontFamily::Icons, 14, ImVec2(x0 + 8, cy), colour, icon);
  if (has_label) text_left(dl, label_family, 14, x0 + (has_icon ? 22.0f : 0.0f), cy, colour, label);
}

float ease_out_cubic(float t) {
  float u = 1.0f - t;
  return 1.0f - u * u * u;
}

}  // namespace

void tile_tooltip(const Response& r, bool pressed, const char* text, float top) {
  // The tile last pressed, while the pointer stays on it: its tooltip would come back
  // over what the click brought up (a tool's options).
  static ImGuiID quiet = 0;
  const ImGuiID id = ImGui::GetItemID();
  if (pressed) quiet = id;
  if (!r.hovered) {
    if (quiet == id) quiet = 0;
    return;
  }
  if (quiet != id) tooltip_below(r, text, top);
}

ImFont* family_font(FontFamily family, float size) {
  if (Gui* gui = Gui::current()) {
    if (ImFont* f = gui->font(family, size)) return f;
  }
  return ImGui::GetFont();
}

ImVec2 text_size(FontFamily family, float size, std::string_view text) {
  return family_font(family, size)->CalcTextSizeA(size, FLT_MAX, 0.0f, text.data(), text.data() + text.size());
}

void paint_text(ImDrawList* list, FontFamily family, float size, ImVec2 pos, Rgba colour, std::string_view text,
                const ImVec4* clip) {
  list->AddText(family_font(family, size), size, pos, to_imgui_u32(colour), text.data(), text.data() + text.size(),
                0.0f, clip);
}

void paint_soft_shadow(ImDrawList* list, ImVec2 min, ImVec2 max, const SoftShadow& s) {
  for (int i = s.steps; i >= 1; --i) {
    const float grow = s.blur * static_cast<float>(i) / s.steps / 2;
    const float alpha = s.peak * (1.0f - static_cast<float>(i - 1) / s.steps);
    list->AddRectFilled(ImVec2(min.x - grow, min.y + s.down - grow), ImVec2(max.x + grow, max.y + s.down + grow),
                        IM_COL32(0, 0, 0, static_cast<int>(std::clamp(alpha, 0.0f, 255.0f))),
                        std::min(s.radius + grow, s.radius_cap + grow));
  }
}

void dashed_outline(ImDrawList* list, ImVec2 a, ImVec2 b, Rgba colour, float dash, float gap) {
  const ImU32 c = to_imgui_u32(colour);
  const ImVec2 corners[5] = {a, ImVec2(b.x, a.y), b, ImVec2(a.x, b.y), a};
  for (int side = 0; side < 4; ++side) {
    const ImVec2 p = corners[side], q = corners[side + 1];
    const float len = std::hypot(q.x - p.x, q.y - p.y);
    if (len <= 0) continue;
    const ImVec2 d((q.x - p.x) / len, (q.y - p.y) / len);
    for (float t = 0; t < len; t += dash + gap) {
      const float e = std::min(t + dash, len);
      list->AddLine(ImVec2(p.x + d.x * t, p.y + d.y * t), ImVec2(p.x + d.x * e, p.y + d.y * e), c, 2);
    }
  }
}

const WidgetPalette& widget_palette(bool dark) {
  static const WidgetPalette light{rgb(255, 255, 255), rgb(240, 240, 240), rgb(230, 230, 230),
                                   rgb(227, 227, 227), rgb(27, 27, 27),    rgb(92, 92, 92),
                                   rgb(138, 138, 138), rgb(31, 138, 122),  rgb(217, 238, 234)};
  static const WidgetPalette dark_p{rgb(45, 45, 45),    rgb(51, 51, 51),    rgb(60, 60, 60),
                                    rgb(56, 56, 56),    rgb(243, 243, 243), rgb(197, 197, 197),
                                    rgb(143, 143, 143), rgb(59, 179, 160),  rgb(30, 64, 59)};
  return dark ? dark_p : light;
}

bool widgets_dark() {
  Gui* gui = Gui::current();
  return gui && gui->dark();
}

Response big_button(const char* label, bool primary) {
  Response r = interact(ImGui::GetID(label), ImVec2(220, 40), true);
  const WidgetPalette& p = widget_palette(widgets_dark());
  ImDrawList* dl = ImGui::GetWindowDrawList();
  ImVec2 centre((r.min.x + r.max.x) / 2, (r.min.y + r.max.y) / 2);
  if (primary) {
    dl->AddRectFilled(r.min, r.max, col(r.hovered ? kAccentFillHovered : kAccentFill), 6);
    text_centred(dl, FontFamily::Semibold, 15, centre, col(kWhite), label);
  } else {
    dl->AddRectFilled(r.min, r.max, col(r.hovered ? p.face_hovered : p.face), 6);
    dl->AddRect(ImVec2(r.min.x + 0.5f, r.min.y + 0.5f), ImVec2(r.max.x - 0.5f, r.max.y - 0.5f), col(p.outline), 6, 0,
                1);
    text_centred(dl, FontFamily::Proportional, 15, centre, col(p.text), label);
  }
  hand_cursor_when(r.hovered);
  return r;
}

Response plain_button(const char* icon, const char* label, bool enabled) {
  bool has_label = label && *label && shown_end(label) != label;
  bool has_icon = icon && *icon;
  float w = has_label
                ? std::max(64.0f, text_width(FontFamily::Proportional, 14, label) + (has_icon ? 22.0f : 0.0f) + 24)
                : 32.0f;
  ImGuiID id = (label && *label) ? ImGui::GetID(label) : ImGui::GetID(icon ? icon : "##plain");
  Response r = interact(id, ImVec2(w, 32), enabled);
  const WidgetPalette& p = widget_palette(widgets_dark());
  Rgba face = p.face;
  if (enabled && r.held)
    face = p.face_pressed;
  else if (enabled && r.hovered)
    face = p.face_hovered;
  ImDrawList* dl = ImGui::GetWindowDrawList();
  dl->AddRectFilled(r.min, r.max, col(face), 6);
  dl->AddRect(ImVec2(r.min.x + 0.5f, r.min.y + 0.5f), ImVec2(r.max.x - 0.5f, r.max.y - 0.5f), col(p.outline), 6, 0, 1);
  draw_content(dl, r, icon, label, FontFamily::Proportional, col(enabled ? p.text : p.disabled));
  return r;
}

Response accent_button(const char* icon, const char* label, bool enabled) {
  bool has_icon = icon && *icon;
  float w = std::max(80.0f, text_width(FontFamily::Semibold, 14, label) + (has_icon ? 22.0f : 0.0f) + 28);
  Response r = interact(ImGui::GetID(label), ImVec2(w, 32), enabled);
  bool dark = widgets_dark();
  Rgba fill = dark ? rgb(46, 69, 65) : rgb(181, 211, 206);
  if (enabled) fill = r.held ? kAccentFillPressed : r.hovered ? kAccentFillHovered : kAccentFill;
  ImDrawList* dl = ImGui::GetWindowDrawList();
  dl->AddRectFilled(r.min, r.max, col(fill), 6);
  draw_content(dl, r, icon, label, FontFamily::Semibold, col(enabled ? kWhite : kWhite75));
  hand_cursor_when(r.hovered && enabled);
  return r;
}

Response icon_button(const char* icon, const char* hover_text, float height, bool selected) {
  ImGui::PushID(icon ? icon : "");
  Response r = interact(ImGui::GetID(hover_text ? hover_text : "##icon"), ImVec2(44, height), true);
  ImGui::PopID();
  const WidgetPalette& p = widget_palette(widgets_dark());
  float box_h = std::min(height, 32.0f);
  ImVec2 centre((r.min.x + r.max.x) / 2, (r.min.y + r.max.y) / 2);
  ImVec2 bmin(centre.x - 18, centre.y - box_h / 2), bmax(centre.x + 18, centre.y + box_h / 2);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  if (selected)
    dl->AddRectFilled(bmin, bmax, col(p.selected_box), 6);
  else if (r.held)
    dl->AddRectFilled(bmin, bmax, col(p.face_pressed), 6);
  else if (r.hovered)
    dl->AddRectFilled(bmin, bmax, col(p.face_hovered), 6);
  text_centred(dl, FontFamily::Icons, 16, centre, col(selected ? p.accent : p.secondary), icon);
  tooltip(r, hover_text);
  return r;
}

namespace {

constexpr float kMenuRow = 32;  // a menu row's full height

// What a menu keeps in its window's memory: the frame its rows were last counted in,
// how many rows it drew then, and the step between them.
const ImGuiID kRowsFrameKey = ImHashStr("menu rows: frame");
const ImGuiID kRowsCountKey = ImHashStr("menu rows: count");
const ImGuiID kRowsStepKey = ImHashStr("menu rows: step");

float full_menu_step() { return kMenuRow + ImGui::GetStyle().ItemSpacing.y; }

// The step the menu's rows take this frame: from the rows it drew in the frame before
// and the height `content` all it drew then took, so that it fits the window. A menu
// opened again has no content height yet (the toolkit measures it anew); it keeps its
// last step.
float fitted_menu_step(const ImGuiWindow* window, float content) {
  constexpr float kLeast = 22;
  const ImGuiStorage& kept = window->StateStorage;
  const float full = full_menu_step();
  const int rows = kept.GetInt(kRowsCountKey, 0);
  const float step = kept.GetFloat(kRowsStepKey, full);
  if (rows <= 0 || content <= 0) return step;
  // The room a popup has: the window's height, less the toolkit's own margins.
  const float room = ImGui::GetIO().DisplaySize.y - 2 * window->WindowPadding.y - 8;
  const float rest = content - static_cast<float>(rows) * step;
  return std::clamp(std::floor((room - rest) / static_cast<float>(rows)), kLeast, full);
}

// The step from one row of the current menu to the next: 32 points and the spacing
// after them, or less (down to 22) where the menu would not fit otherwise. Worked out at
// the menu's first row of a frame. (Popups are placed inside the window: next_popup_inside.)
float menu_row_step() {
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  ImGuiStorage& kept = window->StateStorage;
  const int frame = ImGui::GetFrameCount();
  if (kept.GetInt(kRowsFrameKey, -1) != frame) {
    kept.SetFloat(kRowsStepKey, fitted_menu_step(window, window->ContentSize.y));
    kept.SetInt(kRowsCountKey, 0);
    kept.SetInt(kRowsFrameKey, frame);
  }
  kept.SetInt(kRowsCountKey, kept.GetInt(kRowsCountKey, 0) + 1);
  return kept.GetFloat(kRowsStepKey, full_menu_step());
}

}  // namespace

void next_popup_inside(const char* str_id, ImVec2 pos, ImVec2 pivot) {
  // The popup's window as the toolkit names it, with its size of the frame before.
  char name[32];
  ImFormatString(name, sizeof name, "##Popup_%08x", ImGui::GetID(str_id));
  ImVec2 size(0, 0);
  if (ImGuiWindow* window = ImGui::FindWindowByName(name)) {
    // The size it takes in this frame: its height fitted to what it drew in the frame
    // before, within the limits set for it before this call (its width is the one it
    // has, or is given). A popup opened again is measured unseen.
    size = window->Size;
    if (window->WasActive) size.y = ImGui::CalcWindowNextAutoFitSize(window).y;
    // A menu whose rows change their step this frame changes its size with them, and a
    // place worked out from the size before would move it a frame later: the frame is
    // drawn unseen, and the menu shows from the next, placed from the size it keeps.
    // (Before the popup begins, what it drew in the frame before is where its cursor went.)
    const float drawn = std::floor(window->DC.CursorMaxPos.y - window->DC.CursorStartPos.y);
    if (window->WasActive && window->StateStorage.GetInt(kRowsCountKey, 0) > 0 &&
        fitted_menu_step(window, drawn) != window->StateStorage.GetFloat(kRowsStepKey, full_menu_step()))
      // (The toolkit counts this frame off before it asks whether the popup is hidden.)
      window->HiddenFramesCannotSkipItems = std::max<ImS8>(window->HiddenFramesCannotSkipItems, 2);
  }
  const ImVec2 display = ImGui::GetIO().DisplaySize;
  ImVec2 at(pos.x - pivot.x * size.x, pos.y - pivot.y * size.y);
  at.x = std::max(0.0f, std::min(at.x, display.x - size.x));
  at.y = std::max(0.0f, std::min(at.y, display.y - size.y));
  ImGui::SetNextWindowPos(at);
}

Response menu_item(const char* icon, const char* label, bool enabled) {
  float w = std::max(ImGui::GetContentRegionAvail().x, 200.0f);
  // A shorter step than the full one leaves out the spacing after the row.
  const float step = menu_row_step(), full = kMenuRow + ImGui::GetStyle().ItemSpacing.y;
  Response r = interact(ImGui::GetID(label), ImVec2(w, step < full ? step : kMenuRow), enabled);
  if (step < full) ImGui::GetCurrentWindow()->DC.CursorPos.y -= ImGui::GetStyle().ItemSpacing.y;
  note_layout_box(fmt::format("menu-row {}", std::string_view(label, shown_end(label))), r.min, r.max);
  const WidgetPalette& p = widget_palette(widgets_dark());
  ImDrawList* dl = ImGui::GetWindowDrawList();
  if (enabled && r.hovered) dl->AddRectFilled(r.min, r.max, col(p.face_hovered), 4);
  float cy = (r.min.y + r.max.y) / 2;
  if (icon && *icon)
    text_centred(dl, FontFamily::Icons, 14, ImVec2(r.min.x + 18, cy), col(enabled ? p.secondary : p.disabled), icon);
  text_left(dl, FontFamily::Proportional, 14, r.min.x + 40, cy, col(enabled ? p.text : p.disabled), label);
  if (r.clicked && (ImGui::GetCurrentWindow()->Flags & ImGuiWindowFlags_Popup)) ImGui::CloseCurrentPopup();
  return r;
}

float tool_tile_width(const char* label, bool selected) {
  return std::max(56.0f, text_width(selected ? FontFamily::Semibold : FontFamily::Proportional, 12, label) + 16);
}

Response tool_tile(const char* icon, const char* label, const char* hover_text, bool selected,
                   std::optional<Rgba> accent) {
  bool dark = widgets_dark();
  const WidgetPalette& p = widget_palette(dark);
  FontFamily label_family = selected ? FontFamily::Semibold : FontFamily::Proportional;
  float w = tool_tile_width(label, selected);
  Response r = interact(ImGui::GetID(label), ImVec2(w, 48), true);
  Rgba tint = accent.value_or(p.accent);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  ImVec2 hmin(r.min.x + 2, r.min.y + 1), hmax(r.max.x - 2, r.max.y - 1);
  if (selected)
    dl->AddRectFilled(hmin, hmax, col(scaled(tint, dark ? 0.22f : 0.16f)), 6);
  else if (r.held)
    dl->AddRectFilled(hmin, hmax, col(p.face_pressed), 6);
  else if (r.hovered)
    dl->AddRectFilled(hmin, hmax, col(p.face_hovered), 6);
  float cx = (r.min.x + r.max.x) / 2;
  text_centred(dl, FontFamily::Icons, 17, ImVec2(cx, r.min.y + 17), col(selected ? tint : p.text), icon);
  text_centred(dl, label_family, 12, ImVec2(cx, r.max.y - 11), col(selected ? tint : p.secondary), label);
  const ImVec2 ls = text_size(label_family, 12, label);
  note_layout_box(std::string("tile ") + label, hmin, hmax);
  if (selected) note_layout_box(std::string("tile-selected ") + label, hmin, hmax);
  note_layout_box(std::string("tile-label ") + label, ImVec2(cx - ls.x / 2, r.max.y - 11 - ls.y / 2),
                  ImVec2(cx + ls.x / 2, r.max.y - 11 + ls.y / 2));
  hand_cursor_when(r.hovered);
  // A click acts at once: the tooltip would only cover what the click brings up. It
  // shows below the tool row's panel, clear of the options on the row's second line.
  tile_tooltip(r, r.clicked, hover_text, ImGui::GetWindowPos().y + ImGui::GetWindowHeight());
  return r;
}

std::string fit_line(float size, std::string_view text, float width) {
  return shorten_at_word(text, width,
                         [size](std::string_view t) { return text_size(FontFamily::Proportional, size, t).x; });
}

std::string fit_with_ellipsis(FontFamily family, float size, std::string_view text, float width) {
  if (text_size(family, size, text).x <= width) return std::string(text);
  std::string shown(text);
  while (!shown.empty()) {
    // One character off the end: its continuation bytes, then its first byte.
    while (!shown.empty() && (static_cast<unsigned char>(shown.back()) & 0xC0) == 0x80) shown.pop_back();
    if (!shown.empty()) shown.pop_back();
    if (text_size(family, size, shown + "…").x <= width) return shown + "…";
  }
  return text_size(family, size, "…").x <= width ? std::string("…") : std::string();
}

void whole_text_tooltip(std::string_view shown, std::string_view whole, ImVec2 min, ImVec2 max) {
  if (shown != whole && ImGui::IsMouseHoveringRect(min, max))
    ImGui::SetTooltip("%.*s", static_cast<int>(whole.size()), whole.data());
}

Response danger_button(const char* label, bool enabled) {
  float w = std::max(80.0f, text_width(FontFamily::Semibold, 14, label) + 28);
  Response r = interact(ImGui::GetID(label), ImVec2(w, 32), enabled);
  Rgba fill = !enabled ? kDangerFillDisabled : r.hovered ? kDangerFillHovered : kDangerFill;
  ImDrawList* dl = ImGui::GetWindowDrawList();
  dl->AddRectFilled(r.min, r.max, col(fill), 6);
  text_centred(dl, FontFamily::Semibold, 14, ImVec2((r.min.x + r.max.x) / 2, (r.min.y + r.max.y) / 2), col(kWhite),
               label);
  return r;
}

Response color_swatch(Rgba colour, bool selected, const char* name) {
  std::string id =
      fmt::format("##swatch{:02x}{:02x}{:02x}{:02x}{}", colour.r, colour.g, colour.b, colour.a, name ? name : "");
  Response r = interact(ImGui::GetID(id.c_str()), ImVec2(36, 44), true);
  const WidgetPalette& p = widget_palette(widgets_dark());
  ImDrawList* dl = ImGui::GetWindowDrawList();
  ImVec2 c((r.min.x + r.max.x) / 2, (r.min.y + r.max.y) / 2);
  if (selected)
    dl->AddCircle(c, 15, col(p.accent), 0, 2);
  else if (r.hovered)
    dl->AddCircle(c, 15, col(p.outline), 0, 1);
  dl->AddCircleFilled(c, 11, col(colour));
  dl->AddCircle(c, 11, col(Rgba{0, 0, 0, 40}), 0, 1);
  hand_cursor_when(r.hovered);
  tooltip(r, name);
  return r;
}

Response toggle_switch(bool& on) {
  ImGui::PushID(&on);
  ImGuiID id = ImGui::GetID("##switch");
  Response r = interact(id, ImVec2(44, 28), true);
  ImGui::PopID();
  if (r.clicked) {
    on = !on;
    r.changed = true;
  }
  // The knob slides over 1/12 s with a cubic ease-out; its colour changes at once.
  constexpr float kAnimTime = 1.0f / 12.0f;
  ImGuiStorage* storage = ImGui::GetStateStorage();
  float* pos = storage->GetFloatRef(id, on ? 1.0f : 0.0f);
  float target = on ? 1.0f : 0.0f;
  float step = ImGui::GetIO().DeltaTime / kAnimTime;
  *pos = *pos < target ? std::min(target, *pos + step) : std::max(target, *pos - step);
  if (*pos != target) {
    if (Gui* gui = Gui::current()) gui->request_repaint();
  }
  float t = on ? ease_out_cubic(*pos) : 1.0f - ease_out_cubic(1.0f - *pos);

  const WidgetPalette& p = widget_palette(widgets_dark());
  ImDrawList* dl = ImGui::GetWindowDrawList();
  ImVec2 c((r.min.x + r.max.x) / 2, (r.min.y + r.max.y) / 2);
  ImVec2 tmin(c.x - 20, c.y - 10), tmax(c.x + 20, c.y + 10);
  if (on)
    dl->AddRectFilled(tmin, tmax, col(kAccentFill), 10);
  else
    dl->AddRect(ImVec2(tmin.x + 0.5f, tmin.y + 0.5f), ImVec2(tmax.x - 0.5f, tmax.y - 0.5f), col(p.secondary), 10, 0, 1);
  float knob_x = (tmin.x + 10) + t * (40 - 20);
  dl->AddCircleFilled(ImVec2(knob_x, c.y), r.hovered ? 6.0f : 5.0f, col(on ? kWhite : p.secondary));
  return r;
}

Response hint_label(const char* text) {
  const WidgetPalette& p = widget_palette(widgets_dark());
  Gui* gui = Gui::current();
  if (gui) gui->push_font(FontFamily::Proportional, 12);
  ImGui::PushStyleColor(ImGuiCol_Text, to_imgui(p.secondary));
  ImGui::TextWrapped("%s", text);
  ImGui::PopStyleColor();
  if (gui) gui->pop_font();
  Response r;
  r.min = ImGui::GetItemRectMin();
  r.max = ImGui::GetItemRectMax();
  r.hovered = ImGui::IsItemHovered();
  return r;
}

void menu_separator() {
  ImVec2 p = ImGui::GetCursorScreenPos();
  float w = ImGui::GetContentRegionAvail().x;
  ImGui::Dummy(ImVec2(w, 1));
  ImGui::GetWindowDrawList()->AddLine(ImVec2(p.x, p.y + 0.5f), ImVec2(p.x + w, p.y + 0.5f),
                                      col(widgets_dark() ? rgb(51, 51, 51) : rgb(234, 234, 234)), 1);
}

std::optional<std::size_t> segmented_control(const std::vector<std::string>& labels, std::size_t selected, float height,
                                             float pad) {
  std::vector<float> widths;
  float total = 4;
  for (const auto& l : labels) {
    float w = text_width(FontFamily::Proportional, 14, l.c_str()) + pad;
    widths.push_back(w);
    total += w;
  }
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  ImVec2 origin = window->DC.CursorPos;
  ImGui::ItemSize(ImVec2(total, height));
  if (window->SkipItems) return std::nullopt;
  bool dark = widgets_dark();
  const WidgetPalette& p = widget_palette(dark);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  ImVec2 tmax(origin.x + total, origin.y + height);
  dl->AddRectFilled(origin, tmax, col(dark ? rgb(43, 43, 43) : rgb(238, 238, 238)), 7);
  dl->AddRect(ImVec2(origin.x + 0.5f, origin.y + 0.5f), ImVec2(tmax.x - 0.5f, tmax.y - 0.5f), col(p.outline), 7, 0, 1);
  std::optional<std::size_t> clicked;
  ImGuiID area = ImGui::GetID("##segments");
  float x = origin.x + 2;
  for (std::size_t i = 0; i < labels.size(); ++i) {
    ImRect bb(ImVec2(x, origin.y + 2), ImVec2(x + widths[i], origin.y + height - 2));
    ImGui::PushOverrideID(area);
    ImGui::PushID(static_cast<int>(i));
    ImGuiID id = ImGui::GetID(labels[i].c_str());
    ImGui::PopID();
    ImGui::PopID();
    bool hovered = false, held = false;
    if (ImGui::ItemAdd(bb, id) && ImGui::ButtonBehavior(bb, id, &hovered, &held)) clicked = i;
    ImVec2 centre((bb.Min.x + bb.Max.x) / 2, (bb.Min.y + bb.Max.y) / 2);
    if (i == selected) {
      dl->AddRectFilled(bb.Min, bb.Max, col(p.face), 6);
      dl->AddRect(ImVec2(bb.Min.x + 0.5f, bb.Min.y + 0.5f), ImVec2(bb.Max.x - 0.5f, bb.Max.y - 0.5f), col(p.outline), 6,
                  0, 1);
      text_centred(dl, FontFamily::Semibold, 14, centre, col(p.accent), labels[i].c_str());
    } else {
      if (hovered) dl->AddRectFilled(bb.Min, bb.Max, col(p.face_hovered), 6);
      text_centred(dl, FontFamily::Proportional, 14, centre, col(p.secondary), labels[i].c_str());
    }
    x += widths[i];
  }
  return clicked;
}

}  // namespace norvane
