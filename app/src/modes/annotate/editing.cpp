#include "modes/annotate/editing.h"

#include "base/app_state.h"
#include "modes/annotate/builders.h"
#include "modes/annotate/changes.h"
#include "ui/notice.h"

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
  const float x = markup.rect[0], y = markup.rect[3];
  box.markup.rect = {x, y, x, y};
  doc.annotate.text_box = std::move(box);
  doc.annotate.selected.reset();
}

void annotate_commit_text_box(AppShared& app, Doc& doc) {
  AnnotateState& st = doc.annotate;
  if (!st.text_box) return;
  const TextBoxEditor box = *st.text_box;
  st.text_box.reset();
  const Markup& typed = box.markup;
  const std::optional<Markup> made = make_free_text_markup(typed.contents, MarkupPoint{typed.rect[0], typed.rect[3]},
                                                           typed.text_size, typed.colour.value_or(Rgb{0, 0, 0}));
  Expected<Done> written = Done{};
  if (box.index == NEW_MARKUP) {
    if (!made) return;
    Expected<std::vector<std::uint64_t>> added = markups_add(app, doc, box.page, {*made}, "Add Text");
    if (!added) written = unexpected(added.error());
  } else if (!made) {
    written = markup_delete(app, doc, box.page, box.index);
  } else {
    const std::optional<Markup> old = markup_get(app, doc, box.page, box.index);
    if (!old) return;
    if (old->contents == made->contents && old->colour == made->colour && old->text_size == made->text_size) return;
    Markup changed = *made;
    changed.index = box.index;
    written = markup_replace(app, doc, box.page, changed, true, "Edit Text");
  }
  if (!written) {
    // Nothing typed is lost: the box opens again with its text.
    st.text_box = box;
    show_error_notice(app, kMarkupChangeFailed, written.error());
  }
}

void annotate_open_note(Doc& doc, std::uint64_t page, const Markup& markup) {
  doc.annotate.selected = std::pair{page, markup.index};
  doc.annotate.note = NoteEditor{page, markup.index, markup.contents, markup.contents, 0};
}

void annotate_commit_note(AppShared& app, Doc& doc) {
  AnnotateState& st = doc.annotate;
  if (!st.note) return;
  const NoteEditor note = std::move(*st.note);
  st.note.reset();
  if (note.text == note.saved_text) return;
  std::optional<Markup> old = markup_get(app, doc, note.page, note.index);
  if (!old) return;
  old->contents = note.text;
  Expected<Done> written = markup_replace(app, doc, note.page, *old, true, "Edit Note");
  if (!written) {
    st.note = note;
    show_error_notice(app, kMarkupChangeFailed, written.error());
  }
}

void annotate_commit_pending(AppShared& app, Doc& doc) {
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
  annotate_sync_revision(doc);
  if (!doc.annotate.selected) return;
  const auto [page, index] = *doc.annotate.selected;
  Expected<Done> done = markup_delete(app, doc, page, index);
  if (!done) show_error_notice(app, kMarkupChangeFailed, done.error());
}

std::optional<Markup> markup_get_closure(AppShared& app, Doc& doc, std::uint64_t page, std::uint64_t index) {
  return markup_get(app, doc, page, index);
}

}  // namespace norvane
