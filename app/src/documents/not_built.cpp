/*
 * Answers for text recognition and the Annotate tools with a message, and picks the function that
 * draws a Settings section or a mode's tool row. Text recognition raises a notice, while Annotate
 * puts a hint where its tools would be.
 */
#include "documents/not_built.h"

#include <string>

#include <imgui.h>

#include "base/app_state.h"
#include "documents/settings_sections.h"
#include "documents/settings_updates.h"
#include "modes/edit/edit_tool_row.h"
#include "modes/fill/fill_strip.h"
#include "modes/pages/pages_toolbar.h"
#include "ui/widgets.h"

namespace norvane {

namespace {
// `what` begins the sentence, so it needs a capital: "Text recognition" gives "Text recognition
// isn’t built into this version yet."
void not_built(AppState& app, const char* title, const char* what) {
  show_error_notice(app, title, std::string(what) + " isn’t built into this version yet.");
}
void tools_not_built(const char* mode) {
  std::string text = std::string("The tools of ") + mode + " aren’t built into this version yet.";
  hint_label(text.c_str());
}
}  // namespace

void ocr_start_recognize_text(AppState& app, Doc&) { not_built(app, "Can’t recognize text", "Text recognition"); }

void annotate_tool_row(AppState&, Doc&) { tools_not_built("Annotate"); }

// Any section from 2 up shows Updates.
void settings_window_body(AppState& app, std::size_t section) {
  switch (section) {
    case 0: settings_general_section(app); break;
    case 1: settings_signatures_section(app); break;
    default: settings_updates_section(app); break;
  }
}

// View draws nothing.
void mode_tool_row(AppState& app, Doc& doc) {
  switch (doc.mode) {
    case Mode::Annotate: annotate_tool_row(app, doc); break;
    case Mode::Fill: fill_tool_row(app, doc); break;
    case Mode::Edit: edit_tool_row(app, doc); break;
    case Mode::Pages: pages_tool_row(app, doc); break;
    case Mode::View: break;
  }
}

}  // namespace norvane
