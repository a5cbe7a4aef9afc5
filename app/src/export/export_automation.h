// The automation words of the Export panel: protect, remove-password, print-sizes,
// export-panel, flatten-save, compress-save and export-images.
#pragma once

#include <optional>
#include <string_view>

#include "selftest/automation.h"

namespace norvane {

struct AppShared;
struct AppState;
struct Doc;

// Runs the word for the document and prints its reply or error; none when the word
// isn't one of these, else the wait that follows it.
std::optional<std::optional<AutomationWait>> export_automation_step(AppState& app, Doc& doc, std::string_view cmd,
                                                                    std::string_view rest);

// Polls the document's image export up to 30000 times, 10 ms apart, until it is over.
void automation_wait_export(AppShared& app, Doc& doc);

}  // namespace norvane
