/*
 * Runs the export menu and the dialog card for one document, once a frame. A menu choice sets the
 * document's export_dialog, the card draws that dialog, and its answer goes to
 * export_apply_action, which closes the dialog and starts the work. Copies and image exports are
 * first started without a target; when a file or folder dialog has been answered,
 * export_file_choice_poll starts the same step again with the chosen path. The state lives in the
 * document's export fields, except card_opened_frame, which all documents share.
 */
#include "export/export_panel.h"

#include <algorithm>

#include <SDL.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "app/app_state.h"
#include "app/notice.h"
#include "documents/top_bar.h"
#include "export/compress.h"
#include "export/copy_names.h"
#include "export/export_dialogs.h"
#include "export/flatten.h"
#include "export/page_images.h"
#include "export/password.h"
#include "export/print_dialog.h"
#include "ui/frame_keys.h"

namespace norvane {

namespace {

constexpr float kMenuWidth = 300;

// The frame in which a card was opened: the click that opened it is not a click outside.
int card_opened_frame = -1;

bool menu_row(std::uint32_t glyph, const char* label) {
  return menu_item(icon_text(glyph).c_str(), label, true).clicked;
}

// The shadow's strength is given out of 255 and the caller divides it: 90 becomes about 0.35 in
// dark mode, 28 about 0.11 in light.
void card_colours(bool dark, Rgba& fill, Rgba& border, std::uint8_t& shadow_alpha) {
  fill = dark ? rgb(0x27, 0x27, 0x27) : rgb(0xFF, 0xFF, 0xFF);
  border = dark ? rgb(0x38, 0x38, 0x38) : rgb(0xE3, 0xE3, 0xE3);
  shadow_alpha = dark ? 90 : 28;
}

}  // namespace

std::optional<ExportMenuItem> export_panel_items() {
  // Keeps the menu from shrinking to its longest label.
  ImGui::Dummy(ImVec2(kMenuWidth, 0));
  std::optional<ExportMenuItem> chosen;
  if (menu_row(0xE7B8, "Compress…")) chosen = ExportMenuItem::Compress;
  if (menu_row(0xE8B9, "Export as Images…")) chosen = ExportMenuItem::Images;
  if (menu_row(0xE8D7, "Password…")) chosen = ExportMenuItem::Password;
  if (menu_row(0xE81E, "Make Markup Part of the Page…")) chosen = ExportMenuItem::Flatten;
  menu_separator();
  // The shortcut is only label text; the key itself isn't handled in this menu.
  if (menu_row(0xE749, "Print…   Ctrl+P")) chosen = ExportMenuItem::Print;
  return chosen;
}

void export_open_dialog(AppShared& app, Doc& doc, ExportDialog dialog) {
  doc.exports.export_dialog = dialog;
  // Clears what was typed before, so the password dialog starts empty and its first field takes
  // the focus.
  doc.exports.export_password.clear();
  doc.exports.export_password_again.clear();
  // Without a worker the dialog still opens, but no measurement is started.
  if (dialog == ExportDialog::Compress && app.worker) compress_estimate_start(*app.worker, doc);
}

ImageExportOptions export_image_options(const Doc& doc) {
  static constexpr std::uint32_t kResolutions[] = {72, 150, 300};
  ImageExportOptions options;
  options.format = doc.exports.image_format;
  // The stored value is an index, not a resolution: 1 gives 150, and anything above 2 is read as
  // 300.
  options.resolution = kResolutions[std::min<std::size_t>(doc.exports.image_resolution, 2)];
  if (doc.exports.image_this_page) {
    options.pages.push_back(doc.view.current_page);
  } else {
    // Pages are listed from 0, so a document of 3 pages gives 0, 1 and 2.
    for (std::uint64_t i = 0; i < doc.file.page_count(); ++i) options.pages.push_back(i);
  }
  return options;
}

void export_apply_action(AppShared& app, Doc& doc, const ExportAction& action) {
  using Kind = ExportAction::Kind;
  if (action.kind == Kind::None) return;
  // Closes only the dialog; the other fields keep their values, which the image and password cases
  // below still read.
  doc.exports.export_dialog.reset();
  switch (action.kind) {
    case Kind::None:
    case Kind::Cancel: break;
    // No target yet: the path comes later through export_file_choice_poll.
    case Kind::SaveCompressed: compress_save_copy(app, doc, action.preset, std::nullopt); break;
    case Kind::ExportImages:
      if (auto started = export_images_start(app, doc, export_image_options(doc), std::nullopt); !started)
        show_error_notice(app, "Can’t export images", started.error());
      break;
    case Kind::SetPassword: export_set_password(doc, doc.exports.export_password); break;
    case Kind::RemovePassword: (void)export_remove_password(doc); break;
    case Kind::SaveFlattened: flatten_save_copy(app, doc, std::nullopt); break;
  }
}

// Called every frame. While the dialog is unanswered the choice stays in place for the next frame;
// an empty answer means it was cancelled, and the step is dropped.
void export_file_choice_poll(AppShared& app, Doc& doc) {
  std::optional<ExportFileChoice>& choice = doc.exports.file_choice;
  if (!choice) return;
  std::optional<std::vector<std::string>> answer = choice->dialog->poll();
  if (!answer) return;
  // Taken out and cleared before the step runs, so the same answer can't be handled twice and a
  // new choice made by that step isn't wiped.
  ExportFileChoice done = std::move(*choice);
  choice.reset();
  if (answer->empty()) return;  // cancelled
  const std::filesystem::path chosen((*answer)[0]);
  switch (done.purpose) {
    case ExportFileChoice::Purpose::CompressedCopy:
      compress_save_copy(app, doc, done.preset, save_copy_chosen_path(chosen));
      break;
    case ExportFileChoice::Purpose::FlattenedCopy: flatten_save_copy(app, doc, save_copy_chosen_path(chosen)); break;
    case ExportFileChoice::Purpose::ImageFolder:
      // The folder is used just as chosen, while the two copies pass their path through
      // save_copy_chosen_path.
      if (auto started = export_images_start(app, doc, std::move(done.options), chosen); !started)
        show_error_notice(app, "Can’t export images", started.error());
      break;
  }
}

// The first match wins: printing during a compress measurement shows "Printing…".
std::optional<std::string> export_busy_label(const Doc& doc) {
  if (doc.print_run) return std::string("Printing…");
  if (doc.exports.image_export) return std::string("Exporting images…");
  if (compress_estimate_pending(doc)) return std::string("Compressing…");
  return std::nullopt;
}

void export_panel(AppState& app, Doc& doc, const Response& button) {
  export_file_choice_poll(app.shared, doc);

  // 1. The menu.
  const std::string menu_id = "##export-menu";
  if (button.clicked) {
    if (ImGui::IsPopupOpen(menu_id.c_str()))
      ImGui::CloseCurrentPopup();
    else
      ImGui::OpenPopup(menu_id.c_str());
  }
  // The pivot of (1, 0) puts the menu's top right corner at the button's bottom right, so it grows
  // leftwards.
  ImGui::SetNextWindowPos(ImVec2(button.max.x, button.max.y), ImGuiCond_Always, ImVec2(1, 0));
  // The constraint is on the whole window, so the padding on both sides is added to the content
  // width.
  ImGui::SetNextWindowSizeConstraints(ImVec2(kMenuWidth + 2 * ImGui::GetStyle().WindowPadding.x, 0),
                                      ImVec2(FLT_MAX, FLT_MAX));
  std::optional<ExportMenuItem> chosen;
  if (ImGui::BeginPopup(menu_id.c_str())) {
    chosen = export_panel_items();
    if (chosen) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
  }

  // 2. The choice.
  if (chosen) {
    switch (*chosen) {
      case ExportMenuItem::Print: print_with_dialog(app, doc); break;
      case ExportMenuItem::Compress: export_open_dialog(app.shared, doc, ExportDialog::Compress); break;
      case ExportMenuItem::Images: export_open_dialog(app.shared, doc, ExportDialog::Images); break;
      case ExportMenuItem::Password: export_open_dialog(app.shared, doc, ExportDialog::Password); break;
      case ExportMenuItem::Flatten: export_open_dialog(app.shared, doc, ExportDialog::Flatten); break;
    }
    // Print opens no card, so it leaves the frame number alone.
    if (*chosen != ExportMenuItem::Print) card_opened_frame = ImGui::GetFrameCount();
  }
  // With no dialog open this returns before Esc is taken, which leaves the key to others.
  if (!doc.exports.export_dialog) return;

  // 4. The card below the button, kept inside the window.
  const bool dark = widgets_dark();
  Rgba fill, border;
  std::uint8_t shadow_alpha = 0;
  card_colours(dark, fill, border, shadow_alpha);
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  // The dialogs' content width plus the padding of 20 pushed below.
  const float card_w = 360 + 2 * 20;
  // Lines the card up with the button's right edge, then keeps it in the window: at a window width
  // of 1200 from 0, an edge at 1190 gives 790. The inner max matters in a window narrower than the
  // card, where the upper bound would fall below the lower one, which std::clamp doesn't allow.
  const float x = std::clamp(button.max.x - card_w, vp->Pos.x, std::max(vp->Pos.x, vp->Pos.x + vp->Size.x - card_w));
  ImGui::SetNextWindowPos(ImVec2(x, button.max.y + 6));
  // The card paints its own shadow, fill and border, so the shadow lies beneath the fill.
  ImGui::PushStyleColor(ImGuiCol_WindowBg, ImVec4(0, 0, 0, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(20, 20));
  // The document's id gives each document a card window of its own in ImGui.
  const std::string card_id = "##export-card-" + std::to_string(doc.file.id);
  ExportAction action;
  bool outside = false;
  const ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_AlwaysAutoResize |
                                 ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoMove;
  if (ImGui::Begin(card_id.c_str(), nullptr, flags)) {
    // Done every frame so the card stays above windows drawn or clicked later.
    ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
    const ImVec2 pos = ImGui::GetWindowPos(), size = ImGui::GetWindowSize();
    SoftShadow shadow;
    shadow.down = 8;
    shadow.blur = 28;
    shadow.steps = 8;
    shadow.peak = shadow_alpha / 255.0f;
    shadow.radius = 20;
    const ImVec2 end(pos.x + size.x, pos.y + size.y);
    ImDrawList* list = ImGui::GetWindowDrawList();
    // The shadow reaches past the window's edges and would be cut off by its normal clip. All this
    // is painted before the dialog, because later shapes cover earlier ones.
    list->PushClipRectFullScreen();
    paint_soft_shadow(list, pos, end, shadow);
    list->AddRectFilled(pos, end, ImGui::GetColorU32(to_imgui(fill)), 20);
    list->AddRect(pos, end, ImGui::GetColorU32(to_imgui(border)), 20, 0, 1);
    list->PopClipRect();
    action = export_dialogs(*doc.exports.export_dialog, doc.exports, doc.file.page_count(),
                            doc.exports.image_export.has_value(), doc.file.password.has_value());
    const bool clicked = ImGui::IsMouseClicked(ImGuiMouseButton_Left) || ImGui::IsMouseClicked(ImGuiMouseButton_Right);
    // The click that chose the menu item may land outside the card; without the frame check it
    // would close the card at once. The flags keep a held button or an open popup from making the
    // card seem not hovered.
    outside = clicked && card_opened_frame != ImGui::GetFrameCount() &&
              !ImGui::IsWindowHovered(ImGuiHoveredFlags_AllowWhenBlockedByPopup |
                                      ImGuiHoveredFlags_AllowWhenBlockedByActiveItem | ImGuiHoveredFlags_ChildWindows);
  }
  // ImGui needs End even when Begin answered false, and both pushed style variables are popped
  // after it.
  ImGui::End();
  ImGui::PopStyleVar(2);
  ImGui::PopStyleColor();

  // 5. Closing, 6. the action.
  // Esc on the card is its Cancel and is used up: the keyboard commands never see it.
  const bool escape = frame_keys().take_any(SDL_SCANCODE_ESCAPE);
  // A button pressed in the same frame wins over Esc or an outside click.
  if (action.kind == ExportAction::Kind::None && (escape || outside)) action.kind = ExportAction::Kind::Cancel;
  export_apply_action(app.shared, doc, action);
}

}  // namespace norvane
