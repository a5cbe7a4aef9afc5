/*
 * Saves documents and takes tabs down one by one until the window may close. A quit is a chain:
 * continue_quitting picks a modified tab, and request_close_tab either closes it or parks its
 * index and the quitting flag in app.save_prompt, from which answer_save_prompt resumes. Running
 * work, a cancelled prompt or a failed save breaks the chain and leaves the tab open.
 */
#include "closing.h"

#include <fmt/format.h>

#include "app.h"
#include "save.h"
#include "view_frame.h"

namespace norvane {

namespace {

// A document with work running on it is never closed: its status says why.
bool refuse_busy(Doc& doc) {
  if (!doc.file.busy) return false;
  set_status(doc.status, fmt::format("{} Wait for it to finish.", *doc.file.busy));
  return true;
}

std::optional<std::size_t> first_modified(const AppState& app) {
  for (std::size_t i = 0; i < app.tabs.size(); ++i) {
    const Doc* doc = tab_doc(app.tabs[i]);
    if (doc && doc->file.modified) return i;
  }
  return std::nullopt;
}

}  // namespace

bool save_doc(AppState& app, Doc& doc) {
  if (!app.shared.worker) return false;
  if (refuse_busy(doc)) return false;
  if (!doc.file.path) return save_doc_as(app, doc);
  // A copy, since save_doc_to also receives doc.file, which holds the original.
  std::filesystem::path path = *doc.file.path;
  return save_doc_to(app.shared, doc.file, doc.status, path);
}

bool save_doc_as(AppState& app, Doc& doc) {
  if (refuse_busy(doc)) return false;
  show_error_notice(app, "The document couldn’t be saved", "The Save As dialog isn’t built into this version yet.");
  return false;
}

void request_close_tab(AppState& app, std::size_t tab, bool quitting) {
  if (tab < app.tabs.size()) {
    if (Doc* doc = tab_doc(app.tabs[tab])) {
      // Committed before the tests below, so that they see the document with the edit in it.
      commit_pending_edit(app.shared, ViewDocRef{doc->file, doc->view, doc->mode, doc->status, doc->file.info.restricted});
      // Closing under a running save or print would pull the document from under it;
      // a quit stops here too.
      if (refuse_busy(*doc)) {
        app.active_tab = tab;
        return;
      }
      // With automation on there is no prompt: a modified document goes straight to close_tab.
      if (doc->file.modified && !app.shared.automation_on) {
        app.active_tab = tab;
        app.save_prompt = std::make_pair(tab, quitting);
        return;
      }
    }
  }
  close_tab(app, tab);
  if (quitting) continue_quitting(app);
}

void continue_quitting(AppState& app) {
  // Searches from tab 0 on every call. With tabs 1 and 3 modified, the first call deals with 1 and
  // the next one starts over, so no index has to stay valid across a close.
  if (auto next = first_modified(app)) {
    request_close_tab(app, *next, true);
    return;
  }
  for (std::size_t i = 0; i < app.tabs.size(); ++i) remember_reading_spot(app, i);
  save_prefs(app.shared.prefs);
  app.closing = true;
  if (app.shared.gui) app.shared.gui->close();
}

void answer_save_prompt(AppState& app, SaveAnswer answer) {
  if (!app.save_prompt || answer == SaveAnswer::None) return;
  auto [index, quitting] = *app.save_prompt;
  // Cleared before acting on the answer: continue_quitting below can put up the prompt for the
  // next document, which a later reset would wipe.
  app.save_prompt.reset();
  if (answer == SaveAnswer::Cancel) return;
  Doc* doc = index < app.tabs.size() ? tab_doc(app.tabs[index]) : nullptr;
  // A save started meanwhile keeps the document open whatever the answer.
  if (doc && refuse_busy(*doc)) return;
  if (answer == SaveAnswer::Save && doc && !save_doc(app, *doc)) return;
  close_tab(app, index);
  if (quitting) continue_quitting(app);
}

}  // namespace norvane
