/*
 * Builds the bar under the pages: a page label that turns into an entry field, a status message
 * that expires, and the zoom buttons with their menu. The controls draw no pages themselves; they
 * change the ViewState through set_zoom, choose_layout or pending_jump, and the next layout acts
 * on it. The entry text, the status and the remembered layout belong to the caller, which passes
 * them in on each frame. Number parsing and zoom steps are separate functions that need no window.
 */
#include "view/view_bar.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <utility>

#include <fmt/format.h>
#include <imgui.h>

#include "base/numbers.h"
#include "pdf/doc_file.h"
#include "ui/gui.h"
#include "ui/layout_boxes.h"
#include "ui/theme.h"
#include "ui/widgets.h"
#include "view/view_layout.h"

namespace norvane {

namespace {

// Must stay in ascending order: zoom_step_factor takes the first larger preset going forwards and
// the first smaller one going backwards.
constexpr std::array<float, 12> kZoomSteps{0.25f, 0.33f, 0.5f, 0.67f, 0.75f, 1.0f, 1.25f, 1.5f, 2.0f, 3.0f, 4.0f, 6.0f};

Rgba secondary(bool dark) { return widget_palette(dark).secondary; }

constexpr const char* kCheckGlyph = "\xEE\x9C\xBE";  // U+E73E, the check mark of a chosen row

}  // namespace

// The 1 % margin keeps a zoom that is almost at a preset from stepping onto that same preset. From
// 0.995 a step in looks above about 1.005 and gives 1.25, not 1.0; from 1.0 a step out looks below
// 0.99 and gives 0.75. Past the ends of the list the results are 8 and 0.1, the limits that
// set_zoom clamps to.
float zoom_step_factor(float px_per_pt, bool in) {
  // The factor as read back from the percentage shown; the round trip through the
  // percentage can move the last bit, which decides a step at a preset's very edge.
  float s = px_per_pt / kPointsToPixels * 100.0f / 100.0f;
  if (in) {
    float v = s * 1.01f;
    for (float z : kZoomSteps)
      if (z > v) return z;
    return 8.0f;
  }
  float v = s * 0.99f;
  for (auto it = kZoomSteps.rbegin(); it != kZoomSteps.rend(); ++it)
    if (*it < v) return *it;
  return 0.1f;
}

// Starts from px_per_pt, the scale in use, and not from the mode's factor, so a step from a fit
// mode continues from the size on screen.
void zoom_step(ViewState& view, bool in) { set_zoom(view, ZoomMode::scale(zoom_step_factor(view.px_per_pt, in))); }

// Trims the white space and leaves the digits to parse_page_count. For " 12 " b is 1 and e is 2,
// so the two characters from 1 are parsed. Text of nothing but white space gives none.
std::optional<std::uint64_t> parse_goto_page(std::string_view text) {
  auto b = text.find_first_not_of(" \t\r\n\f\v");
  if (b == std::string_view::npos) return std::nullopt;
  auto e = text.find_last_not_of(" \t\r\n\f\v");
  return parse_page_count(text.substr(b, e - b + 1));
}

std::optional<PageJump> goto_page_jump(std::string_view text, std::uint64_t page_count) {
  // Tested first because std::clamp needs its lower bound not above the upper one, and 1 to 0
  // would break that.
  if (page_count == 0) return std::nullopt;
  auto n = parse_goto_page(text);
  if (!n) return std::nullopt;
  // Typed pages count from 1 and jumps from 0: in a document of 10 pages "3" gives 2, "0" gives 0
  // and "25" gives 9.
  return PageJump{std::clamp<std::uint64_t>(*n, 1, page_count) - 1, 0};
}

void choose_layout(ViewState& view, PageLayout layout) {
  // Choosing the layout already in use keeps the scroll place, as no jump is set.
  if (layout == view.layout) return;
  view.layout = layout;
  // The kind alone changes; the old factor is carried along in the new mode.
  if (two_up_layout(layout) && view.zoom.kind == ZoomMode::Kind::Scale)
    view.zoom = ZoomMode{ZoomMode::Kind::FitPage, view.zoom.factor};
  view.pending_jump = PageJump{view.current_page, 0};
}

// `entry` decides what is drawn: empty shows the label, and a click on that sets an empty string,
// so the field appears on the next frame. The field lives until it loses activity; then the entry
// is reset, whether or not a jump was made.
void goto_page_field(DocFile& file, ViewState& view, std::optional<std::string>& entry) {
  const bool dark = widgets_dark();
  ImGui::PushStyleColor(ImGuiCol_Text, to_imgui(secondary(dark)));
  if (!entry) {
    std::string label = fmt::format("Page {} of {}", view.current_page + 1, file.page_count());
    ImGui::TextUnformatted(label.c_str());
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("Go to page (Ctrl+Alt+G)");
    if (ImGui::IsItemClicked(ImGuiMouseButton_Left)) entry = std::string();
    ImGui::PopStyleColor();
    return;
  }
  // The field is taller than the line of text it replaces: it is centred on that line,
  // so that it stays inside the bar, and the words beside it stay where they were.
  const ImVec2 at = ImGui::GetCursorScreenPos();
  ImGui::SetCursorScreenPos(ImVec2(at.x, at.y - ImGui::GetStyle().FramePadding.y));
  ImGui::AlignTextToFramePadding();
  ImGui::TextUnformatted("Go to page");
  ImGui::SameLine();
  ImGui::PopStyleColor();
  ImGui::SetNextItemWidth(56);
  char buf[64];
  // Text longer than 63 characters is cut to fit the buffer.
  std::snprintf(buf, sizeof buf, "%s", entry->c_str());
  // Gives the field the keyboard when it appears, without asking again while it is being typed in.
  // The call affects the next widget, so it must stand directly before InputText.
  if (!ImGui::IsWindowFocused() || !ImGui::IsAnyItemActive()) ImGui::SetKeyboardFocusHere();
  ImGui::InputText("##goto-page", buf, sizeof buf);
  *entry = buf;
  // Refers to the last item, so it has to be read before "of N" is drawn.
  bool done = ImGui::IsItemDeactivated();
  bool enter = ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter)) ||
               ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_KeyPadEnter));
  ImGui::SameLine();
  ImGui::PushStyleColor(ImGuiCol_Text, to_imgui(secondary(dark)));
  ImGui::Text("of %llu", static_cast<unsigned long long>(file.page_count()));
  ImGui::PopStyleColor();
  if (done) {
    // Enter separates a confirmed entry from one left by other means, such as a click elsewhere,
    // which is dropped. An unreadable number leaves any pending jump as it was.
    if (enter) {
      if (auto jump = goto_page_jump(*entry, file.page_count())) view.pending_jump = jump;
    }
    entry.reset();
  }
}

