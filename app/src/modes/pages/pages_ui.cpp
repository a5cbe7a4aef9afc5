/*
 * Turns keys, menu entries and file dialogs into page operations on a document. A dialog is
 * started in one frame and stored on the document together with the pages, the gap or the plan it
 * was opened for. poll_pages_dialogs looks for its answer in later frames and hands it to
 * finish_dialog, which starts the matching operation. A document holds one such dialog at a time,
 * so the functions that open one return early while another is up.
 */
#include "modes/pages/pages_ui.h"

#include <SDL.h>

#include <fmt/format.h>
#include <imgui.h>

#include "app/app_state.h"
#include "app/notice.h"
#include "modes/pages/extract_split.h"
#include "modes/pages/page_ops.h"
#include "modes/pages/page_rules.h"
#include "ui/frame_keys.h"
#include "ui/widgets.h"

namespace norvane {

namespace {

const std::vector<std::string> kImageExtensions = {"jpg", "jpeg", "png", "gif", "bmp", "tif", "tiff", "webp", "jfif"};

void rotate(AppState& app, Doc& doc, std::vector<std::uint64_t> pages, std::int32_t degrees) {
  pages_rotate(app.shared, doc, std::move(pages), degrees, status_on_failure<Done>());
}

void insert_blank(AppState& app, Doc& doc, std::uint64_t after) {
  pages_insert_blank(app.shared, doc, after, status_on_failure<std::uint64_t>());
}

// Empty for a document without a path, or with a bare file name such as "a.pdf", which has no
// parent folder.
std::string doc_folder(const Doc& doc) {
  return doc.file.path && doc.file.path->has_parent_path() ? doc.file.path->parent_path().string() : std::string();
}

// Null when no tab holds the document any more, so callers must check before use.
Doc* doc_by_id(AppState& app, std::uint64_t id) {
  for (Tab& tab : app.tabs)
    if (Doc* d = tab_doc(tab); d && d->file.id == id) return d;
  return nullptr;
}

// Keeps a started dialog with what its answer is for.
void keep_dialog(Doc& doc, std::unique_ptr<platform::FileDialog> dialog, PagesDialog pending) {
  pending.dialog = std::move(dialog);
  // The shared pointer takes its deleter here, where PagesDialog is a complete type; pages_state.h
  // just declares it. The move is needed because the struct owns its dialog through a unique_ptr
  // and cannot be copied.
  doc.pages.dialog = std::make_shared<PagesDialog>(std::move(pending));
}

// The dialog has already been taken off the document when this runs, and `pending` lasts until the
// caller's loop step ends. Whatever a callback needs is therefore captured by value, as the
// split's part count and folder are.
void finish_dialog(AppState& app, Doc& doc, PagesDialog& pending, const std::vector<std::string>& chosen) {
  if (chosen.empty()) return;  // cancelled
  if (pending.kind == PagesDialog::Kind::Extract) {
    const std::filesystem::path path = extract_chosen_path(std::filesystem::path(chosen.front()));
    pages_extract_to_file(app.shared, doc, pending.pages, path,
                          [](AppShared& shared, Doc& doc, Expected<std::string> saved) {
                            if (saved)
                              set_status(doc.status, *saved);
                            else
                              show_error_notice(shared, "The pages couldn’t be saved there", saved.error());
                          });
    return;
  }
  if (pending.kind == PagesDialog::Kind::SplitFolder) {
    const std::filesystem::path folder(chosen.front());
    const std::uint64_t parts = pending.plan.size();
    pages_split(app.shared, doc, pending.plan, folder,
                [parts, folder](AppShared&, Doc& doc, Expected<SplitFiles> result) {
                  split_result_text(doc, result, parts, folder);
                });
    return;
  }
  // InsertFiles is the kind that remains. The gap is the one recorded when the dialog was opened.
  std::vector<std::filesystem::path> paths(chosen.begin(), chosen.end());
  pages_insert_files(app.shared, doc, std::move(paths), pending.gap, status_either());
}

}  // namespace

// Looks at the file name alone, so a dot in a folder's name doesn't count. "report" becomes
// "report.pdf" and ".notes" becomes ".notes.pdf", as a leading dot starts no extension, while
// "report.txt" is left as it is.
std::filesystem::path extract_chosen_path(std::filesystem::path chosen) {
  const std::string name = chosen.filename().string();
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) chosen += ".pdf";
  return chosen;
}

