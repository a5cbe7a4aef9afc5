// Starting programs and waiting for processes, without a shell.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace norvane::platform {

// Starts argv[0] (looked up on PATH) with the given arguments, never through a shell,
// and reaps it in the background. Returns false when it could not be started.
bool spawn_detached(const std::vector<std::string>& argv);

// Opens an http, https or mailto address with the desktop's handler (xdg-open); anything
// else is ignored (opens_in_shell decides).
void shell_open(std::string_view address);

// Waits up to `limit` for process `pid` to end. False when it could not be watched (the
// system offers no way); otherwise `quit` tells whether it ended in that time. A process
// that is already gone has quit.
bool wait_for_process(std::uint32_t pid, std::chrono::milliseconds limit, bool& quit);

}  // namespace norvane::platform
