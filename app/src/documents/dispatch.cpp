/*
 * Routes by switch and keeps no state: an index picks the Settings body, while `doc.mode` picks
 * both a tool row and its width, so those two switches must agree.
 */
#include "documents/dispatch.h"

#include "app/app_state.h"
#include "documents/settings_sections.h"
#include "documents/settings_updates.h"
#include "modes/annotate/tool_row.h"
#include "modes/edit/edit_tool_row.h"
#include "modes/fill/fill_strip.h"
#include "modes/pages/pages_toolbar.h"

namespace norvane {

void settings_window_body(AppState& app, std::size_t section) {
  switch (section) {
    case 0: settings_general_section(app); break;
    case 1: settings_signatures_section(app); break;
    // Any index from 2 up lands here: 5 would show Updates too.
    default: settings_updates_section(app); break;
  }
}

void mode_tool_row(AppState& app, Doc& doc) {
  switch (doc.mode) {
    case Mode::Annotate: annotate_tool_row(app, doc); break;
    case Mode::Fill: fill_tool_row(app, doc); break;
    case Mode::Edit: edit_tool_row(app, doc); break;
    case Mode::Pages: pages_tool_row(app, doc); break;
    case Mode::View: break;
  }
}

float mode_tool_row_width(AppState& app, Doc& doc) {
  // With no default label, a compiler's switch warning can point out a new Mode left unhandled.
  switch (doc.mode) {
    case Mode::Annotate: return annotate_tool_row_width(app, doc);
    case Mode::Edit: return edit_tool_row_width(app, doc);
    case Mode::Fill:
    case Mode::Pages:
    case Mode::View: break;
  }
  return 0;
}

}  // namespace norvane
