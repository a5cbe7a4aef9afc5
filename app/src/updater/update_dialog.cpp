/*
 * Draws the updater's windows with Dear ImGui and passes on what the person clicked.
 * update_windows picks at most one of the dialog, the ready notice and the notice after an update.
 * The dialog and the ready notice draw from a status taken at the start and return an
 * UpdateAction, which update_dialog_action carries out after the drawing has ended. Many helpers
 * paint straight into the draw list, which takes up no room in the layout, so they reserve the
 * space themselves with a Dummy or an invisible button.
 */
#include "updater/update_dialog.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <imgui.h>

#include "app/app_state.h"
#include "base/version.h"
#include "documents/dialogs.h"
#include "documents/top_bar.h"
#include "ui/app_icon.h"
#include "ui/gui.h"
#include "ui/widgets.h"
#include "updater/manifest.h"
#include "updater/update_actions.h"
#include "updater/update_site.h"

namespace norvane {

namespace {

// colours() fills these fields by position, so adding or moving one means changing the dark and
// the light set in the same order.
struct UpdateColours {
  Rgba text, secondary, accent, success, warning, danger, box_border, box_fill, bar, notice_fill;
};

const UpdateColours& colours(bool dark) {
  static const UpdateColours d{rgb(243, 243, 243), rgb(197, 197, 197), rgb(59, 179, 160), rgb(92, 201, 110),
                               rgb(242, 160, 61),  rgb(255, 123, 107), rgb(56, 56, 56),   rgb(45, 45, 45),
                               rgb(51, 51, 51),    rgb(39, 39, 39)};
  static const UpdateColours l{rgb(27, 27, 27),    rgb(92, 92, 92),   rgb(31, 138, 122),  rgb(31, 138, 59),
                               rgb(201, 106, 0),   rgb(196, 43, 28),  rgb(227, 227, 227), rgb(255, 255, 255),
                               rgb(234, 234, 234), rgb(255, 255, 255)};
  return dark ? d : l;
}

const UpdateColours& cols() { return colours(widgets_dark()); }

void space(float h) { ImGui::Dummy(ImVec2(0, h)); }

// Wrapped text in a family, size and colour, as wide as the column.
void text_in(FontFamily family, float size, Rgba colour, const std::string& text) {
  // The font is pushed and popped under the same test, which keeps the font stack balanced when
  // there is no Gui.
  if (Gui* gui = Gui::current()) gui->push_font(family, size);
  ImGui::PushStyleColor(ImGuiCol_Text, to_imgui(colour));
  // The text goes in as an argument, so a "%" in a release note is shown and not read as a format.
  ImGui::TextWrapped("%s", text.c_str());
  ImGui::PopStyleColor();
  if (Gui* gui = Gui::current()) gui->pop_font();
}

void update_heading(const std::string& text) { text_in(FontFamily::Semibold, 18, cols().text, text); }
void update_secondary_text(const std::string& text) { text_in(FontFamily::Proportional, 14, cols().secondary, text); }

// The moving bar: a 30 % segment slides across a 4-point track.
void update_progress_row(float width) {
  const ImVec2 a = ImGui::GetCursorScreenPos();
  const ImVec2 b(a.x + width, a.y + 4);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  dl->AddRectFilled(a, b, to_imgui_u32(cols().bar), 2);
  // `t` runs from 0 to 1 in about 1.43 seconds (1 / 0.7) and then starts again.
  const double t = std::fmod(ImGui::GetTime() * 0.7, 1.0);
  // The segment starts fully left of the track and ends fully right of it, a way of 1.3 widths.
  // With a width of 500 and `t` at 0.5, it starts 175 points in and ends at 325.
  const float left = static_cast<float>((a.x - 0.3 * width) + t * 1.3 * width);
  // Cuts the segment to the track. At either end of its way nothing is left, and the test below
  // skips the drawing.
  const float l = std::max(left, a.x), r = std::min(left + 0.3f * width, b.x);
  if (r > l) dl->AddRectFilled(ImVec2(l, a.y), ImVec2(r, b.y), to_imgui_u32(cols().accent), 2);
  ImGui::Dummy(ImVec2(width, 4));
  // Asks for the next frame in 16 ms, about 60 a second, so that the bar keeps moving without
  // input.
  if (Gui* gui = Gui::current()) gui->request_repaint_after(0.016);
}

void update_warning_row(const std::string& message) {
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const ImVec2 at = ImGui::GetCursorScreenPos();
  paint_text(dl, FontFamily::Icons, 14, at, cols().warning, icon_text(0xE7BA));
  ImGui::SetCursorScreenPos(ImVec2(at.x + 20, at.y));
  // The group holds the indent of 20 points, so wrapped lines start under the text and not under
  // the icon.
  ImGui::BeginGroup();
  text_in(FontFamily::Proportional, 14, cols().warning, message);
  ImGui::EndGroup();
}

// The release notes in a bordered box; at most the first 12.
void whats_new_list(const std::vector<std::string>& notes, float width) {
  if (notes.empty()) return;
  space(10);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const ImVec2 top = ImGui::GetCursorScreenPos();
  // The box's height is known only after its text has been laid out, yet its fill must lie
  // beneath. So the text goes into channel 1 first, the box into channel 0 afterwards, and the
  // merge puts them in drawing order.
  dl->ChannelsSplit(2);
  dl->ChannelsSetCurrent(1);
  ImGui::SetCursorScreenPos(ImVec2(top.x + 12, top.y + 12));
  ImGui::BeginGroup();
  // Leaves 12 points of padding on both sides: a box 368 wide wraps its text after 344.
  ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + width - 24);
  text_in(FontFamily::Semibold, 14, cols().text, "What’s New");
  space(2);
  for (std::size_t i = 0; i < notes.size() && i < 12; ++i)
    text_in(FontFamily::Proportional, 14, cols().text, "•  " + notes[i]);
  ImGui::PopTextWrapPos();
  ImGui::EndGroup();
  const float bottom = ImGui::GetItemRectMax().y + 12;
  dl->ChannelsSetCurrent(0);
  dl->AddRectFilled(top, ImVec2(top.x + width, bottom), to_imgui_u32(cols().box_fill), 8);
  dl->AddRect(top, ImVec2(top.x + width, bottom), to_imgui_u32(cols().box_border), 8, 0, 1);
  dl->ChannelsMerge();
  // Goes back to the corner and claims the whole box as one item, so that what follows starts
  // below its border and not just below the text.
  ImGui::SetCursorScreenPos(top);
  ImGui::Dummy(ImVec2(width, bottom - top.y));
}

// "You have …. Released ….", the critical badge and the notes.
void update_dialog_text(const Manifest& release, float width) {
  std::string line = fmt::format("You have {}.", APP_VERSION);
  if (auto date = release_date_text(release)) line += fmt::format(" Released {}.", *date);
  update_secondary_text(line);
  if (release.critical) {
    space(6);
    const char* badge = "Important update: please install it soon.";
    const ImVec2 size = text_size(FontFamily::Proportional, 12, badge);
    const ImVec2 at = ImGui::GetCursorScreenPos();
    // The badge is its text plus 7 points left and right and 3 above and below, matching the
    // offset at which the text is painted.
    const ImVec2 end(at.x + size.x + 14, at.y + size.y + 6);
    const Rgba red = cols().danger;
    ImDrawList* dl = ImGui::GetWindowDrawList();
    dl->AddRectFilled(at, end, to_imgui_u32(scaled(red, 0.14f)), 9);
    paint_text(dl, FontFamily::Proportional, 12, ImVec2(at.x + 7, at.y + 3), red, badge);
    ImGui::Dummy(ImVec2(end.x - at.x, end.y - at.y));
  }
  whats_new_list(release.notes, width);
}

// Works out a plain button's width before it is drawn: text, 22 for an icon and 24 for padding,
// but at least 64. A text of 100 with an icon gives 146; one of 30 without gives 64. It must agree
// with what plain_button draws, or right_end misses the edge.
float plain_width(const char* label, bool icon) {
  return std::max(64.0f, text_size(FontFamily::Proportional, 14, label).x + (icon ? 22.0f : 0.0f) + 24);
}

// A row of buttons from the left, 8 points apart; `right_end` goes to the far right.
class ButtonRow {
 public:
  // The left edge is taken from the cursor at this moment, so the row must be made where its first
  // button is to stand.
  explicit ButtonRow(float width) : left_(ImGui::GetCursorScreenPos().x), width_(width) {}
  bool accent(const char* label) {
    return place([&] { return accent_button(nullptr, label, true); });
  }
  bool plain(const char* label) {
    return place([&] { return plain_button(nullptr, label, true); });
  }
  bool right_end(const char* icon, const char* label) {
    if (!first_) ImGui::SameLine();
    first_ = false;
    // SameLine has set the height of the row; only the horizontal place is replaced. In a row of
    // 500, a button 140 wide starts 360 points from the left.
    ImGui::SetCursorScreenPos(
        ImVec2(left_ + width_ - plain_width(label, icon != nullptr), ImGui::GetCursorScreenPos().y));
    return plain_button(icon, label, true).clicked;
  }