void layout_rows(ViewState& view, PageLayout& remembered) {
  static const std::pair<PageLayout, const char*> kLayouts[] = {
      {PageLayout::Continuous, "Continuous Scroll"},
      {PageLayout::Single, "Single Page"},
      {PageLayout::TwoPages, "Two Pages"},
      {PageLayout::TwoPagesContinuous, "Two Pages, Continuous"},
  };
  for (const auto& [layout, label] : kLayouts) {
    if (menu_item(view.layout == layout ? kCheckGlyph : nullptr, label, true).clicked) {
      // A click on the row already checked changes nothing in the view, but it still updates
      // `remembered`.
      choose_layout(view, layout);
      remembered = layout;
    }
  }
}

void zoom_menu(ViewState& view, PageLayout& remembered) {
  const char* check = kCheckGlyph;
  if (menu_item(view.zoom.kind == ZoomMode::Kind::FitWidth ? check : nullptr, "Fit Width   Ctrl+Alt+0", true).clicked)
    set_zoom(view, ZoomMode::fit_width());
  if (menu_item(view.zoom.kind == ZoomMode::Kind::FitPage ? check : nullptr, "Fit Page   Ctrl+9", true).clicked)
    set_zoom(view, ZoomMode::fit_page());
  // An exact comparison: a factor set by this menu as 1 is marked, while a fit mode that happens
  // to come out at 100 % is not.
  bool actual = view.zoom.kind == ZoomMode::Kind::Scale && view.zoom.factor == 1.0f;
  if (menu_item(actual ? check : nullptr, "Actual Size   Ctrl+0", true).clicked) set_zoom(view, ZoomMode::scale(1));
  menu_separator();
  // 100 % is left out because "Actual Size" covers it. These rows carry no check mark, even when
  // their factor is in use.
  for (float f : {0.5f, 0.75f, 1.25f, 1.5f, 2.0f, 3.0f, 4.0f}) {
    std::string label = fmt::format("{:.0f} %", f * 100);
    if (menu_item(nullptr, label.c_str(), true).clicked) set_zoom(view, ZoomMode::scale(f));
  }
  menu_separator();
  layout_rows(view, remembered);
}