void pages_frame_start(AppState& app, Doc& doc) {
  // Without a window the batches stay queued. With one, a single batch is handed over and a
  // repaint is requested, so that another frame comes for the next batch even if nothing else
  // happens.
  if (!doc.pages.input_batches.empty() && app.shared.gui) {
    auto& events = app.shared.gui->automation_events();
    for (InjectedEvent& e : doc.pages.input_batches.front()) events.push_back(std::move(e));
    doc.pages.input_batches.pop_front();
    app.shared.gui->request_repaint();
  }
}

void pages_shortcut_keys(FrameKeys& keys, AppState& app, Doc& doc) {
  if (keys.take({SDL_SCANCODE_L, true, false, false})) rotate(app, doc, pages_selection_list(pages_sel(doc)), -90);
  if (keys.take({SDL_SCANCODE_R, true, false, false})) rotate(app, doc, pages_selection_list(pages_sel(doc)), 90);
  if (keys.take({SDL_SCANCODE_N, true, true, false})) {
    // The list is ascending, so its last entry is the last selected page. With nothing to go by
    // there, the blank page follows the page in view.
    const auto targets = pages_selection_list(pages_sel(doc));
    insert_blank(app, doc, targets.empty() ? doc.view.current_page : targets.back());
  }
}

void pages_mode_keys(FrameKeys& keys, AppState& app, Doc& doc, bool delete_pressed) {
  // Deletes before the navigation keys are read, so the pages that go are those selected before
  // this frame's keys could move the selection.
  if (delete_pressed) pages_delete_selected(app.shared, doc, pages_selection_list(pages_sel(doc)));
  pages_navigation_keys(keys, pages_sel(doc));
}

// Draws the entries and reports the choice without changing the document, which is why it can take
// it as const. Delete is disabled on the last remaining page.
std::optional<ThumbAction> pages_thumbnail_menu(const Doc& doc) {
  std::optional<ThumbAction> chosen;
  if (menu_item("\xEE\x9E\xAD", "Rotate Left   Ctrl+L", true).clicked) chosen = ThumbAction::RotateLeft;
  if (menu_item("\xEE\x9E\xAD", "Rotate Right   Ctrl+R", true).clicked) chosen = ThumbAction::RotateRight;
  if (menu_item("\xEE\x9C\x90", "Insert Blank Page After", true).clicked) chosen = ThumbAction::InsertBlank;
  if (menu_item("\xEE\xA2\x96", "Extract…", true).clicked) chosen = ThumbAction::Extract;
  if (menu_item("\xEE\x9D\x8D", "Delete Page", doc.file.page_count() > 1).clicked) chosen = ThumbAction::Delete;
  return chosen;
}

// Acts on the given page alone, whatever is selected in the grid.
void pages_thumbnail_action(AppState& app, Doc& doc, std::uint64_t page, ThumbAction action) {
  switch (action) {
    case ThumbAction::RotateLeft: rotate(app, doc, {page}, -90); break;
    case ThumbAction::RotateRight: rotate(app, doc, {page}, 90); break;
    case ThumbAction::InsertBlank: insert_blank(app, doc, page); break;
    case ThumbAction::Extract: pages_extract_dialog(app, doc, {page}); break;
    case ThumbAction::Delete: pages_delete_selected(app.shared, doc, {page}); break;
  }
}

// A blank page is placed by the page it follows, but files are placed by gap, with gap 0 before
// the first page. After page 2 means gap 3, hence the + 1.
void insert_menu(AppState& app, Doc& doc, std::uint64_t after) {
  if (menu_item("\xEE\x9F\x83", "Blank Page", true).clicked) insert_blank(app, doc, after);
  if (menu_item("\xEE\xA3\xA5", "Pages from a File…", true).clicked) pages_pick_files(app, doc, after + 1, false);
  if (menu_item("\xEE\xA2\xB9", "Images…", true).clicked) pages_pick_files(app, doc, after + 1, true);
}