 private:
  template <class F>
  bool place(F&& button) {
    // The first button must skip this, or it would join the line of whatever was drawn before the
    // row.
    if (!first_) ImGui::SameLine(0, 8);
    first_ = false;
    return button().clicked;
  }
  float left_, width_;
  bool first_ = true;
};

// Draws the buttons that fit the status and returns the one clicked, or NoAction. It changes no
// state itself, so a status with a new button also needs its answer handled in
// update_dialog_action.
UpdateAction dialog_buttons(const UpdateStatus& status, float width) {
  using K = UpdateStatus::Kind;
  UpdateAction action = UpdateAction::NoAction;
  ButtonRow row(width);
  switch (status.kind) {
    // Idle gets the same button as Checking, as it gets the same text in status_body, so the two
    // switches must stay in step.
    case K::Idle:
    case K::Checking:
      if (row.plain("Cancel")) action = UpdateAction::Close;
      break;
    case K::UpToDate:
      if (row.accent("OK")) action = UpdateAction::Close;
      break;
    case K::Downloading:
      if (row.plain("Hide")) action = UpdateAction::Close;
      break;
    case K::Ready:
      if (row.accent("Restart to Update")) action = UpdateAction::InstallUpdate;
      if (row.plain("Later")) action = UpdateAction::Close;
      if (row.right_end(nullptr, "Skip This Version")) action = UpdateAction::SkipVersion;
      break;
    case K::Failed: {
      if (row.accent("OK")) action = UpdateAction::Close;
      if (row.plain("Try Again")) action = UpdateAction::CheckAgain;
      const std::string download = "Download from " + builtin_update_host();
      const std::string glyph = icon_text(0xE896);
      // Opens the product page in place of a direct download; the dialog stays open, since that
      // action leaves `dialog_open` alone.
      if (row.right_end(glyph.c_str(), download.c_str())) action = UpdateAction::OpenProductPage;
      break;
    }
  }
  return action;
}

void status_body(const UpdateStatus& status, const std::optional<std::string>& message, float width) {
  using K = UpdateStatus::Kind;
  switch (status.kind) {
    case K::Idle:
    case K::Checking:
      update_heading("Checking for updates…");
      space(12);
      update_progress_row(width);
      break;
    case K::UpToDate:
      update_heading("Norvane is up to date");
      space(4);
      update_secondary_text(fmt::format("Version {} is the newest version.", APP_VERSION));
      break;
    case K::Downloading:
      update_heading(fmt::format("Downloading Norvane {}…", status.release.version));
      space(4);
      update_dialog_text(status.release, width);
      space(12);
      update_progress_row(width);
      space(6);
      hint_label("It is checked before it is installed: size, checksum and the release signature.");
      break;
    case K::Ready:
      update_heading(fmt::format("Norvane {} is ready — Restart to Update", status.release.version));
      space(4);
      update_dialog_text(status.release, width);
      // The message is shown only beside a ready release, so the warning stands above buttons that
      // let the person try again or put it off.
      if (message) {
        space(8);
        update_warning_row(*message);
      }
      break;
    case K::Failed:
      update_heading("Couldn’t update Norvane");
      space(4);
      update_secondary_text(status.error);
      break;
  }
}

void ensure_icon(AppState& app) {
  // Called for each drawn dialog or ready notice, but loads the texture only while there is none.
  // Without a Gui it does nothing, and both windows then leave the icon out.
  if (app.app_icon || !app.shared.gui) return;
  auto rgba = app_icon_rgba(256);
  app.app_icon = app.shared.gui->load_texture("app-icon", 256, 256, rgba.data());
}

UpdateAction update_dialog(AppState& app) {
  // Status and message are taken before drawing, so heading, text and buttons of one frame agree
  // with each other.
  const UpdateStatus status = clone_update_status(app.updater.status);
  const std::optional<std::string> message = app.updater.message;
  constexpr float kWidth = 500;
  UpdateAction action = UpdateAction::NoAction;
  const bool dark = widgets_dark();
  CardResult card = show_card("update", true, [&] {
    dialog_frame(
        kWidth, "", "", dialog_title_colour(dark), dialog_text_colour(dark),
        [&] {
          float column = kWidth;
          if (app.app_icon) {
            ImGui::Image(app.app_icon.id(), ImVec2(64, 64));
            ImGui::SameLine(0, 12);
            // Takes off the icon's 64 points and the gap of 12, which leaves 424 for the text and
            // the moving bar.
            column -= 76;
          }
          ImGui::BeginGroup();
          ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + column);
          status_body(status, message, column);
          ImGui::PopTextWrapPos();
          ImGui::EndGroup();
        },
        [&] { action = dialog_buttons(status, kWidth); });
  });
  // A button clicked in the same frame wins over the card's own request to close.
  if (action == UpdateAction::NoAction && card.close_request) action = UpdateAction::Close;
  return action;
}

