// The row under the top bar while a document is in a mode other than View.
#pragma once

namespace norvane {

struct AppState;
struct Doc;

void mode_panel(AppState& app, Doc& doc);

}  // namespace norvane
