// One piece of work queued on the PDF thread for a document, with what the window does
// with its answer (doc_tasks.h queues and takes them).
#pragma once

#include <chrono>
#include <string>

#include "pdf/unique_task.h"

namespace norvane {

struct AppShared;
struct Doc;

struct DocTask {
  std::string busy;  // what the document is doing meanwhile, as "Saving…"
  std::chrono::steady_clock::time_point since;
  bool told = false;  // the busy text has been shown on the status line
  // Looks for the answer (waiting for it when `wait`) and, once it is there, hands it to
  // the window's side of the work; true then.
  UniqueTask<bool(AppShared&, Doc&, bool wait)> take;
};

}  // namespace norvane