// A card in the window's bottom-right corner, 400 points wide.
template <class F>
void corner_card(const char* id, F&& contents) {
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  const bool dark = widgets_dark();
  // The pivot (1, 1) places the card's bottom-right corner, so it grows up and to the left. In a
  // viewport of 1280 by 720 at the origin, that corner is at 1264, 672.
  ImGui::SetNextWindowPos(ImVec2(vp->Pos.x + vp->Size.x - 16, vp->Pos.y + vp->Size.y - 48), ImGuiCond_Always,
                          ImVec2(1, 1));
  // A height of 0 leaves the height to the contents.
  ImGui::SetNextWindowSize(ImVec2(400, 0));
  ImGui::PushStyleColor(ImGuiCol_WindowBg, to_imgui(cols().notice_fill));
  ImGui::PushStyleColor(ImGuiCol_Border, to_imgui(cols().box_border));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 8);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 1);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(16, 16));
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(8, 0));
  if (ImGui::Begin(id, nullptr,
                   ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                       ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoFocusOnAppearing)) {
    const ImVec2 pos = ImGui::GetWindowPos(), size = ImGui::GetWindowSize();
    // Drawn into the background list, which lies behind the windows and isn't clipped to the card,
    // so the shadow can reach past its edges.
    paint_soft_shadow(ImGui::GetBackgroundDrawList(), pos, ImVec2(pos.x + size.x, pos.y + size.y),
                      SoftShadow{6, 24, 6, (dark ? 70.0f : 22.0f) / 6 * 1.6f, 8});
    // 368 is the card's 400 points less 16 of padding on each side.
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + 368);
    contents();
    ImGui::PopTextWrapPos();
  }
  // ImGui needs End even when Begin returned false, so it stands outside the test. The pops must
  // match the four style variables and two colours pushed above.
  ImGui::End();
  ImGui::PopStyleVar(4);
  ImGui::PopStyleColor(2);
}

