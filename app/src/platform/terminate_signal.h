// The end asked for from outside (SIGTERM, as a session's logout or `kill` sends it): the
// program ends as when its window is closed, without asking about unsaved work.
#pragma once

namespace norvane::platform {

// Notes SIGTERM from now on, handing it on to the handler in place before (the window
// library's, which turns it into a quit event) on the calling thread, whichever thread
// the system gave it to. Call it on the window's thread after the window library is set up.
void watch_terminate_signal();

// Whether SIGTERM has come.
bool terminate_requested();

}  // namespace norvane::platform
