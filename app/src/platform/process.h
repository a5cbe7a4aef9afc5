// Starting programs and waiting for processes, without a shell.
#pragma once

#include <string>
#include <vector>

namespace norvane::platform {

// Starts argv[0] (looked up on PATH) with the given arguments, never through a shell,
// and reaps it in the background. Returns false when it could not be started.
bool spawn_detached(const std::vector<std::string>& argv);

}  // namespace norvane::platform