// A link in accent teal, underlined with a pointing hand while hovered.
bool link(const char* label) {
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const ImVec2 size = text_size(FontFamily::Proportional, 14, label);
  // Centres the text in a height of 32, to line up with the buttons beside it: text 18 high starts
  // 7 points down.
  const float y = at.y + (32 - size.y) / 2;
  ImGui::SetCursorScreenPos(ImVec2(at.x, at.y));
  // The label is also the ImGui ID, so two links with the same label in one window would clash.
  // The button takes the clicks and the layout space, while the text is painted over it.
  const bool clicked = ImGui::InvisibleButton(label, ImVec2(size.x, 32));
  const bool hovered = ImGui::IsItemHovered();
  ImDrawList* dl = ImGui::GetWindowDrawList();
  paint_text(dl, FontFamily::Proportional, 14, ImVec2(at.x, y), cols().accent, label);
  if (hovered) {
    dl->AddLine(ImVec2(at.x, y + size.y), ImVec2(at.x + size.x, y + size.y), to_imgui_u32(cols().accent), 1);
    ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  }
  return clicked;
}

UpdateAction ready_notice(AppState& app) {
  const UpdateStatus status = clone_update_status(app.updater.status);
  UpdateAction action = UpdateAction::NoAction;
  corner_card("##update-ready", [&] {
    if (app.app_icon) {
      ImGui::Image(app.app_icon.id(), ImVec2(40, 40));
      ImGui::SameLine(0, 8);
    }
    ImGui::BeginGroup();
    text_in(FontFamily::Semibold, 15, cols().text, fmt::format("Norvane {} is ready", status.release.version));
    space(2);
    update_secondary_text(fmt::format("You have {}. Restart to update; your open files reopen.", APP_VERSION));
    ImGui::EndGroup();
    space(12);
    if (accent_button(nullptr, "Restart to Update", true).clicked) action = UpdateAction::InstallUpdate;
    ImGui::SameLine(0, 8);
    // Close clears `result_unseen`, which hides this notice, but the status stays Ready and the
    // dialog can still offer the release.
    if (plain_button(nullptr, "Later", true).clicked) action = UpdateAction::Close;
    ImGui::SameLine(0, 8);
    // Sets the flag directly and returns no action. update_windows has already chosen the notice
    // for this call, so the dialog takes its place at the next one.
    if (link("Details")) app.updater.dialog_open = true;
  });
  return action;
}

