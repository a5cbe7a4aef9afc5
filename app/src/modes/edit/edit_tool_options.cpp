/*
 * Draws the picture and redaction buttons, supplies the hints of their tools, and looks after the
 * marks and the image dialog between frames. Items claim room through RightToLeft::place, so the
 * order of the calls is their order on screen from right to left. The Add Image… button only
 * starts the dialog and keeps it in edit.image_dialog; edit_content_poll takes its answer on a
 * later frame and adds the picture.
 */
#include "modes/edit/edit_tool_options.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <fmt/format.h>
#include <imgui.h>

#include "app/app_state.h"
#include "documents/opening.h"
#include "documents/tabs.h"
#include "modes/edit/edit_row_layout.h"
#include "modes/edit/image_edit.h"
#include "modes/edit/redaction.h"
#include "ui/widgets.h"

namespace norvane {

namespace {

void label_item(RightToLeft& row, FontFamily family, const std::string& text, Rgba colour,
                const char* hover = nullptr) {
  const ImVec2 size = text_size(family, 14, text);
  if (!row.place(size.x, size.y)) return;
  const ImVec2 at = ImGui::GetCursorScreenPos();
  paint_text(ImGui::GetWindowDrawList(), family, 14, at, colour, text);
  // Painted text is no ImGui item; the Dummy of the same size makes one, which the hover test
  // below refers to.
  ImGui::Dummy(size);
  if (hover && ImGui::IsItemHovered()) ImGui::SetTooltip("%s", hover);
}

// 24 for padding and 22 more for an icon, never under 64: a label 50 wide with an icon takes 96,
// one 10 wide without an icon takes 64.
float plain_width(const char* icon, const char* label) {
  return std::max(64.0f, text_size(FontFamily::Proportional, 14, label).x + (icon ? 22.0f : 0.0f) + 24);
}

void image_options(AppState& app, Doc& doc, RightToLeft& row) {
  EditState& edit = doc.edit;
  if (!row.place(plain_width("\uE710", "Add Image…"), 32)) {
    // Claims the same widths in the same order as the drawing path below, so a row that only
    // measures counts these buttons too.
    if (edit.selection) row.place(plain_width("\uE74D", "Delete"), 32), row.place(plain_width("\uE7AD", "Rotate"), 32);
    return;
  }
  const Response add = plain_button("\uE710", "Add Image…", true);
  if (add.hovered) ImGui::SetTooltip("Put an image file on the page");
  // No dialog is opened under automation, nor a second one while the first is still up.
  if (add.clicked && !app.shared.automation_on && !edit.image_dialog) {
    platform::OpenDialogRequest request;
    request.title = "Choose an image to put on the page";
    request.filters = {{"Images", {"jpg", "jpeg", "png", "gif", "bmp", "tif", "tiff", "webp", "jfif"}}};
    if (auto dialog = platform::FileDialog::open(request))
      edit.image_dialog = std::move(*dialog);
    else
      set_status(doc.status,
                 fmt::format("{} couldn’t be started: {}", platform::file_dialog_program(), dialog.error()));
  }
  if (edit.selection) {
    row.place(plain_width("\uE74D", "Delete"), 32);
    const Response del = plain_button("\uE74D", "Delete", true);
    if (del.hovered) ImGui::SetTooltip("Remove it (Delete)");
    if (del.clicked) edit_delete_image(app.shared, doc);
  }
  // Tested afresh because a click on Delete just above can change the selection within the same
  // frame.
  if (edit.selection) {
    row.place(plain_width("\uE7AD", "Rotate"), 32);
    const Response turn = plain_button("\uE7AD", "Rotate", true);
    if (turn.hovered) ImGui::SetTooltip("Turn 90°");
    if (turn.clicked) edit_rotate_image(app.shared, doc);
  }
}

void redact_options(AppState& app, Doc& doc, RightToLeft& row, bool dark) {
  // Read once for the whole frame: when Clear is clicked, the count beside it still shows the old
  // number until the next frame.
  const std::size_t n = doc.edit.marks.size();
  const char* apply = "Apply Redactions";
  if (row.place(std::max(80.0f, text_size(FontFamily::Semibold, 14, apply).x + 28), 32)) {
    const Response applied = danger_button(apply, n > 0);
    // A disabled button isn't reported as hovered by default; the flag lets the hint explain why
    // there is nothing to apply yet.
    if (applied.hovered || ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
      ImGui::SetTooltip("%s", n > 0 ? "Remove what’s under the boxes" : "Drag boxes over what must go first.");
    if (applied.clicked && n > 0) (void)edit_apply_redactions(app.shared, doc);
  }
  if (n > 0) {
    // The button is drawn only if place gave it room, so a measuring row can't clear the marks.
    if (row.place(plain_width(nullptr, "Clear"), 32) && plain_button(nullptr, "Clear", true).clicked)
      doc.edit.marks.clear();
    label_item(row, FontFamily::Proportional, edit_marked_count_text(n), hint_grey(dark));
  }
  const SearchState& search = doc.view.search;
  if (const std::size_t h = search.hits.size(); h > 0) {
    const std::string label = h == 1 ? std::string("Mark 1 Match") : fmt::format("Mark {} Matches", h);
    if (!row.place(plain_width(nullptr, label.c_str()), 32)) return;
    // Every match is marked only once the search has read every page.
    const bool found_all = !search.job;
    const Response mark = plain_button(nullptr, label.c_str(), found_all);
    if (mark.hovered) ImGui::SetTooltip("Mark every match of “%s” for removal", search.searched_query.c_str());
    if (mark.clicked && found_all) (void)edit_mark_matches(app.shared, doc);
  }
}

}  // namespace

EditHint edit_content_hint(const Doc& doc) {
  const EditState& edit = doc.edit;
  switch (edit.tool) {
    case EditTool::Text: return {};
    case EditTool::Image:
      if (edit.selection) return {"Drag to move, corners to resize."};
      return {"Click an image to move, resize or delete it."};
    case EditTool::Whiteout: return {"Covers what’s under it. To remove text for good, use Redact."};
    case EditTool::Redact:
      return {"Redaction removes what’s under the boxes. Once you save, nobody can get it back.", "\uE7BA"};
  }
  return {};
}

void edit_content_poll(AppState& app, Doc& doc) {
  if (!app.shared.worker) return;
  EditState& edit = doc.edit;
  // Comes before the early return below, so marks are checked whether or not a dialog is up.
  redaction_marks_check(*app.shared.worker, doc.file, edit, doc.status, app.shared.tasks_wait);
  if (!edit.image_dialog) return;
  // An answer still outstanding and an answer with no file both change nothing. Only the first
  // file is used, and it goes on the page current when the answer arrives, which may differ from
  // the one shown when the button was clicked.
  if (auto chosen = take_dialog_answer(edit.image_dialog); chosen && !chosen->empty()) {
    if (auto error =
            edit_add_image(app.shared, doc, chosen->front(), doc.view.current_page, std::nullopt, std::nullopt))
      set_status(doc.status, *error);
  }
}

// `row` is a copy, so the caller has to store the returned edge itself. For Text and Whiteout it
// comes back unchanged.
float edit_content_options(AppState& app, Doc& doc, RightToLeft row) {
  const bool dark = widgets_dark();
  if (doc.edit.tool == EditTool::Image) image_options(app, doc, row);
  if (doc.edit.tool == EditTool::Redact) redact_options(app, doc, row, dark);
  return row.right;
}

}  // namespace norvane
