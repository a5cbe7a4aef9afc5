// The tab list and what the window's passes use of the documents: the open document,
// the locked file, the error notice, and the document-window services that the
// documents work fills in.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "mode.h"
#include "settings.h"
#include "text.h"

namespace norvane {

struct AppState;

// The message that the message dialog shows.
struct ErrorNotice {
  std::string title;
  std::string detail;
};

// A file that waits for its password.
struct LockedFile {
  std::string path;
  std::string password;
  std::string error;
};

// One open document, as far as the window's passes read it.
struct Doc {
  std::string name;  // empty: untitled
  Mode mode = Mode::View;
  std::uint64_t id = 0;       // the document's id on the PDF thread
  std::uint64_t version = 1;  // edit version
  std::uint64_t page_count = 0;
  std::uint64_t current_page = 0;
  float pixels_per_point = 4.0f / 3.0f;
  PageLayout layout = PageLayout::Continuous;
  bool modified = false;
  std::optional<std::string> newest_undo_label;
  std::uint64_t search_matches = 0;
  std::optional<StatusLine> status;
};

using Tab = std::variant<Doc, LockedFile>;

// Replaces the notice that the message dialog shows; under automation it is also
// written to standard output as "alert: {title}: {detail}".
void show_error_notice(AppState& app, std::string title, std::string detail);

// Opens PDFs in tabs and makes one new PDF of the images.
void open_paths(AppState& app, const std::vector<std::string>& paths);

// The busy text of the first busy document, or none.
std::optional<std::string> docs_busy_reason(const std::vector<Tab>& tabs);

void remember_reading_spot(AppState& app, std::size_t tab);
void request_close_tab(AppState& app, std::size_t tab, bool quitting);
void handle_shortcuts(AppState& app);
// The save-changes prompt, the error notice, Settings, Help, the Open and Combine dialogs.
void app_windows(AppState& app);

// The contents of the panels.
void tab_strip(AppState& app);
void top_bar(AppState& app);
void mode_panel(AppState& app, Doc& doc);
void view_bar(AppState& app);
void sidebar_ui(AppState& app);
void central_panel(AppState& app);

}  // namespace norvane