void updated_notice(AppState& app) {
  // The caller must have checked that there is a notice. It is copied, and the original is cleared
  // only after the card has been drawn.
  const UpdatedNotice notice = *app.updater.notice;
  bool ok = false;
  corner_card("##update-done", [&] {
    const ImVec2 at = ImGui::GetCursorScreenPos();
    paint_text(ImGui::GetWindowDrawList(), FontFamily::Icons, 16, ImVec2(at.x, at.y + 1), cols().success,
               icon_text(0xE73E));
    ImGui::SetCursorScreenPos(ImVec2(at.x + 24, at.y));
    text_in(FontFamily::Semibold, 15, cols().text, fmt::format("Norvane was updated to {}", notice.version));
    whats_new_list(notice.notes, 368);
    space(12);
    ok = accent_button(nullptr, "OK", true).clicked;
  });
  if (ok) app.updater.notice.reset();
}

}  // namespace

void update_windows(AppState& app) {
  UpdaterState& u = app.updater;
  // The order is the priority: an open dialog hides both notices, and a ready release that hasn't
  // been seen comes before the news of a finished update, which waits in `notice` until its OK.
  if (u.dialog_open) {
    ensure_icon(app);
    update_dialog_action(app, update_dialog(app));
  } else if (u.result_unseen && u.status.kind == UpdateStatus::Kind::Ready) {
    ensure_icon(app);
    update_dialog_action(app, ready_notice(app));
  } else if (u.notice) {
    updated_notice(app);
  }
}

}  // namespace norvane
