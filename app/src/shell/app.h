// The application object's life: building it, and the per-frame calls the window
// loop runs on it.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "ui/font_atlas_cache.h"

namespace norvane {

// Builds the application object: fonts (prepared into the context's atlas before),
// themes, the repaint slot, the desktop's appearance, the automation script, the
// settings, the updater's state, the leftovers of an update, then the files of the
// command line. Never fails.
std::unique_ptr<AppState> app_new(Gui& gui, const std::vector<BakedFont>& fonts, std::unique_ptr<PdfWorker> worker,
                                  std::vector<std::string> files, std::chrono::steady_clock::time_point launched);

// The three per-frame calls, in this order.
void app_raw_input_hook(AppState& app);
void app_logic(AppState& app);
void app_ui(AppState& app);

// "NORVANE_UPDATE_DELAY" as seconds: below 0 counts as 0; missing or unreadable is 15.
double update_delay_seconds(const char* value);

}  // namespace norvane
