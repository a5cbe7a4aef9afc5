#include "shell/keys.h"

#include <SDL.h>

#include <algorithm>

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "app/app_state.h"
#include "base/text.h"
#include "documents/closing.h"
#include "documents/dispatch.h"
#include "documents/doc_changes.h"
#include "documents/opening.h"
#include "export/print_dialog.h"
#include "modes/annotate/annotate_keys.h"
#include "modes/annotate/editing.h"
#include "modes/edit/image_edit.h"
#include "modes/fill/fill_form.h"
#include "modes/fill/fill_keys.h"
#include "modes/pages/pages_ui.h"
#include "pdf/doc_calls.h"
#include "view/view_bar.h"
#include "view/view_doc.h"
#include "view/view_layout.h"
#include "view/view_search.h"
#include "view/view_select.h"

namespace norvane {

namespace {

KeyBinding ctrl(int key) { return {key, true, false, false}; }
KeyBinding ctrl_shift(int key) { return {key, true, true, false}; }
KeyBinding ctrl_alt(int key) { return {key, true, false, true}; }
KeyBinding plain(int key) { return {key, false, false, false}; }
KeyBinding shift(int key) { return {key, false, true, false}; }
KeyBinding alt(int key) { return {key, false, false, true}; }

// A text field takes this frame's keys: the one active now, or one a Tab or a focus
// request of the frame before makes active in this frame. (The toolkit's own flag tells
// whether a field was active when the frame before was drawn: a click since into a field
// or out of it is not in it.)
bool text_field_takes_keys() {
  const ImGuiContext& g = *ImGui::GetCurrentContext();
  if (g.ActiveId != 0 && (g.ActiveId == g.InputTextState.ID || g.ActiveId == g.TempInputId)) return true;
  return g.NavActivateInputId != 0;
}

void navigation(FrameKeys& keys, Doc& doc) {
  ViewState& v = doc.view;
  const std::uint64_t n = doc.file.page_count();
  const std::uint64_t last = n == 0 ? 0 : n - 1;
  bool fit = std::all_of(v.slots.begin(), v.slots.end(),
                         [&](const PageSlot& s) { return s.max_x - s.min_x <= v.view_rect.width() - 4; });
  if (fit) {
    if (keys.take(plain(SDL_SCANCODE_RIGHT)) || keys.take(alt(SDL_SCANCODE_DOWN))) {
      std::uint64_t t = next_spread(v);
      if (t < n) v.pending_jump = PageJump{t, 0.0f};
    }
    if (keys.take(plain(SDL_SCANCODE_LEFT)) || keys.take(alt(SDL_SCANCODE_UP)))
      v.pending_jump = PageJump{previous_spread(v), 0.0f};
  }
  if (keys.take(plain(SDL_SCANCODE_DOWN))) v.scroll_y += 48;
  if (keys.take(plain(SDL_SCANCODE_UP))) v.scroll_y -= 48;
  if (!fit) {
    if (keys.take(plain(SDL_SCANCODE_RIGHT))) v.scroll_x += 48;
    if (keys.take(plain(SDL_SCANCODE_LEFT))) v.scroll_x -= 48;
  }
  const bool paged = one_page_layout(v.layout);
  const float h = v.view_rect.height();
  const float max = std::max(0.0f, v.content_h - h);
  const float screen = std::max(h - 48, 40.0f);
  if (keys.take(shift(SDL_SCANCODE_SPACE)) || keys.take(plain(SDL_SCANCODE_PAGEUP))) {
    if (paged && v.scroll_y <= 1.0f && v.current_page != 0)
      v.pending_jump = PageJump{previous_spread(v), 1.0f};
    else
      v.scroll_y = std::clamp(v.scroll_y - screen, 0.0f, max);
  }
  if (keys.take(plain(SDL_SCANCODE_PAGEDOWN)) || keys.space_pressed()) {
    if (paged && v.scroll_y >= max - 1.0f) {
      std::uint64_t t = next_spread(v);
      if (t < n) v.pending_jump = PageJump{t, 0.0f};
    } else {
      v.scroll_y = std::clamp(v.scroll_y + screen, 0.0f, max);
    }
  }
  if (keys.take(plain(SDL_SCANCODE_HOME))) v.pending_jump = PageJump{0, 0.0f};
  if (keys.take(plain(SDL_SCANCODE_END))) v.pending_jump = PageJump{last, 0.0f};
}

// The mode has a text editor of its own open on the page (or the signature maker over
// it), which Esc closes through the mode's own case.
bool mode_editor_open(const Doc& doc) {
  switch (doc.mode) {
    case Mode::Annotate: return doc.annotate.text_box.has_value() || doc.annotate.note.has_value();
    case Mode::Fill:
      return doc.fill.sig_window != SigWindow::Closed || doc.fill.field_typing.has_value() ||
             doc.fill.text_box.has_value();
    case Mode::Edit: return doc.edit.editor.has_value();
    case Mode::View:
    case Mode::Pages: return false;
  }
  return false;
}

}  // namespace

void handle_shortcuts(AppState& app) {
  FrameKeys& keys = frame_keys();
  // Every command below acts on a press of this frame: most frames have none.
  if (keys.presses().empty()) return;
  const bool text_focused = text_field_takes_keys();
  Gui* gui = app.shared.gui;

  // Commands that need no document.
  if (keys.take(ctrl(SDL_SCANCODE_O))) open_file_dialog(app);
  const std::size_t count = app.tabs.size();
  if (keys.take(ctrl_shift(SDL_SCANCODE_TAB)) && count > 0) app.active_tab = (app.active_tab + count - 1) % count;
  if (keys.take(ctrl(SDL_SCANCODE_TAB)) && count > 0) app.active_tab = (app.active_tab + 1) % count;
  if (keys.take(ctrl(SDL_SCANCODE_W)) && count > 0) {
    request_close_tab(app, app.active_tab, false);
    return;
  }
  if (keys.take(plain(SDL_SCANCODE_F11))) {
    app.full_screen = !app.full_screen;
    if (gui) gui->platform().set_full_screen(app.full_screen);
  }
  if (keys.take(plain(SDL_SCANCODE_F1))) app.help_open = true;
  Doc* doc = app.active_doc();
  if (!doc) return;
  const bool was_full_screen = app.full_screen;
  ViewState& v = doc->view;
  Prefs& prefs = app.shared.prefs;

  // Commands on the document.
  if (keys.take(ctrl_alt(SDL_SCANCODE_S))) prefs.sidebar_visible = !prefs.sidebar_visible;
  if (keys.take(ctrl_shift(SDL_SCANCODE_S)))
    save_doc_as(app, *doc);
  else if (keys.take(ctrl(SDL_SCANCODE_S)))
    save_doc(app, *doc);
  if (keys.take(ctrl(SDL_SCANCODE_P))) print_with_dialog(app, *doc);
  const Mode modes[] = {Mode::View, Mode::Annotate, Mode::Fill, Mode::Edit, Mode::Pages};
  for (int i = 0; i < 5; ++i) {
    if (keys.take(ctrl(SDL_SCANCODE_1 + i)) || keys.take(ctrl(SDL_SCANCODE_KP_1 + i))) {
      set_mode(app.shared, view_doc_ref(*doc), modes[i]);
    }
  }
  if (keys.take(ctrl(SDL_SCANCODE_F))) {
    v.search.focus_field = true;
    v.search.select_query = true;  // what is typed next replaces the earlier query
  }
  if (keys.take(ctrl_alt(SDL_SCANCODE_G))) app.goto_page = std::string();
  if (keys.take(ctrl_shift(SDL_SCANCODE_G)) || keys.take(shift(SDL_SCANCODE_F3))) search_step(v.search, false);
  if (keys.take(ctrl(SDL_SCANCODE_G)) || keys.take(plain(SDL_SCANCODE_F3))) search_step(v.search, true);
  if (keys.take(ctrl_shift(SDL_SCANCODE_D))) prefs.dark_pages = !prefs.dark_pages;
  if (keys.take(ctrl(SDL_SCANCODE_KP_PLUS)) || keys.take(ctrl(SDL_SCANCODE_EQUALS))) zoom_step(v, true);
  if (keys.take(ctrl(SDL_SCANCODE_MINUS)) || keys.take(ctrl(SDL_SCANCODE_KP_MINUS))) zoom_step(v, false);
  if (keys.take(ctrl_alt(SDL_SCANCODE_0)) || keys.take(ctrl_alt(SDL_SCANCODE_KP_0)))
    set_zoom(v, ZoomMode::fit_width());
  else if (keys.take(ctrl(SDL_SCANCODE_0)) || keys.take(ctrl(SDL_SCANCODE_KP_0)))
    set_zoom(v, ZoomMode::scale(1.0f));
  if (keys.take(ctrl(SDL_SCANCODE_9)) || keys.take(ctrl(SDL_SCANCODE_KP_9))) set_zoom(v, ZoomMode::fit_page());

  // The page's own keys: not while a text field, or a window over the page (the
  // signature window, the Export card), takes them.
  const bool over_page =
      (doc->mode == Mode::Fill && doc->fill.sig_window != SigWindow::Closed) || doc->exports.export_dialog.has_value();
  if (!text_focused && !over_page) {
    // Editing.
    bool redo = keys.take(ctrl_shift(SDL_SCANCODE_Z)) || keys.take(ctrl(SDL_SCANCODE_Y));
    const bool undo = !redo && keys.take(ctrl(SDL_SCANCODE_Z));
    if ((redo || undo) && !refuse_busy_change(*doc)) doc_undo_redo(app.shared, *doc, redo);
    // Both are taken at once when the page text they need is read, else once it is.
    if (keys.take(ctrl(SDL_SCANCODE_C)) && app.shared.worker) {
      v.copy_asked = true;
      view_doc_text_keys(app, *doc);
    }
    if (doc->mode == Mode::View && keys.take(ctrl(SDL_SCANCODE_A)) && app.shared.worker) {
      v.select_all_asked = v.current_page;
      view_doc_text_keys(app, *doc);
    }
    pages_shortcut_keys(keys, app, *doc);
    if (doc->mode != Mode::Pages) navigation(keys, *doc);
    const bool del = keys.take(plain(SDL_SCANCODE_DELETE)) || keys.take(plain(SDL_SCANCODE_BACKSPACE));
    // Deleting markup and images comes with their modes.
    if (doc->mode == Mode::Pages) pages_mode_keys(keys, app, *doc, del);
    if (doc->mode == Mode::Annotate) annotate_mode_keys(keys, app.shared, *doc, del);
    if (del && doc->mode == Mode::Edit && doc->edit.tool == EditTool::Image && doc->edit.selection &&
        !edit_dragging(doc->edit) && app.shared.worker)
      edit_delete_image(app.shared, *doc);
    if (doc->mode == Mode::Fill) fill_placing_keys(keys, app.shared, *doc, del);
  }

  // Esc: the common chain (the modes' own cases come with their tools). An open Export card,
  // drawn later in the frame, takes Esc as its Cancel and nothing more. While a text field
  // has the keys, Esc is that field's alone: a mode's own editor is closed by its mode, and
  // any other field (search, go-to page, the signature maker's name) takes the press where
  // it is drawn; the chain never goes on to leave the mode or close the tab.
  if (text_focused && !mode_editor_open(*doc)) return;
  if (!doc->exports.export_dialog && keys.take(plain(SDL_SCANCODE_ESCAPE))) {
    if (doc->mode == Mode::Pages && doc->pages.dragging) {
      doc->pages.dragging.reset();
      doc->pages.drop_gap.reset();
    } else if (doc->mode == Mode::Fill && fill_escape(doc->fill)) {
      // Fill & Sign cancelled what it had open.
    } else if (doc->mode == Mode::Edit && edit_escape(doc->edit)) {
      // Edit mode cancelled its editor, drag or image selection.
    } else if (doc->mode == Mode::Annotate && annotate_escape(app.shared, *doc)) {
      // Annotate cancelled one step of what it had open.
    } else if (v.selection) {
      v.selection.reset();
    } else if (!v.search.query.empty()) {
      search_clear(v.search);
    } else if (was_full_screen) {
      app.full_screen = false;
      if (gui) gui->platform().set_full_screen(false);
    } else if (doc->mode != Mode::View) {
      set_mode(app.shared, view_doc_ref(*doc), Mode::View);
    } else {
      request_close_tab(app, app.active_tab, false);
    }
  }
}

}  // namespace norvane
