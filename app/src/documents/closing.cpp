#include "documents/closing.h"

#include <fmt/format.h>

#include "app/app_state.h"
#include "app/settings_file.h"
#include "documents/disk_stamp.h"
#include "documents/doc_tasks.h"
#include "documents/opening.h"
#include "documents/save.h"
#include "view/page_facts.h"
#include "view/view_doc.h"

namespace norvane {

namespace {

// A document with work running on it is never closed: its status says why.
bool refuse_busy(Doc& doc) {
  if (!doc.file.busy) return false;
  set_status(doc.status, busy_refusal_text(*doc.file.busy));
  return true;
}

// A save asks first when it would write over its file that another program changed
// since it was read or saved here, or when the document holds signatures that the
// person has not yet agreed to make invalid: the question takes the save over and the
// save runs from its answer. True when it asks.
bool ask_before_save(AppState& app, const Doc& doc, const std::filesystem::path& path, const AfterSave& after) {
  std::optional<SaveQuestion::Kind> kind;
  if (doc.file.path && *doc.file.path == path && changed_on_disk(doc.disk_stamp, path))
    kind = SaveQuestion::Kind::Stale;
  else if (doc.file.info.signed_fields && !doc.signed_save_agreed)
    kind = SaveQuestion::Kind::Signed;
  if (!kind) return false;
  app.save_question = SaveQuestion{*kind, doc.file.id, path, after};
  return true;
}

}  // namespace

std::string busy_refusal_text(std::string_view busy) { return fmt::format("{} Wait for it to finish.", busy); }

// Why a document whose change still waits for its pages' text can't close yet.
constexpr std::string_view kChangeWaits = "The change you made is waiting for its page’s text.";

// A save asked for while the document's changes are still queued, or a change waits for
// its pages' text, goes with them: it waits in the document (Doc::save_waiting) and
// starts once they are in, the window going on meanwhile.
void wait_to_save(Doc& doc, const std::filesystem::path& path, const AfterSave& after) {
  doc.save_waiting = Doc::WaitingSave{path, after.close, after.quitting};
  set_status(doc.status, "Saving once the change you made is in…");
}
bool save_waits(Doc& doc, const std::filesystem::path& path, const AfterSave& after) {
  if (!doc_busy(doc) && !doc_change_waits(doc)) return false;
  wait_to_save(doc, path, after);
  return true;
}

bool refuse_change_waiting(Doc& doc) {
  if (!doc_change_waits(doc)) return false;
  set_status(doc.status, busy_refusal_text(kChangeWaits));
  return true;
}

std::optional<std::size_t> first_modified(const AppState& app) {
  for (std::size_t i = 0; i < app.tabs.size(); ++i) {
    const Doc* doc = tab_doc(app.tabs[i]);
    // A change still waiting for its text will modify the document.
    if (doc && (doc->file.modified || doc_change_waits(*doc))) return i;
  }
  return std::nullopt;
}

bool save_doc_to(AppState& app, Doc& doc, const std::filesystem::path& path) {
  return save_doc_to(app, doc, path, AfterSave{});
}

bool save_doc_to(AppState& app, Doc& doc, const std::filesystem::path& path, const AfterSave& after) {
  // A save reads the document through the PDF thread: while that thread is caught in
  // drawing a page, it would wait behind it.
  if (app.shared.worker) {
    const auto busy = worker_busy(*app.shared.worker);
    if (auto drawing = still_drawing_text(busy, busy ? busy->doc_id : 0)) {
      set_status(doc.status, busy_refusal_text(*drawing));
      return false;
    }
  }
  commit_pending_edit(app.shared, view_doc_ref(doc));
  // What was half-done is committed and queued before the save; a change still waiting
  // for its pages' text is waited for.
  if (doc_change_waits(doc)) {
    wait_to_save(doc, path, after);
    return false;
  }
  struct Outcome {
    bool saved = false;
    bool returned = false;  // the save answered after save_doc_to returned
  };
  auto outcome = std::make_shared<Outcome>();
  save_doc_task(app.shared, doc, path, [outcome, after, path](AppShared& app, Doc& doc, bool ok) {
    outcome->saved = ok;
    if (ok) doc.disk_stamp = read_disk_stamp(path);
    // Answered later, the tab closes (and a quit goes on) from the frame loop.
    if (ok && after.close && outcome->returned)
      app.pending_actions.emplace_back(CloseDocTab{doc.file.id, after.quitting});
  });
  outcome->returned = true;
  if (outcome->saved && after.close) close_doc_after_save(app, CloseDocTab{doc.file.id, after.quitting});
  return outcome->saved;
}

bool save_doc(AppState& app, Doc& doc) { return save_doc(app, doc, AfterSave{}); }

bool save_doc(AppState& app, Doc& doc, const AfterSave& after) {
  if (!app.shared.worker) return false;
  if (!doc.file.path) return save_doc_as(app, doc, after);
  std::filesystem::path path = *doc.file.path;
  if (save_waits(doc, path, after)) return false;
  if (ask_before_save(app, doc, path, after)) return false;
  return save_doc_to(app, doc, path, after);
}

platform::SaveDialogRequest save_as_request(const DocFile& file) {
  platform::SaveDialogRequest request;
  request.title = "Save As";
  request.filters = {{"PDF", {"pdf"}}};
  request.default_name = save_as_default_name(file.name);
  if (file.path && file.path->has_parent_path() && file.path->has_filename())
    request.folder = file.path->parent_path().string();
  return request;
}

bool save_doc_as(AppState& app, Doc& doc) { return save_doc_as(app, doc, AfterSave{}); }

bool save_doc_as(AppState& app, Doc& doc, const AfterSave& after) {
  if (!app.shared.worker) return false;
  if (app.save_as) {  // one Save As at a time
    set_status(doc.status, "The Save As dialog is open already.");
    return false;
  }
  auto dialog = platform::FileDialog::save(save_as_request(doc.file));
  if (!dialog) {
    show_error_notice(app, "The document couldn’t be saved",
                      fmt::format("The Save As dialog couldn’t be shown: {} couldn’t be started: {}",
                                  platform::file_dialog_program(), dialog.error()));
    return false;
  }
  if (auto chosen = (*dialog)->poll()) {
    if (chosen->empty()) return false;  // cancelled
    const std::filesystem::path path = save_as_chosen_path(chosen->front());
    if (save_waits(doc, path, after)) return false;
    if (ask_before_save(app, doc, path, after)) return false;
    return save_doc_to(app, doc, path, after);
  }
  app.save_as = SaveAsPending{std::move(*dialog), doc.file.id, after};
  return false;
}

void poll_save_as_dialog(AppState& app) {
  if (!app.save_as) return;
  const std::optional<std::vector<std::string>> chosen = take_dialog_answer(app.save_as->dialog);
  if (!chosen) return;
  SaveAsPending pending = std::move(*app.save_as);
  app.save_as.reset();
  if (chosen->empty()) return;  // cancelled: a quit that waited for it stops here
  // The document may have been closed while the dialog was up.
  std::optional<std::size_t> index;
  for (std::size_t i = 0; i < app.tabs.size(); ++i) {
    const Doc* d = tab_doc(app.tabs[i]);
    if (d && d->file.id == pending.doc_id) index = i;
  }
  if (!index) return;
  Doc& doc = *tab_doc(app.tabs[*index]);
  const std::filesystem::path path = save_as_chosen_path(chosen->front());
  if (save_waits(doc, path, pending.after)) return;
  if (ask_before_save(app, doc, path, pending.after)) return;
  (void)save_doc_to(app, doc, path, pending.after);
}

void request_close_tab(AppState& app, std::size_t tab, bool quitting) {
  if (tab < app.tabs.size()) {
    if (Doc* doc = tab_doc(app.tabs[tab])) {
      commit_pending_edit(app.shared, view_doc_ref(*doc));
      // Closing under a running save or print would pull the document from under it,
      // and closing before a waiting change is made would lose it; a quit stops here too.
      if (refuse_busy(*doc) || refuse_change_waiting(*doc)) {
        app.active_tab = tab;
        return;
      }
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

void save_waiting_poll(AppState& app, Doc& doc) {
  if (!doc.save_waiting || doc_busy(doc) || doc_change_waits(doc)) return;
  const Doc::WaitingSave waiting = std::move(*doc.save_waiting);
  doc.save_waiting.reset();
  const AfterSave after{waiting.close, waiting.quitting};
  if (ask_before_save(app, doc, waiting.path, after)) return;
  (void)save_doc_to(app, doc, waiting.path, after);
}

void close_doc_after_save(AppState& app, const CloseDocTab& close) {
  for (std::size_t i = 0; i < app.tabs.size(); ++i) {
    const Doc* doc = tab_doc(app.tabs[i]);
    if (!doc || doc->file.id != close.doc_id) continue;
    close_tab(app, i);
    if (close.quitting) continue_quitting(app);
    return;
  }
}

void continue_quitting(AppState& app) {
  if (auto next = first_modified(app)) {
    request_close_tab(app, *next, true);
    return;
  }
  for (std::size_t i = 0; i < app.tabs.size(); ++i) remember_reading_spot(app, i);
  save_prefs(app.shared.prefs);
  app.closing = true;
  if (app.shared.gui) app.shared.gui->close();
}

void answer_save_question(AppState& app, bool save) {
  if (!app.save_question) return;
  SaveQuestion asked = std::move(*app.save_question);
  app.save_question.reset();
  if (!save) return;  // nothing is written; a quit that waited for it stops here
  for (Tab& tab : app.tabs) {
    Doc* doc = tab_doc(tab);
    if (!doc || doc->file.id != asked.doc_id) continue;
    if (asked.kind == SaveQuestion::Kind::Stale)
      doc->disk_stamp.reset();
    else
      doc->signed_save_agreed = true;
    // A change queued meanwhile goes first: the save, agreed to, waits for it.
    if (save_waits(*doc, asked.path, asked.after)) return;
    if (ask_before_save(app, *doc, asked.path, asked.after)) return;  // the other question next
    (void)save_doc_to(app, *doc, asked.path, asked.after);
    return;
  }
}

void answer_save_prompt(AppState& app, SaveAnswer answer) {
  if (!app.save_prompt || answer == SaveAnswer::None) return;
  auto [index, quitting] = *app.save_prompt;
  app.save_prompt.reset();
  if (answer == SaveAnswer::Cancel) return;
  Doc* doc = index < app.tabs.size() ? tab_doc(app.tabs[index]) : nullptr;
  // A save started meanwhile keeps the document open whatever the answer.
  if (doc && refuse_busy(*doc)) return;
  if (answer == SaveAnswer::Save && doc) {
    // The tab closes once the save is done (a failed or cancelled save keeps it).
    (void)save_doc(app, *doc, AfterSave{true, quitting});
    return;
  }
  close_tab(app, index);
  if (quitting) continue_quitting(app);
}

}  // namespace norvane
