// The window's wake-up, for work that answers from another thread or process: the
// window draws only when something changes and sleeps otherwise, so whoever hands it an
// answer (a file dialog that closed, a finished check, a recognized page) wakes it at
// once instead of the window looking again on a timer.
#pragma once

#include <functional>

namespace norvane {

// Sets the wake-up the window gives (safe to call from any thread); none clears it, as
// the window goes.
void set_window_wake(std::function<void()> wake);

// Wakes the window, from any thread; nothing without a window.
void wake_window();

}  // namespace norvane
