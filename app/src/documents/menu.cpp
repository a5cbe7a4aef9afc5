/*
 * Draws the main menu anew in each frame and acts on a click in the same pass. Some rows only set
 * a request in the app state, recent files and Close go to the pending actions, and saving,
 * printing, undo and redo are called at once with the active document. Both submenus follow one
 * pattern: submenu() returns true while its popup is open, a helper draws the rows, and
 * ImGui::EndMenu() must follow only in that case.
 */
#include "documents/menu.h"

#include <filesystem>
#include <string_view>

#include <SDL.h>

#include <fmt/format.h>
#include <imgui.h>

#include "app/app_state.h"
#include "base/folders.h"
#include "documents/closing.h"
#include "documents/dispatch.h"
#include "documents/doc_changes.h"
#include "documents/top_bar.h"
#include "export/print_dialog.h"
#include "pdf/doc_calls.h"
#include "ui/frame_keys.h"
#include "ui/layout_boxes.h"
#include "ui/widgets.h"
#include "updater/update_actions.h"
#include "view/view_bar.h"

namespace norvane {

namespace {

// The icon's text stays in a local so that its pointer is valid during the call; glyph 0 passes a
// null icon instead.
bool row(std::uint32_t glyph, const std::string& label, bool enabled = true) {
  std::string icon = glyph ? icon_text(glyph) : std::string();
  return menu_item(glyph ? icon.c_str() : nullptr, label.c_str(), enabled).clicked;
}

void open_recent_menu(const std::vector<std::string>& recent, std::vector<AppAction>& pending) {
  // Shows the first 10 entries, however many the list holds.
  for (std::size_t i = 0; i < recent.size() && i < 10; ++i) {
    // Files of the same name in different folders give equal labels, so the index keeps their
    // ImGui IDs apart.
    ImGui::PushID(static_cast<int>(i));
    std::filesystem::path path(recent[i]);
    std::string label = path.has_filename() ? file_name_text(path) : std::string();
    label += "##recent";
    if (row(0xE8A5, label)) {
      // Queued, not opened inside the loop: opening a file can reorder this same list through
      // add_recent_file.
      OpenFiles open;
      open.paths.push_back(recent[i]);
      pending.emplace_back(std::move(open));
    }
    // The path is passed as an argument because a percent sign in it would be read as a format.
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", recent[i].c_str());
    ImGui::PopID();
  }
}

void view_menu(AppState& app, Doc& doc) {
  Prefs& prefs = app.shared.prefs;
  layout_rows(doc.view, prefs.last_layout);
  menu_separator();
  // The glyph appears only while the setting is on, and a click flips the setting.
  if (row(prefs.dark_pages ? 0xE73E : 0, "Dark Pages   Ctrl+Shift+D")) prefs.dark_pages = !prefs.dark_pages;
  if (row(prefs.sidebar_visible ? 0xE73E : 0, "Sidebar   Ctrl+Alt+S")) prefs.sidebar_visible = !prefs.sidebar_visible;
  // The request carries the wanted state, the opposite of the present one.
  if (row(0xE740, "Full Screen   F11")) app.full_screen_request = !app.full_screen;
  menu_separator();
  if (row(0, "Go to Page…   Ctrl+Alt+G")) app.goto_page = std::string();
}

bool submenu(const char* label, Rgba text_colour) {
  ImGui::PushStyleColor(ImGuiCol_Text, to_imgui(text_colour));
  // The row's box, noted before the submenu's window becomes the current one.
  const ImVec2 at = ImGui::GetCursorScreenPos();
  // Leading spaces only indent the label, so "      View" is noted as "menu View".
  std::string_view name(label);
  while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
  note_layout_box(fmt::format("menu {}", name), at,
                  ImVec2(at.x + ImGui::GetContentRegionAvail().x, at.y + ImGui::GetTextLineHeight()));
  // The colour covers the submenu's own row and is popped whether or not it opened, so the rows
  // inside don't inherit it.
  bool open = ImGui::BeginMenu(label);
  ImGui::PopStyleColor();
  return open;
}

}  // namespace

std::string undo_row_label(const DocFile& file) {
  if (file.undo.empty()) return "Undo   Ctrl+Z";
  return fmt::format("Undo {}   Ctrl+Z", file.undo.back().label);
}

std::string redo_row_label(const DocFile& file) {
  if (file.redo.empty()) return "Redo   Ctrl+Y";
  return fmt::format("Redo {}   Ctrl+Y", file.redo.back().label);
}

void main_menu(AppState& app, Rgba text_colour) {
  ImGui::Dummy(ImVec2(260, 0));  // the content's least width
  if (row(0xE8E5, "Open…   Ctrl+O")) app.open_dialog_wanted = true;
  // Both rows set the same request: false stands for combining files, true for images.
  if (row(0xE710, "Combine Files…")) app.combine_request = false;
  if (row(0xE8B9, "Images to PDF…")) app.combine_request = true;
  // The list is tested first, so with no recent files the row isn't drawn at all.
  if (!app.shared.prefs.recent.empty() && submenu("      Open Recent", text_colour)) {
    open_recent_menu(app.shared.prefs.recent, app.shared.pending_actions);
    ImGui::EndMenu();
  }
  menu_separator();
  if (Doc* doc = app.active_doc()) {
    if (row(0xE74E, "Save   Ctrl+S")) save_doc(app, *doc);
    if (row(0xE74E, "Save As…   Ctrl+Shift+S")) save_doc_as(app, *doc);
    if (row(0xE749, "Print…   Ctrl+P")) print_with_dialog(app, *doc);
    menu_separator();
    // The row is drawn first, and refuse_busy_change is asked only after a click; if it returns
    // true, the step isn't undone. The last argument picks the direction: false undoes, true
    // redoes.
    if (row(0xE7A7, undo_row_label(doc->file) + "##undo", !doc->file.undo.empty()) && !refuse_busy_change(*doc))
      doc_undo_redo(app.shared, *doc, false);
    if (row(0xE7A6, redo_row_label(doc->file) + "##redo", !doc->file.redo.empty()) && !refuse_busy_change(*doc))
      doc_undo_redo(app.shared, *doc, true);
    if (row(0xE8FE, "Recognize Text")) ocr_start_recognize_text(app, *doc);
    menu_separator();
    if (submenu("      View", text_colour)) {
      view_menu(app, *doc);
      ImGui::EndMenu();
    }
    menu_separator();
    // Queued, so the tab isn't removed while this function is still drawing.
    if (row(0xE711, "Close   Ctrl+W")) app.shared.pending_actions.emplace_back(std::in_place_type<CloseActiveTab>);
  }
  menu_separator();
  if (row(0xE713, "Settings")) app.settings_open = SettingsWindow{0};
  if (row(0xE896, "Check for Updates…")) check_for_updates(app);
  if (row(0xE897, "Help   F1")) app.help_open = true;
  // Esc closes the whole Menu. The toolkit closes only the topmost popup on Esc, and a
  // submenu under the pointer opens again at once, so with the pointer resting on "View"
  // or "Open Recent" the key would seem to do nothing.
  if (frame_keys().take_any(SDL_SCANCODE_ESCAPE)) ImGui::CloseCurrentPopup();
}

}  // namespace norvane
