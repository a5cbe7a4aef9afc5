// Work on a heavy page that is not a view of it (printing it, a picture of it for a
// file, a flattened copy of its document) done in a process of the program's own, as
// the view's drawing is (pdf/draw_process.h): the PDF thread hands the order over and
// goes on with other documents' work, the order's answer comes on a thread of its own,
// and a process past its bound in processor time or memory costs that order alone.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "base/expected.h"
#include "pdf/draw_process.h"
#include "pdf/unique_task.h"

namespace norvane {

// The argument that starts the program as a work process.
inline constexpr const char* kWorkProcessArg = "--work-process";

// One order: its bytes (the first names the work, the rest is the work's own), the page
// whose drawing it needs most (a failure names it), and the processor time it may take.
struct WorkOrder {
  std::vector<std::uint8_t> order;
  std::uint64_t page = 0;
  std::chrono::seconds cpu = kMaxProcessDrawTime;
  // The address space it may take: a drawing process's, and room for the picture it
  // hands back when it makes one (a page image at a high resolution).
  std::uint64_t memory = kDrawProcessMemory;
};

// The answer's bytes, or the sentence saying why there are none: the work's own
// ("The page couldn’t be loaded."), or, when the process gave up, "Page 3 can’t be
// shown: it takes too long to draw." (or "it needs too much memory to draw", or "it
// couldn’t be drawn").
using WorkAnswer = Expected<std::vector<std::uint8_t>>;

// Starts the order in a new work process that is handed a copy of `document` (a whole
// PDF), and returns at once. `then` gets the answer on a thread of its own, never the
// PDF thread's or the window's: it does no PDFium work there, and hands what needs
// PDFium back to the PDF thread as a job.
void work_process_start(std::span<const std::uint8_t> document, WorkOrder order, UniqueTask<void(WorkAnswer)> then);

// The orders that are being worked on now, for tests.
std::size_t work_processes_running();

struct Engine;
struct OpenDoc;

// The work process's whole life: reads its order and the document, opens it, answers
// the order with `work` and ends. Its exit status.
int work_process_main(
    const std::function<WorkAnswer(Engine& engine, std::uint64_t doc_id, std::span<const std::uint8_t> order)>& work);

}  // namespace norvane
