// What the person asks of the updater: a check from the Menu, and the answers of the
// update dialog and the ready notice.
#pragma once

#include <cstdint>

namespace norvane {

struct AppState;

enum class UpdateAction : std::uint8_t { NoAction, Close, InstallUpdate, SkipVersion, CheckAgain, OpenProductPage };

// The Menu's "Check for Updates…": opens the update dialog and starts an asked check
// unless one runs or a release is ready, which the dialog then shows.
void check_for_updates(AppState& app);

// Carries out one answer of the dialog or the notice.
void update_dialog_action(AppState& app, UpdateAction action);

// Skip This Version: while a release is downloading or ready, its version becomes the
// skipped one and the status goes back to Idle.
void skip_version(AppState& app);

}  // namespace norvane
