/*
 * Draws the tool row from left to right in each frame and reads its clicks as it goes. The
 * selected pages are first narrowed to those that exist, and that list decides which buttons
 * respond and where an insertion goes. Turn, delete and extract clicks are held until the drawing
 * is done, while the Insert and Split popups run their contents inside the row. Whether each popup
 * was up is carried from frame to frame in the toolkit's storage. The remaining space between the
 * two groups decides whether the middle line appears.
 */
#include "modes/pages/pages_toolbar.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>
#include <imgui.h>

#include "app/app_state.h"
#include "modes/pages/grid_layout.h"
#include "modes/pages/page_ops.h"
#include "modes/pages/pages_ui.h"
#include "modes/pages/split_popover.h"
#include "ui/widgets.h"

namespace norvane {

namespace {

// row_colours fills these by position, so a change of order here has to be made in both of its
// tables too.
struct RowColours {
  Rgba icon, secondary, danger, disabled, hover, pressed;
};

// The disabled colours have an alpha of 153 out of 255, so they are 60% opaque and let the panel
// show through.
RowColours row_colours(bool dark) {
  if (dark)
    return {{243, 243, 243, 255}, {197, 197, 197, 255}, {255, 123, 107, 255},
            {143, 143, 143, 153}, {51, 51, 51, 255},    {60, 60, 60, 255}};
  return {{27, 27, 27, 255},    {92, 92, 92, 255},    {196, 43, 28, 255},
          {138, 138, 138, 153}, {240, 240, 240, 255}, {230, 230, 230, 255}};
}

// Rounds to the nearest 1/32 of a point: 10.02 * 32 = 320.64 becomes 321, which gives 10.03125.
float snap(float v) { return std::round(v * 32) / 32; }

// The same string opens the popup, begins it and forms its two storage keys, so all of these must
// use the constant.
constexpr const char* kInsertPopup = "##pages-insert";
constexpr const char* kSplitPopup = "##pages-split";

// A popup that its button opens and closes: a press on the button while the popup is
// up closes it (the toolkit closes popups at a press elsewhere), and the click that
// follows must not open it again.
void toggle_popup(const char* name, const Response& button) {
  // Both keys come from the current ID stack, so this and remember_popup must run in the same
  // window at the same ID level. It must also directly follow its button, because IsItemActivated
  // asks about the last item.
  ImGuiStorage* memory = ImGui::GetStateStorage();
  const ImGuiID was_open = ImGui::GetID((std::string(name) + "-was-open").c_str());
  const ImGuiID closing = ImGui::GetID((std::string(name) + "-closing").c_str());
  // By the time of the release, remember_popup has already stored that the popup is closed. The
  // press therefore copies the earlier state into its own flag, which lasts until the click. If
  // the press is let go elsewhere, the flag stays set until the next press overwrites it.
  if (ImGui::IsItemActivated()) memory->SetBool(closing, memory->GetBool(was_open, false));
  if (button.clicked) {
    if (!memory->GetBool(closing, false)) ImGui::OpenPopup(name);
    memory->SetBool(closing, false);
  }
}

// Runs after the popup's own code in the frame, so the next frame's press finds the state from
// before that press closed the popup.
void remember_popup(const char* name) {
  ImGui::GetStateStorage()->SetBool(ImGui::GetID((std::string(name) + "-was-open").c_str()), ImGui::IsPopupOpen(name));
}

// The thumbnail size: a plain track filled up to its handle.
void size_slider(AppState& app, Doc& doc, ImVec2 min, ImVec2 max, const RowColours& c, bool dark) {
  // A reference into the document's state, so that set_thumbnail_size can update the cached size
  // along with the settings.
  float& cached = doc.pages.thumb_size;
  const float value = thumbnail_size(app.shared.prefs, cached);
  ImGui::SetCursorScreenPos(min);
  ImGui::InvisibleButton("##thumb-size", ImVec2(max.x - min.x, max.y - min.y));
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("Thumbnail size");
  // The track is inset by the handle's radius at both ends, which keeps the handle inside the box.
  // A box 130 wide has a track of 114.
  const float knob = 8, left = min.x + knob, right = max.x - knob;
  if (ImGui::IsItemActive()) {
    // The clamp holds the size at its limits while the pointer is dragged past an end, and the
    // divisor of at least 1 covers a box too narrow for a track. On a track of 114, a pointer 57
    // from its left end gives 0.5, halfway between kThumbMin and kThumbMax.
    const float t = std::clamp((ImGui::GetIO().MousePos.x - left) / std::max(right - left, 1.0f), 0.0f, 1.0f);
    const float next = kThumbMin + t * (kThumbMax - kThumbMin);
    if (next != value) set_thumbnail_size(app.shared.prefs, cached, next);
  }
  // The size is read again so that the handle is placed by a change made just above, not by the
  // value from before it.
  const float t = (thumbnail_size(app.shared.prefs, cached) - kThumbMin) / (kThumbMax - kThumbMin);
  const float y = (min.y + max.y) / 2, x = left + t * (right - left);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const Rgba accent = dark ? Rgba{59, 179, 160, 255} : Rgba{31, 138, 122, 255};
  const Rgba track = dark ? Rgba{90, 90, 90, 255} : Rgba{189, 189, 189, 255};
  dl->AddRectFilled(ImVec2(left, y - 2), ImVec2(right, y + 2), to_imgui_u32(track), 2);
  dl->AddRectFilled(ImVec2(left, y - 2), ImVec2(x, y + 2), to_imgui_u32(accent), 2);
  dl->AddCircleFilled(ImVec2(x, y), knob, to_imgui_u32(accent));
  (void)c;
}

// Centres the glyph in a box 22 wide and 44 high whatever its size, so a caller passes the row's
// middle less 22 as the top.
void glyph_box(ImVec2 min, float size, const char* glyph, Rgba colour) {
  const ImVec2 ts = text_size(FontFamily::Icons, size, glyph);
  paint_text(ImGui::GetWindowDrawList(), FontFamily::Icons, size,
             ImVec2(min.x + (22 - ts.x) / 2, min.y + (44 - ts.y) / 2), colour, glyph);
}

}  // namespace

// Returns 17 points from 25 to 170 degrees on a circle of radius 6.5, whose centre is shifted by
// (1.5, -0.5). The sine is subtracted because y grows downwards on screen. For left, the last
// point is about (c.x - 4.9, c.y - 1.6); for right, d mirrors every x about c.x.
std::vector<ImVec2> rotate_icon_arc(ImVec2 c, bool left) {
  const float d = left ? 1.0f : -1.0f;
  const ImVec2 o(c.x + 1.5f * d, c.y - 0.5f);
  std::vector<ImVec2> points;
  for (int k = 0; k <= 16; ++k) {
    const double theta = (25.0 + k * 145.0 / 16) * 3.14159265358979323846 / 180;
    points.emplace_back(o.x + d * 6.5f * static_cast<float>(std::cos(theta)),
                        o.y - 6.5f * static_cast<float>(std::sin(theta)));
  }
  return points;
}

// (hx, hy) is the unit direction in which the arc is moving at its last point, 170 degrees. The
// two ends lie 4 points back from the tip, turned 0.6 radians to either side, so a new end angle
// for the arc needs a new direction here.
std::pair<ImVec2, ImVec2> rotate_icon_arrow_ends(ImVec2 c, bool left) {
  const float d = left ? 1.0f : -1.0f;
  const ImVec2 p = rotate_icon_arc(c, left).back();
  const float hx = -0.1736483f * d, hy = 0.9848077f, a = 0.6f;
  auto turned = [&](float alpha) {
    return ImVec2(hx * std::cos(alpha) - hy * std::sin(alpha), hx * std::sin(alpha) + hy * std::cos(alpha));
  };
  const ImVec2 u = turned(a), v = turned(-a);
  return {ImVec2(p.x - 4 * u.x, p.y - 4 * u.y), ImVec2(p.x - 4 * v.x, p.y - 4 * v.y)};
}

void paint_rotate_icon(ImDrawList* list, ImVec2 c, bool left, Rgba colour) {
  const float d = left ? 1.0f : -1.0f;
  const ImU32 col = to_imgui_u32(colour);
  // Mirroring swaps the outline's sides, so min and max put them back in order: c.x - 2.5 to c.x +
  // 7 for left, c.x - 7 to c.x + 2.5 for right.
  const float x0 = std::min(c.x - 2.5f * d, c.x + 7 * d), x1 = std::max(c.x - 2.5f * d, c.x + 7 * d);
  list->AddRect(ImVec2(x0, c.y - 0.5f), ImVec2(x1, c.y + 8.5f), col, 1, 0, 1.4f);
  const std::vector<ImVec2> arc = rotate_icon_arc(c, left);
  list->AddPolyline(arc.data(), static_cast<int>(arc.size()), col, 0, 1.4f);
  const auto [e1, e2] = rotate_icon_arrow_ends(c, left);
  list->AddLine(arc.back(), e1, col, 1.4f);
  list->AddLine(arc.back(), e2, col, 1.4f);
}

Response pages_tool_button(const char* icon, const char* label, const char* hover_text, bool enabled,
                           std::optional<Rgba> colour) {
  const bool dark = widgets_dark();
  const RowColours c = row_colours(dark);
  const ImVec2 ls = text_size(FontFamily::Proportional, 12, label);
  // The tile grows with its label but is at least 56 wide: a label of 30 gives 56, one of 50 gives
  // 66.
  const float w = std::max(ls.x + 16, 56.0f), h = 48;
  Response r;
  r.min = ImGui::GetCursorScreenPos();
  r.max = ImVec2(r.min.x + w, r.min.y + h);
  // The label tells apart the "##tool" buttons of one row, so two tiles at the same ID level need
  // different labels.
  ImGui::PushID(label);
  const bool pressed = ImGui::InvisibleButton("##tool", ImVec2(w, h));
  r.hovered = ImGui::IsItemHovered();
  r.held = ImGui::IsItemActive();
  // Hovering and holding are reported for a disabled tile as well, so it can still show its hover
  // text; just the click is held back.
  r.clicked = enabled && pressed;
  ImGui::PopID();
  // Below the tile, not at the pointer, where it would cover the next tiles' labels.
  tile_tooltip(r, pressed, hover_text);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  if (enabled && r.held && r.hovered)
    dl->AddRectFilled(ImVec2(r.min.x + 2, r.min.y + 1), ImVec2(r.max.x - 2, r.max.y - 1), to_imgui_u32(c.pressed), 6);
  else if (enabled && r.hovered)
    dl->AddRectFilled(ImVec2(r.min.x + 2, r.min.y + 1), ImVec2(r.max.x - 2, r.max.y - 1), to_imgui_u32(c.hover), 6);
  if (enabled && r.hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  Rgba icon_c = colour.value_or(c.icon), label_c = colour.value_or(c.secondary);
  // Being disabled wins over a colour passed in, so the red Delete tile turns grey too.
  if (!enabled) icon_c = label_c = c.disabled;
  const ImVec2 centre((r.min.x + r.max.x) / 2, r.min.y + 17);
  const std::string_view name(icon);
  if (name == "rotate-left" || name == "rotate-right") {
    paint_rotate_icon(dl, centre, name == "rotate-left", icon_c);
  } else {
    const ImVec2 is = text_size(FontFamily::Icons, 17, icon);
    paint_text(dl, FontFamily::Icons, 17, ImVec2(centre.x - is.x / 2, centre.y - is.y / 2), icon_c, icon);
  }
  paint_text(dl, FontFamily::Proportional, 12, ImVec2(centre.x - ls.x / 2, r.max.y - 11 - ls.y / 2), label_c, label);
  return r;
}

// Expects the targets in ascending order, as the last one is taken as the insertion point. With 5
// pages and targets {1, 3}, everything is enabled and insertion follows page 3; with no targets it
// follows page 4. Delete is off when all 5 are targets, so that a page remains. The test for 0
// pages keeps the unsigned subtraction from wrapping.
ToolRowState tool_row_state(std::uint64_t page_count, const std::vector<std::uint64_t>& targets) {
  ToolRowState s;
  s.turn = s.extract = !targets.empty();
  s.remove = !targets.empty() && targets.size() < page_count;
  s.split = page_count >= 2;
  s.insert_after = targets.empty() ? (page_count == 0 ? 0 : page_count - 1) : targets.back();
  return s;
}

std::string tool_row_middle_text(std::uint64_t selected) {
  if (selected < 2) return "Drag pages to reorder them. Drop PDFs or images between pages to add them.";
  return fmt::format("{} pages selected", selected);
}

// The left limit wins when the text is wider than its room. With centre 400, room 350 to 700 and
// width 300, x goes from 250 to 350; with width 400, the right limit asks for 300 but x stays at
// 350.
float tool_row_middle_x(float row_centre, float text_width, float left, float right) {
  float x = row_centre - text_width / 2;
  if (x < left) x = left;
  if (x + text_width > right) x = std::max(right - text_width, left);
  return x;
}

void pages_tool_row(AppState& app, Doc& doc) {
  const bool dark = widgets_dark();
  const RowColours c = row_colours(dark);
  const std::uint64_t count = doc.file.page_count();
  // Every page that exists among the targets.
  std::vector<std::uint64_t> targets;
  for (std::uint64_t p : pages_selection_list(pages_sel(doc)))
    if (p < count) targets.push_back(p);
  const ToolRowState st = tool_row_state(count, targets);

  // The row over the panel's whole area, at least 52 high.
  const ImVec2 wpos = ImGui::GetWindowPos(), wsize = ImGui::GetWindowSize();
  const float x0 = snap(ImGui::GetCursorScreenPos().x), top = snap(wpos.y);
  const float x1 = snap(wpos.x + ImGui::GetWindowContentRegionMax().x), bottom = snap(top + std::max(wsize.y, 52.0f));
  // Half of a tile's height of 48, which centres the tiles in the row.
  const float button_top = (top + bottom) / 2 - 24;

  // Left group.
  float x = x0;
  auto place = [&]() { ImGui::SetCursorScreenPos(ImVec2(x, button_top)); };
  auto next = [&](const Response& r) { x = r.max.x + 2; };
  // No turn, delete or extract from these buttons can change the document between the reading of
  // the targets and the end of the drawing.
  std::optional<std::int32_t> turn;
  place();
  Response r = pages_tool_button("rotate-left", "Left", "Rotate left (Ctrl+L)", st.turn);
  if (r.clicked) turn = -90;
  next(r);
  place();
  r = pages_tool_button("rotate-right", "Right", "Rotate right (Ctrl+R)", st.turn);
  if (r.clicked) turn = 90;
  next(r);
  place();
  r = pages_tool_button("\xEE\x9D\x8D", "Delete", "Delete the selected pages (Delete)", st.remove, c.danger);
  const bool remove = r.clicked;
  next(r);
  place();
  r = pages_tool_button("\xEE\xA3\xB4", "Insert", "Insert pages after the selection", true);
  // The button has already popped its own ID, so the popup is opened at the ID level at which
  // BeginPopup looks for it further down.
  toggle_popup(kInsertPopup, r);
  const ImVec2 insert_below(r.min.x, r.max.y);
  next(r);
  place();
  r = pages_tool_button("\xEE\xA3\x88", "Extract", "Save the selected pages as a new PDF", st.extract);
  const bool extract = r.clicked;
  next(r);
  place();
  r = pages_tool_button("\xEE\xA3\x86", "Split", "Split into several PDFs", st.split);
  if (st.split) toggle_popup(kSplitPopup, r);
  const ImVec2 split_below(r.min.x, r.max.y);
  const float left_end = r.max.x;

  // The automation's request to open a popup.
  if (doc.pages.popover_request == "insert") {
    doc.pages.popover_request.reset();
    ImGui::OpenPopup(kInsertPopup);
  } else if (doc.pages.popover_request == "split") {
    doc.pages.popover_request.reset();
    if (st.split) ImGui::OpenPopup(kSplitPopup);
  }

  // Right group, from the right edge leftwards.
  const float mid = (top + bottom) / 2;
  // rx walks left from the edge: a glyph of 22, a gap of 6, the slider of 130, another gap of 6
  // and a glyph of 22. The group therefore starts at x1 - 186.
  float rx = x1 - 22;
  glyph_box(ImVec2(rx, mid - 22), 16, "\xEF\x83\xA2", c.secondary);
  rx -= 6 + 130;
  size_slider(app, doc, ImVec2(rx, mid - 11), ImVec2(rx + 130, mid + 11), c, dark);
  rx -= 6 + 22;
  glyph_box(ImVec2(rx, mid - 22), 14, "\xEE\xA0\x8A", c.secondary);

  // The middle line, clipped to its room.
  const float room_left = left_end + 16, room_right = rx - 16;
  // With 60 points or less between the groups, the line is left out.
  if (room_right - room_left > 60) {
    const std::string whole = tool_row_middle_text(doc.pages.selection.pages.size());
    const std::string text = fit_line(13, whole, room_right - room_left);
    const ImVec2 ts = text_size(FontFamily::Proportional, 13, text);
    const float tx = tool_row_middle_x((x0 + x1) / 2, ts.x, room_left, room_right);
    const ImVec4 clip(room_left, top, room_right, bottom);
    paint_text(ImGui::GetWindowDrawList(), FontFamily::Proportional, 13, ImVec2(tx, mid - ts.y / 2), c.secondary, text,
               &clip);
    whole_text_tooltip(text, whole, ImVec2(tx, mid - ts.y / 2), ImVec2(tx + ts.x, mid + ts.y / 2));
  }

  // The popups.
  next_popup_inside(kInsertPopup, insert_below);
  // A height of 0 lets the popup fit its contents. Like the position set before it, the size
  // applies to the next window begun, so nothing may come between.
  ImGui::SetNextWindowSize(ImVec2(230, 0));
  if (ImGui::BeginPopup(kInsertPopup)) {
    insert_menu(app, doc, st.insert_after);
    ImGui::EndPopup();
  }
  remember_popup(kInsertPopup);
  if (st.split) {
    next_popup_inside(kSplitPopup, split_below);
    ImGui::SetNextWindowSize(ImVec2(320, 0));
    if (ImGui::BeginPopup(kSplitPopup)) {
      split_dialog(app, doc);
      ImGui::EndPopup();
    }
  }
  // Stands outside the condition so that the stored state is also brought up to date when
  // splitting is not possible.
  remember_popup(kSplitPopup);

  // The commands, after the row is drawn.
  if (turn) pages_rotate(app.shared, doc, targets, *turn, status_on_failure<Done>());
  if (remove) pages_delete_selected(app.shared, doc, targets);
  if (extract) pages_extract_dialog(app, doc, targets);
}

}  // namespace norvane