void pages_extract_dialog(AppState& app, Doc& doc, std::vector<std::uint64_t> pages) {
  // The document has one slot for a dialog, so a second one must not replace a dialog that is
  // still up. Automation can't answer a system dialog, so none is opened for it.
  if (pages.empty() || app.shared.automation_on || doc.pages.dialog) return;
  platform::SaveDialogRequest request;
  request.title = "Extract";
  request.filters = {{"PDF", {"pdf"}}};
  // The suggested name is made from the page list, so this has to come before the list is moved
  // into `pending`.
  request.default_name = extract_file_name(doc_file_stem(doc.file.path, doc.file.name), pages);
  request.folder = doc_folder(doc);
  auto dialog = platform::FileDialog::save(request);
  if (!dialog) {
    show_error_notice(app, "The pages couldn’t be saved there", dialog.error());
    return;
  }
  // The kind is left at its default, Extract.
  PagesDialog pending;
  pending.pages = std::move(pages);
  keep_dialog(doc, std::move(*dialog), std::move(pending));
}

void pages_pick_files(AppState& app, Doc& doc, std::uint64_t gap, bool images_only) {
  if (app.shared.automation_on || doc.pages.dialog) return;
  platform::OpenDialogRequest request;
  request.multiple = true;
  if (images_only) {
    request.title = "Choose images to add as pages";
    request.filters = {{"Images", kImageExtensions}};
  } else {
    request.title = "Choose PDFs or images to add";
    std::vector<std::string> all{"pdf"};
    // The image list is shared with the other branch, so an extension added to it is offered in
    // both dialogs.
    all.insert(all.end(), kImageExtensions.begin(), kImageExtensions.end());
    request.filters = {{"PDFs and images", all}};
  }
  auto dialog = platform::FileDialog::open(request);
  if (!dialog) {
    set_status(doc.status, dialog.error());
    return;
  }
  PagesDialog pending;
  pending.kind = PagesDialog::Kind::InsertFiles;
  pending.gap = gap;
  keep_dialog(doc, std::move(*dialog), std::move(pending));
}

void pages_pick_split_folder(AppState& app, Doc& doc, std::vector<PageRange> plan) {
  if (app.shared.automation_on || doc.pages.dialog) return;
  platform::FolderDialogRequest request;
  // The plan is counted for the title here, before it is moved into `pending` below.
  request.title = fmt::format("Choose a folder for the {} parts", plan.size());
  request.folder = doc_folder(doc);
  auto dialog = platform::FileDialog::pick_folder(request);
  if (!dialog) {
    set_status(doc.status, dialog.error());
    return;
  }
  PagesDialog pending;
  pending.kind = PagesDialog::Kind::SplitFolder;
  pending.plan = std::move(plan);
  keep_dialog(doc, std::move(*dialog), std::move(pending));
}

// Works in two passes. The ids are collected first and each document is looked up again by its id,
// so that finishing one dialog may change the tabs without leaving a stale pointer or a broken
// loop.
void poll_pages_dialogs(AppState& app) {
  std::vector<std::uint64_t> ids;
  for (Tab& tab : app.tabs)
    if (Doc* d = tab_doc(tab); d && d->pages.dialog) ids.push_back(d->file.id);
  for (std::uint64_t id : ids) {
    Doc* doc = doc_by_id(app, id);
    if (!doc || !doc->pages.dialog) continue;
    // No value means that the dialog is still up, whereas an empty list means that it was
    // cancelled.
    std::optional<std::vector<std::string>> chosen = doc->pages.dialog->dialog->poll();
    if (!chosen) continue;  // still up: it wakes the window when it answers
    // Moving the pointer out empties the document's slot before the answer is handled, so the
    // answer is handled once and a new dialog can be opened from then on.
    std::shared_ptr<PagesDialog> pending = std::move(doc->pages.dialog);
    finish_dialog(app, *doc, *pending, *chosen);
  }
}

}  // namespace norvane
