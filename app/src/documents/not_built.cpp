#include "documents/not_built.h"

#include <string>

#include <imgui.h>

#include "base/app_state.h"
#include "ui/widgets.h"

namespace norvane {

namespace {
void not_built(AppState& app, const char* title, const char* what) {
  show_error_notice(app, title, std::string(what) + " isn’t built into this version yet.");
}
}  // namespace

void ocr_start_recognize_text(AppState& app, Doc&) { not_built(app, "Can’t recognize text", "Text recognition"); }
void check_for_updates(AppState& app) { not_built(app, "Can’t check for updates", "The update check"); }
void settings_window_body(AppState&, std::size_t) { hint_label("These settings aren’t built into this version yet."); }
void mode_tool_row(AppState&, Doc& doc) {
  const char* name = doc.mode == Mode::Annotate ? "Annotate"
                     : doc.mode == Mode::Fill   ? "Fill & Sign"
                     : doc.mode == Mode::Edit   ? "Edit"
                                                : "Pages";
  std::string text = std::string("The tools of ") + name + " aren’t built into this version yet.";
  hint_label(text.c_str());
}

}  // namespace norvane
