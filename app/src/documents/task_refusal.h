// Work asked of a document that can't start: there is no PDF thread, or the document
// is busy with other work (its pages may be about to change).
#pragma once

#include <optional>
#include <string>
#include <utility>

#include "documents/closing.h"
#include "documents/doc_tasks.h"

namespace norvane {

// True, with `done` given why, when nothing may start on the document now.
template <class T>
bool refuse_task(AppShared& app, Doc& doc, TaskDone<T>& done) {
  std::optional<std::string> why;
  if (!app.worker)
    why = "The PDF thread isn’t running.";
  else if (doc_busy(doc))
    why = busy_refusal_text(doc.tasks.front().busy);
  if (!why) return false;
  if (done) done(app, doc, unexpected(std::move(*why)));
  return true;
}

}  // namespace norvane
