// A modal error box for failures that stop the program from starting.
#pragma once

#include <string>

namespace norvane::platform {

// Writes the message to standard error, then shows it in a box captioned "Norvane"
// when a display is there (returns at once without one).
void show_error_box(const std::string& message);

}  // namespace norvane::platform
