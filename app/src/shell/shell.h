// The window: SDL2 with an OpenGL 3.2 core context and Dear ImGui, and the frame
// loop that runs the application object's per-frame calls.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "pdf/worker.h"

namespace norvane {

// Opens the window, builds the application object and runs frames until the window
// closes. Returns the exit code: 0 after a normal close; 1 when the window could not
// be opened (shown with "Norvane couldn’t start: {}"). `pdf_thread_stuck` tells
// whether the PDF thread was still busy with one page at the close, so the exit need
// not wait long for it.
int run_window(std::unique_ptr<PdfWorker> worker, std::vector<std::string> files,
               std::chrono::steady_clock::time_point launch, bool& pdf_thread_stuck);

}  // namespace norvane
