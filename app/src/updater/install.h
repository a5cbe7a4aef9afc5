// "Restart to Update": the staged program replaces the running program file (moved
// aside as "{program}.old", never overwritten in place), is checked against the digest
// kept from verification, and is started with the open files; any failure before the
// new copy runs puts the previous program back.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "base/expected.h"
#include "updater/manifest.h"

namespace norvane {

struct AppState;

// Installs the release of a Ready status and asks the window to close, or tells why
// not in the update dialog. `program` is the running program file.
void install_update(AppState& app);
void install_update(AppState& app, const Expected<std::filesystem::path>& program);

// Deletes what is at the program path, renames the .old file back and logs the
// outcome; false when the rename back failed.
bool restore_previous_program(const std::filesystem::path& program, const std::filesystem::path& old);

// {"build":…,"from":"…","notes":[…],"to":"…"}, compact.
std::string install_record_json(const Manifest& release);

// The new copy's environment: this one's, with NORVANE_AUTOMATION taken from
// NORVANE_AUTOMATION_AFTER_UPDATE (which goes) or removed.
std::vector<std::string> restart_environment(char** environment);

}  // namespace norvane
