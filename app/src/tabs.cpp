#include "tabs.h"

#include <cstdio>
#include <filesystem>

#include <fmt/format.h>
#include <imgui.h>

#include "app.h"
#include "widgets.h"

namespace norvane {

void show_error_notice(AppState& app, std::string title, std::string detail) {
  if (app.shared.automation_on) {
    std::printf("alert: %s: %s\n", title.c_str(), detail.c_str());
    std::fflush(stdout);
  }
  app.shared.error_notice = ErrorNotice{std::move(title), std::move(detail)};
}

void open_paths(AppState& app, const std::vector<std::string>& paths) {
  if (paths.empty()) return;
  std::vector<std::string> names;
  for (const auto& p : paths) names.push_back(std::filesystem::path(p).filename().string());
  // Documents open in tabs once the document windows are built; until then the person
  // is told so instead of nothing happening.
  show_error_notice(app, "Opening documents isn’t built yet",
                    fmt::format("{} couldn’t be opened.", join_comma(names)));
}

std::optional<std::string> docs_busy_reason(const std::vector<Tab>& tabs) {
  // No document activity (saving, export, printing, text recognition) exists yet.
  return std::nullopt;
}

void remember_reading_spot(AppState& app, std::size_t tab) {
  // Reading spots are kept for documents with a path; none can be open yet.
}

void request_close_tab(AppState& app, std::size_t tab, bool quitting) {
  if (tab < app.tabs.size()) {
    app.tabs.erase(app.tabs.begin() + static_cast<std::ptrdiff_t>(tab));
    if (app.active_tab >= app.tabs.size() && app.active_tab > 0) app.active_tab = app.tabs.size() - 1;
  }
  if (quitting) {
    for (std::size_t i = 0; i < app.tabs.size(); ++i) remember_reading_spot(app, i);
    save_prefs(app.shared.prefs);
    app.closing = true;
    if (app.shared.gui) app.shared.gui->close();
  }
}

void handle_shortcuts(AppState& app) {
  // The keyboard commands come with the document windows.
}

void app_windows(AppState& app) {
  // The message dialog of the error notice. The save-changes prompt, Settings, Help and
  // the Open and Combine dialogs come with the document windows.
  if (!app.shared.error_notice) return;
  Gui* gui = app.shared.gui;
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  ImGui::SetNextWindowPos(ImVec2(vp->WorkPos.x + vp->WorkSize.x / 2, vp->WorkPos.y + vp->WorkSize.y / 2),
                          ImGuiCond_Always, ImVec2(0.5f, 0.5f));
  ImGui::SetNextWindowSize(ImVec2(420, 0));
  if (ImGui::Begin("##error-notice", nullptr,
                   ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings)) {
    if (gui) gui->push_font(FontFamily::Semibold, 20);
    ImGui::TextWrapped("%s", app.shared.error_notice->title.c_str());
    if (gui) gui->pop_font();
    ImGui::Spacing();
    ImGui::TextWrapped("%s", app.shared.error_notice->detail.c_str());
    ImGui::Spacing();
    if (accent_button(nullptr, "OK", true).clicked) app.shared.error_notice.reset();
  }
  ImGui::End();
}

void tab_strip(AppState& app) {}
void top_bar(AppState& app) {}
void mode_panel(AppState& app, Doc& doc) {}
void view_bar(AppState& app) {}
void sidebar_ui(AppState& app) {}
void central_panel(AppState& app) {
  // Without tabs this is the home screen, which the document windows fill in.
}

}  // namespace norvane
