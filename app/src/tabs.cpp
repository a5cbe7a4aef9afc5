/*
 * Creates and closes document tabs and supplies the passes that draw the window's panels and
 * dialogs and handle its shortcuts. A tab holds either an open document or a locked file, and the
 * functions ask tab_doc or tab_locked which one it is before using it. Closing runs from
 * request_close_tab to close_tab, which records the reading spot and saves the preferences before
 * the tab leaves the list. Requests such as `open_dialog_wanted` and the error notice wait in the
 * application state until app_windows picks them up.
 */
#include "tabs.h"
#include "view_doc.h"

#include <SDL.h>

#include <algorithm>

#include <fmt/format.h>
#include <imgui.h>

#include "app.h"
#include "combine.h"
#include "doc_calls.h"
#include "locked.h"
#include "notice.h"
#include "opening.h"
#include "recent.h"
#include "widgets.h"

namespace norvane {

// Starts from the defaults (top of the first page, fit to width, the last used layout) and then
// lets the origin override them. `file` is changed and its page count read before it is moved into
// the document at the end, so new code that needs `file` belongs above that move.
std::unique_ptr<Doc> doc_new(DocFile file, PageLayout last_layout, const DocOrigin& origin) {
  auto doc = std::make_unique<Doc>();
  ViewState& view = doc->view;
  view.pending_jump = PageJump{0, 0.0f};
  view.zoom = ZoomMode::fit_width();
  view.first_layout = true;
  view.layout = last_layout;
  if (const auto* made = std::get_if<MadeInMemory>(&origin)) {
    file.modified = true;
    if (made->scan) {
      view.zoom = ZoomMode::fit_page();
      view.first_layout = false;
      view.dismissed_banners.insert("scan");
    }
  } else {
    file.modified = false;
    if (const auto& spot = std::get<OpenedFile>(origin).spot) {
      // The remembered page may lie past the end if the file has become shorter: page index 9 in a
      // file of 4 pages becomes 3. The test for zero pages keeps the unsigned subtraction from
      // wrapping round.
      std::uint64_t last = file.page_count() == 0 ? 0 : file.page_count() - 1;
      view.pending_jump = PageJump{std::min(spot->page, last), spot->within};
      view.zoom = spot->zoom;
      view.first_layout = false;
      view.layout = spot->layout;
    }
  }
  doc->file = std::move(file);
  return doc;
}

void show_error_notice(AppState& app, std::string title, std::string detail) {
  show_error_notice(app.shared, std::move(title), std::move(detail));
}

std::string tab_title(const Tab& tab) {
  if (const Doc* doc = tab_doc(tab)) return doc->file.name.empty() ? std::string("Untitled") : doc->file.name;
  return file_name_text(std::get<LockedFile>(tab).path);
}

// Tabs are checked in order and the first busy one decides the text. Within one document its own
// busy text goes before the text recognition message. Locked files are passed over.
std::optional<std::string> docs_busy_reason(const std::vector<Tab>& tabs) {
  for (const Tab& tab : tabs) {
    const Doc* doc = tab_doc(tab);
    if (!doc) continue;
    if (doc->file.busy) return *doc->file.busy;
    if (doc->ocr) return std::string("Recognizing text…");
  }
  return std::nullopt;
}

// Does nothing for a bad index, a locked file or a document without a path, since the spot is
// stored under the path.
void remember_reading_spot(AppState& app, std::size_t tab) {
  if (tab >= app.tabs.size()) return;
  const Doc* doc = tab_doc(app.tabs[tab]);
  if (!doc || !doc->file.path) return;
  // The first page whose bottom lies more than a point below the top of the view.
  const ViewState& view = doc->view;
  const float top = view.view_rect.min_y;
  // These values stand when no slot qualifies, for instance when there are no slots yet.
  std::uint64_t page = view.current_page;
  float within = 0.0f;
  for (const PageSlot& slot : view.slots) {
    // The first match in list order is taken, so the slots need to run from top to bottom. With
    // the view's top at 500, a slot from 100 to 900 gives (500 - 100) / 800 = 0.5, while one
    // ending at 500.5 is passed over. If the top falls in the gap above a page, the negative
    // fraction is clamped to 0.
    if (slot.max_y > top + 1.0f) {
      page = slot.page;
      float height = slot.max_y - slot.min_y;
      within = height > 0 ? std::clamp((top - slot.min_y) / height, 0.0f, 1.0f) : 0.0f;
      break;
    }
  }
  record_reading_spot(app.shared.prefs, *doc->file.path, page, within, view.zoom, view.layout);
}

void close_tab(AppState& app, std::size_t tab) {
  if (tab >= app.tabs.size()) return;
  // Has to run while the tab is still in the list, because it looks the document up by index.
  remember_reading_spot(app, tab);
  save_prefs(app.shared.prefs);
  // Moved out first so that the document's id is still at hand for worker_close after the erase.
  Tab closing = std::move(app.tabs[tab]);
  app.tabs.erase(app.tabs.begin() + static_cast<std::ptrdiff_t>(tab));
  if (Doc* doc = tab_doc(closing); doc && app.shared.worker) worker_close(*app.shared.worker, doc->file.id);
  // Closing the last of three tabs while it is active moves the index from 2 to 1. With no tabs
  // left the index is 0, which equals the size, so the index checks elsewhere still reject it.
  if (app.active_tab >= app.tabs.size()) app.active_tab = app.tabs.empty() ? 0 : app.tabs.size() - 1;
}

void request_close_tab(AppState& app, std::size_t tab, bool quitting) {
  // The save-changes prompt is not drawn yet, so a modified document closes without a
  // question, as it does under automation.
  close_tab(app, tab);
  if (quitting) {
    // close_tab has dealt with only one tab, so the spots of the remaining ones are recorded here
    // and saved together before the window is told to close.
    for (std::size_t i = 0; i < app.tabs.size(); ++i) remember_reading_spot(app, i);
    save_prefs(app.shared.prefs);
    app.closing = true;
    if (app.shared.gui) app.shared.gui->close();
  }
}

void handle_shortcuts(AppState& app) {
  // Ctrl+O; the other keyboard commands come with the menus.
  ImGuiIO& io = ImGui::GetIO();
  // The final `false` turns key repeat off, so holding the keys down does not ask for the dialog
  // again and again.
  if (io.KeyCtrl && !io.KeyShift && !io.KeyAlt && ImGui::IsKeyPressed(SDL_SCANCODE_O, false)) {
    open_file_dialog(app);
  }
  if (Doc* d = app.active_doc(); d && d->mode == Mode::View) view_doc_shortcuts(app, *d);
}

void app_windows(AppState& app) {
  // The message dialog of the error notice. The save-changes prompt, Settings, Help and
  // the Combine dialog come with the menus.
  if (app.open_dialog_wanted) {
    // Cleared before the call, so one request opens one dialog.
    app.open_dialog_wanted = false;
    open_file_dialog(app);
  }
  if (!app.shared.error_notice) return;
  Gui* gui = app.shared.gui;
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  ImGui::SetNextWindowPos(ImVec2(vp->WorkPos.x + vp->WorkSize.x / 2, vp->WorkPos.y + vp->WorkSize.y / 2),
                          ImGuiCond_Always, ImVec2(0.5f, 0.5f));
  // A height of 0 lets ImGui fit the window to its text; the width stays at 420.
  ImGui::SetNextWindowSize(ImVec2(420, 0));
  if (ImGui::Begin("##error-notice", nullptr,
                   ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings)) {
    if (gui) gui->push_font(FontFamily::Semibold, 20);
    // The text goes through "%s" so that a percent sign in a title or file name is not read as a
    // format.
    ImGui::TextWrapped("%s", app.shared.error_notice->title.c_str());
    if (gui) gui->pop_font();
    ImGui::Spacing();
    ImGui::TextWrapped("%s", app.shared.error_notice->detail.c_str());
    ImGui::Spacing();
    // The notice is dropped only after its last use in this pass.
    if (accent_button(nullptr, "OK", true).clicked) app.shared.error_notice.reset();
  }
  // ImGui requires End after every Begin, even when Begin returns false, so this stays outside the
  // block.
  ImGui::End();
}

void tab_strip(AppState&) {}
void top_bar(AppState&) {}
void mode_panel(AppState&, Doc&) {}
void view_bar(AppState& app) {
  if (Doc* d = app.active_doc()) view_doc_bar(app, *d);
}
void sidebar_ui(AppState&) {}

void central_panel(AppState& app) {
  // A locked tab shows its password prompt; the page view and the home screen fill in
  // the rest.
  if (Doc* d = app.active_doc(); d && d->mode != Mode::Pages) {
    view_doc_ui(app, *d);
    return;
  }
  // With no tabs open the index equals the size, and nothing may be looked up.
  if (app.active_tab >= app.tabs.size()) return;
  LockedFile* locked = tab_locked(app.tabs[app.active_tab]);
  if (!locked) return;
  bool submit = false;
  locked_tab_panel(app.shared.gui, *locked, submit);
  if (submit) {
    // Copies are passed because `locked` points into the tab list, which open_pdf_tab can reach
    // through `app`.
    std::filesystem::path path = locked->path;
    std::vector<std::uint8_t> data = locked->data;
    std::string password = locked->password;
    open_pdf_tab(app, path, data, std::move(password));
  }
}

}  // namespace norvane
