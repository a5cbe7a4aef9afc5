/*
 * Sets up the record of a newly loaded or newly made document and carries out the small operations
 * on the tab list: captions, the busy text, reading spots and closing. A reading spot recorded in
 * the preferences when a tab closes can come back to doc_new as the origin of a reopened file,
 * which then starts at that page, zoom and layout. Functions that take a tab index ignore one that
 * is out of range.
 */
#include "documents/tabs.h"
#include "view/view_doc.h"

#include <algorithm>

#include "app/app_state.h"
#include "app/notice.h"
#include "app/settings_file.h"
#include "base/folders.h"
#include "documents/recent.h"
#include "export/export_panel.h"
#include "pdf/doc_calls.h"
#include "pdf/form_guard.h"
#include "view/sidebar.h"
#include "view/view_layout.h"

namespace norvane {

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
    if (file.info.signed_fields) set_status(doc->status, std::string(kSignedDocumentText));
    if (const auto& spot = std::get<OpenedFile>(origin).spot) {
      // An empty document gets 0 here, as subtracting from an unsigned count of 0 would wrap
      // around. A spot at page index 9 in a file now 4 pages long opens at index 3.
      std::uint64_t last = file.page_count() == 0 ? 0 : file.page_count() - 1;
      view.pending_jump = PageJump{std::min(spot->page, last), spot->within};
      view.zoom = spot->zoom;
      view.first_layout = false;
      view.layout = spot->layout;
    }
  }
  if (file.info.forms_off) set_status(doc->status, std::string(kFormsOffNotice));
  // Moved last, because the checks above still read the file.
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

std::optional<std::string> docs_busy_reason(const std::vector<Tab>& tabs) {
  for (const Tab& tab : tabs) {
    const Doc* doc = tab_doc(tab);
    if (!doc) continue;
    if (doc->file.busy) return *doc->file.busy;
    if (auto label = export_busy_label(*doc)) return label;
    if (doc->ocr) return std::string("Recognizing text…");
  }
  return std::nullopt;
}

void remember_reading_spot(AppState& app, std::size_t tab) {
  if (tab >= app.tabs.size()) return;
  const Doc* doc = tab_doc(app.tabs[tab]);
  if (!doc || !doc->file.path) return;
  const ViewState& view = doc->view;
  const PageJump place = reading_place(view);
  record_reading_spot(app.shared.prefs, *doc->file.path, place.page, place.within, view.zoom, view.layout);
}

void close_tab(AppState& app, std::size_t tab) {
  if (tab >= app.tabs.size()) return;
  remember_reading_spot(app, tab);
  save_prefs(app.shared.prefs);
  // Taken out of the list but kept alive until the function ends, since the document's id is still
  // needed to tell the PDF thread.
  Tab closing = std::move(app.tabs[tab]);
  app.tabs.erase(app.tabs.begin() + static_cast<std::ptrdiff_t>(tab));
  if (Doc* doc = tab_doc(closing); doc && app.shared.worker) worker_close(*app.shared.worker, doc->file.id);
  // Closing the last of three tabs while it is active moves the index from 2 to 1; an empty list
  // gives 0.
  if (app.active_tab >= app.tabs.size()) app.active_tab = app.tabs.empty() ? 0 : app.tabs.size() - 1;
}

void view_bar(AppState& app) {
  if (Doc* d = app.active_doc()) view_doc_bar(app, *d);
}
void sidebar_ui(AppState& app) { sidebar_panel(app); }

}  // namespace norvane
