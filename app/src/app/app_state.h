// The application object: the state the window holds and every module is handed.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "base/settings.h"
#include "documents/tabs.h"
#include "pdf/combine.h"
#include "pdf/worker.h"
#include "platform/file_dialog.h"
#include "selftest/automation.h"
#include "ui/gui.h"
#include "updater/update_state.h"

namespace norvane {

// Application actions raised during a frame and served at the end of its UI pass.
struct OpenFiles {
  std::vector<std::string> paths;  // empty: the Open dialog asks which
};
struct OpenNewDocument {
  std::vector<std::uint8_t> bytes;
  std::string name;
  bool scan = false;
};
struct CloseActiveTab {};
// A document's tab to close once its save is done (and, while quitting, the quit to go on).
struct CloseDocTab {
  std::uint64_t doc_id = 0;
  bool quitting = false;
};
using AppAction = std::variant<OpenFiles, OpenNewDocument, CloseActiveTab, CloseDocTab>;

// The part of the application that document-level code is handed.
struct AppShared {
  Prefs prefs;
  std::vector<RenderRequest> render_queue;
  std::vector<RenderRequest> render_queue_after;
  std::vector<AppAction> pending_actions;
  std::optional<ErrorNotice> error_notice;
  std::chrono::steady_clock::time_point launched;
  std::unique_ptr<PdfWorker> worker;
  Gui* gui = nullptr;
  bool automation_on = false;
  // Document tasks wait for their answer at once (outside the window); the window
  // turns this off so that they answer on later frames.
  bool tasks_wait = true;
  // The tabs of the application this belongs to (AppState sets it as it is made, for its
  // whole life): the writers of new files refuse the files of their documents. Without
  // an application there are no tabs, and nothing is open.
  const std::vector<Tab>* open_tabs = nullptr;
};

// What follows a save that Save As finishes after its dialog is answered: the saved
// tab closes, and a quit goes on with the next modified document.
struct AfterSave {
  bool close = false;
  bool quitting = false;
};

// Save As while its dialog is up: the document it saves (by its id on the PDF thread,
// as tabs may move meanwhile) and what follows the save.
struct SaveAsPending {
  std::unique_ptr<platform::FileDialog> dialog;
  std::uint64_t doc_id = 0;
  AfterSave after;
};

// A question a save asks before it writes: whether to make a signed document's
// signatures invalid (its first save), or to write over a file another program changed
// since it was read. The document (by its id), the path it goes to and what follows.
struct SaveQuestion {
  enum class Kind { Signed, Stale };
  Kind kind = Kind::Signed;
  std::uint64_t doc_id = 0;
  std::filesystem::path path;
  AfterSave after;
};

// The value the Settings window keeps while it is open.
struct SettingsWindow {
  int section = 0;  // 0 General, 1 Signatures, 2 Updates
};

struct AppState {
  AppState() { shared.open_tabs = &tabs; }
  // Its shared part points at its tabs: it stays where it was made.
  AppState(const AppState&) = delete;
  AppState& operator=(const AppState&) = delete;

  AppShared shared;
  std::vector<Tab> tabs;
  std::size_t active_tab = 0;
  // Files being read and loaded on the PDF thread, oldest first: each looks for its
  // answer (waiting when asked) and makes its tab; true once done (documents/opening.h).
  std::deque<UniqueTask<bool(AppState&, bool wait)>> opening;
  UpdaterState updater;
  std::optional<AutomationScript> automation;
  std::optional<SettingsWindow> settings_open;
  bool help_open = false;
  std::optional<std::string> goto_page;
  std::optional<std::pair<std::size_t, bool>> save_prompt;
  bool open_dialog_wanted = false;                    // the Open dialog is asked for
  std::unique_ptr<platform::FileDialog> open_dialog;  // the Open dialog while it is up
  std::optional<SaveAsPending> save_as;               // the Save As dialog while it is up
  std::optional<SaveQuestion> save_question;          // a save's question while it is up
  std::optional<bool> combine_request;
  // The Combine Files / Images to PDF dialog while it is up, with its images-only flag.
  std::unique_ptr<platform::FileDialog> combine_dialog;
  bool combine_images_only = false;
  // Files being combined on the PDF thread: the new tab opens when the answer comes.
  struct CombinePending {
    Receiver<Expected<Combined>> reply;
    std::string name;
    bool scan = false;
  };
  std::optional<CombinePending> combining;
  bool full_screen = false;
  std::optional<bool> full_screen_request;
  bool bars_revealed = false;
  bool closing = false;
  bool restart_pending = false;
  // A script's quit: the window is asked to close, and the close goes the usual way
  // with no question asked (reading spots recorded, settings written).
  bool quit_pending = false;
  bool files_hovering = false;
  Texture app_icon;
  bool system_dark = false;
  std::optional<bool> theme_override;
  std::optional<bool> title_bar_dark;
  std::uint64_t pass_count = 0;  // UI passes run
  // A popup or menu was open when the frame began: the keyboard commands wait, and the
  // Esc that closes it does nothing more.
  bool popup_open = false;
  bool timing_reported = false;

  // The active tab's document, when the active tab is an open document.
  Doc* active_doc();
};

}  // namespace norvane
