// The window: SDL2 with an OpenGL 3.2 core context and Dear ImGui, and the frame
// loop that runs the application object's per-frame calls.
#pragma once

#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "pdf/worker.h"

namespace norvane {

// The PDF thread being started (PDFium set up) on a thread of its own meanwhile.
using PendingWorker = std::future<Expected<std::unique_ptr<PdfWorker>>>;

// Opens the window, builds the application object and runs frames until the window
// closes. The window is made while `worker` sets PDFium up and the fonts are read; it
// is shown only once both are ready. Returns the exit code: 0 after a normal close; 1
// when PDFium could not be set up (its error text shown as it is) or the window could
// not be opened (shown with "Norvane couldn’t start: {}"); a PDFium failure is the one
// shown when both fail. `pdf_thread_stuck` tells whether the PDF thread was still busy
// with one page at the close, so the exit need not wait long for it.
int run_window(PendingWorker worker, std::vector<std::string> files, std::chrono::steady_clock::time_point launch,
               bool& pdf_thread_stuck);

}  // namespace norvane