// Places its parts by absolute position within the current window. In a window 1000 wide from 0,
// with the percentage at its minimum width of 76, zoom in spans 960 to 992, the percentage 880 to
// 956 and zoom out 844 to 876.
void view_bar_ui(ViewState& view, DocFile& file, std::optional<StatusLine>& status, bool pages_mode,
                 std::optional<std::string>& entry, PageLayout& remembered) {
  const bool dark = widgets_dark();
  Gui* gui = Gui::current();
  ImVec2 wmin = ImGui::GetWindowPos(), wsize = ImGui::GetWindowSize();
  const float bar_h = 32;
  float mid_y = wmin.y + wsize.y / 2;
  ImGui::SetCursorScreenPos(ImVec2(wmin.x + 12, mid_y - ImGui::GetTextLineHeight() / 2));
  goto_page_field(file, view, entry);

  if (status) {
    auto age = std::chrono::steady_clock::now() - status->at;
    if (age < std::chrono::seconds(5)) {
      ImFont* font = gui ? gui->font(FontFamily::Proportional, 13) : ImGui::GetFont();
      ImVec2 ts = font->CalcTextSizeA(13, FLT_MAX, 0, status->text.c_str());
      ImGui::GetWindowDrawList()->AddText(font, 13, ImVec2(wmin.x + (wsize.x - ts.x) / 2, mid_y - ts.y / 2),
                                          to_imgui_u32(secondary(dark)), status->text.c_str());
      // Without input no new frame might come, so one is asked for to let the message expire after
      // its 5 seconds.
      if (gui) gui->request_repaint_after(0.5);
    } else {
      status.reset();
    }
  }
  if (pages_mode) return;

  // Right to left: zoom in, the percentage with its menu, zoom out.
  float right = wmin.x + wsize.x - 8;
  float y = mid_y - bar_h / 2;
  ImGui::SetCursorScreenPos(ImVec2(right - 32, y));
  if (icon_button("\xEE\xA2\xA3", "Zoom in (Ctrl+Plus)", 32, false).clicked) zoom_step(view, true);  // U+E8A3
  // The trailing spaces make room for the chevron drawn over the button's right end.
  std::string pct = fmt::format("{:.0f} %    ", view.px_per_pt / kPointsToPixels * 100.0f);
  ImFont* font = gui ? gui->font(FontFamily::Proportional, 13) : ImGui::GetFont();
  float bw = std::max(76.0f, font->CalcTextSizeA(13, FLT_MAX, 0, pct.c_str()).x + 16);
  ImGui::SetCursorScreenPos(ImVec2(right - 32 - 4 - bw, mid_y - 15));
  if (gui) gui->push_font(FontFamily::Proportional, 13);
  bool open_menu = ImGui::Button((pct + "##zoom-pct").c_str(), ImVec2(bw, 30));
  if (gui) gui->pop_font();
  // Taken straight after the button, as it describes the last item; the chevron, the menu and the
  // zoom out button are placed from it.
  ImVec2 bmin = ImGui::GetItemRectMin(), bmax = ImGui::GetItemRectMax();
  note_layout_box("view zoom", bmin, bmax);
  ImFont* icons = gui ? gui->font(FontFamily::Icons, 9) : ImGui::GetFont();
  const char* chevron = "\xEE\x9C\x8D";  // U+E70D
  ImVec2 cs = icons->CalcTextSizeA(9, FLT_MAX, 0, chevron);
  ImGui::GetWindowDrawList()->AddText(icons, 9, ImVec2(bmax.x - 12 - cs.x / 2, (bmin.y + bmax.y) / 2 - cs.y / 2),
                                      to_imgui_u32(secondary(dark)), chevron);
  if (open_menu) {
    if (ImGui::IsPopupOpen("##zoom-menu"))
      ImGui::CloseCurrentPopup();
    else
      ImGui::OpenPopup("##zoom-menu");
  }
  // The 220 here is the menu's width set in the next call; the two must change together.
  next_popup_inside("##zoom-menu", ImVec2(bmax.x - 220, bmin.y), ImVec2(0, 1));
  ImGui::SetNextWindowSize(ImVec2(220, 0));
  if (ImGui::BeginPopup("##zoom-menu")) {
    zoom_menu(view, remembered);
    ImGui::EndPopup();
  }
  ImGui::SetCursorScreenPos(ImVec2(bmin.x - 4 - 32, y));
  if (icon_button("\xEE\x9C\x9F", "Zoom out (Ctrl+Minus)", 32, false).clicked) zoom_step(view, false);  // U+E71F
}

}  // namespace norvane
