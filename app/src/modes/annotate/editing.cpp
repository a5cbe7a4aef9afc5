/*
 * Manages the typing box and the note popup, whose text stays in doc.annotate until it is
 * committed. A commit takes the editor out of the state, compares its text with the stored markup,
 * and adds, replaces or deletes through the change functions. If the write fails, the callback
 * puts the editor back with its text. Changing tools, Escape and annotate_commit_pending go
 * through the same commits, so open text is handled before the mode moves on.
 */
#include "modes/annotate/editing.h"

#include "app/app_state.h"
#include "app/notice.h"
#include "modes/annotate/builders.h"
#include "modes/annotate/changes.h"

namespace norvane {

void annotate_start_text_box(AppShared& app, Doc& doc, std::uint64_t page, MarkupPoint at) {
  const float size = TEXT_SIZES[annotate_text_size_index(app.prefs)];
  TextBoxEditor box;
  box.page = page;
  box.index = NEW_MARKUP;
  box.markup.subtype = "FreeText";
  box.markup.index = NEW_MARKUP;
  box.markup.text_size = size;
  box.markup.colour = MarkupPalette::colour(annotate_tool_colour(app.prefs, MarkupTool::Text));
  // Shifts the box so that the text sits around the pressed point: at (100, 200) with size 12 the
  // top-left corner is (98, 205). The rectangle has no extent, since the commit reads only that
  // corner and works out the size from the text.
  const float x = at.x - 2, y = at.y + 0.25f * size + 2;
  box.markup.rect = {x, y, x, y};
  doc.annotate.text_box = std::move(box);
}

void annotate_edit_text_box(Doc& doc, std::uint64_t page, const Markup& markup) {
  TextBoxEditor box;
  box.page = page;
  box.index = markup.index;
  box.markup = markup_clone(markup);
  box.markup.colour = markup.colour.value_or(Rgb{0, 0, 0});
  // Keeps only the top-left corner, so edited text grows from where the old box began.
  const float x = markup.rect[0], y = markup.rect[3];
  box.markup.rect = {x, y, x, y};
  doc.annotate.text_box = std::move(box);
  doc.annotate.selected.reset();
}

namespace {

// A done that opens the typing box again with everything typed when the write failed.
template <class T>
TaskDone<T> reopen_box_on_failure(TextBoxEditor box) {
  // The callback owns a copy of the box because the state was cleared when the commit began. A
  // busy refusal arrives here too, before the commit has returned.
  return [box = std::move(box)](AppShared& app, Doc& doc, Expected<T> written) mutable {
    if (written) return;
    // Nothing typed is lost: the box opens again with its text.
    doc.annotate.text_box = std::move(box);
    show_error_notice(app, kMarkupChangeFailed, written.error());
  };
}

}  // namespace

void annotate_commit_text_box(AppShared& app, Doc& doc) {
  AnnotateState& st = doc.annotate;
  if (!st.text_box) return;
  // Copied and cleared before the write starts. A refused change calls its callback at once and
  // reopens the box, and clearing afterwards would wipe that out.
  const TextBoxEditor box = *st.text_box;
  st.text_box.reset();
  const Markup& typed = box.markup;
  const std::optional<Markup> made = make_free_text_markup(typed.contents, MarkupPoint{typed.rect[0], typed.rect[3]},
                                                           typed.text_size, typed.colour.value_or(Rgb{0, 0, 0}));
  if (box.index == NEW_MARKUP) {
    // Blank text in a new box leaves no trace, while blank text in an existing one deletes the
    // markup below.
    if (!made) return;
    markups_add(app, doc, box.page, {*made}, "Add Text", reopen_box_on_failure<std::vector<std::uint64_t>>(box));
  } else if (!made) {
    markup_delete(app, doc, box.page, box.index, reopen_box_on_failure<Done>(box));
  } else {
    const std::optional<Markup> old = markup_get(app, doc, box.page, box.index);
    if (!old) return;
    // Compares with the built markup, whose line ends are already normalised, so an untouched box
    // adds no undo step.
    if (old->contents == made->contents && old->colour == made->colour && old->text_size == made->text_size) return;
    Markup changed = *made;
    // The builder leaves NEW_MARKUP here; the replacement needs the index of the annotation it
    // overwrites.
    changed.index = box.index;
    markup_replace(app, doc, box.page, std::move(changed), true, "Edit Text", reopen_box_on_failure<Done>(box));
  }
}

void annotate_open_note(Doc& doc, std::uint64_t page, const Markup& markup) {
  doc.annotate.selected = std::pair{page, markup.index};
  // The contents go in twice: one copy is edited, the other is what the commit compares against.
  doc.annotate.note = NoteEditor{page, markup.index, markup.contents, markup.contents, 0};
}

void annotate_commit_note(AppShared& app, Doc& doc) {
  AnnotateState& st = doc.annotate;
  if (!st.note) return;
  NoteEditor note = std::move(*st.note);
  // Cleared before the write for the same reason as the text box: a refusal reopens the popup at
  // once.
  st.note.reset();
  if (note.text == note.saved_text) return;
  std::optional<Markup> old = markup_get(app, doc, note.page, note.index);
  if (!old) return;
  old->contents = note.text;
  // Copied out first because `note` is moved into the callback within the same call, and arguments
  // have no fixed order of evaluation.
  const std::uint64_t page = note.page;
  note_set_text(app, doc, page, std::move(*old), "Edit Note",
                [note = std::move(note)](AppShared& app, Doc& doc, Expected<Done> written) mutable {
                  if (written) return;
                  // The popup opens again with the typed text.
                  doc.annotate.note = std::move(note);
                  show_error_notice(app, kMarkupChangeFailed, written.error());
                });
}

void annotate_commit_pending(AppShared& app, Doc& doc) {
  // The editors are committed before the rest is reset. If a write is refused at once, its editor
  // is open again afterwards, because only the tool, selection and gesture are reset here.
  annotate_commit_text_box(app, doc);
  annotate_commit_note(app, doc);
  doc.annotate.tool = MarkupTool::Select;
  doc.annotate.selected.reset();
  doc.annotate.gesture.reset();
}

void annotate_choose_tool(AppShared& app, Doc& doc, MarkupTool tool) {
  annotate_commit_text_box(app, doc);
  annotate_commit_note(app, doc);
  doc.annotate.tool = tool;
  doc.annotate.selected.reset();
  doc.annotate.gesture.reset();
}

// Each press undoes one layer, innermost first. An open note also has its markup selected, so the
// first press commits the note and the next clears the selection. False means there was nothing
// left to leave.
bool annotate_escape(AppShared& app, Doc& doc) {
  AnnotateState& st = doc.annotate;
  if (st.text_box) {
    annotate_commit_text_box(app, doc);
  } else if (st.note) {
    annotate_commit_note(app, doc);
  } else if (st.gesture) {
    st.gesture.reset();
  } else if (st.selected) {
    st.selected.reset();
  } else if (st.tool != MarkupTool::Select) {
    annotate_commit_pending(app, doc);
  } else {
    return false;
  }
  return true;
}

void annotate_delete_selected(AppShared& app, Doc& doc) {
  // Must come first: after a change from elsewhere the selected index could name another
  // annotation, and syncing drops it.
  annotate_sync_revision(doc);
  if (!doc.annotate.selected) return;
  const auto [page, index] = *doc.annotate.selected;
  markup_delete(app, doc, page, index, notice_failure());
}

std::optional<Markup> markup_get_closure(AppShared& app, Doc& doc, std::uint64_t page, std::uint64_t index) {
  return markup_get(app, doc, page, index);
}

}  // namespace norvane
