#include "documents/doc_tasks.h"

#include "documents/closing.h"

namespace norvane {

namespace {

// A task running longer than this shows its busy text on the status line.
constexpr auto kTellBusyAfter = std::chrono::milliseconds(400);

bool take_front(AppShared& app, Doc& doc, bool wait) {
  if (doc.tasks.empty()) return false;
  // The task leaves the queue before its answer is handed over: what the window does
  // with it may queue the next task.
  DocTask task = std::move(doc.tasks.front());
  doc.tasks.pop_front();
  if (!task.take(app, doc, wait)) {
    doc.tasks.push_front(std::move(task));
    return false;
  }
  doc_tasks_sync_busy(doc);
  return true;
}

}  // namespace

void doc_tasks_sync_busy(Doc& doc) {
  if (doc.tasks.empty())
    doc.file.busy.reset();
  else
    doc.file.busy = doc.tasks.front().busy;
}

bool docs_have_tasks(const std::vector<Tab>& tabs) {
  for (const Tab& tab : tabs) {
    if (const Doc* doc = tab_doc(tab); doc && doc_busy(*doc)) return true;
  }
  return false;
}

bool refuse_busy_change(Doc& doc) {
  if (doc.tasks.empty()) return false;
  set_status(doc.status, busy_refusal_text(doc.tasks.front().busy));
  return true;
}

bool doc_tasks_poll(AppShared& app, Doc& doc) {
  bool took = false;
  while (take_front(app, doc, false)) took = true;
  if (!doc.tasks.empty()) {
    DocTask& front = doc.tasks.front();
    const auto running = std::chrono::steady_clock::now() - front.since;
    if (!front.told && running >= kTellBusyAfter) {
      front.told = true;
      set_status(doc.status, front.busy);
    }
    if (app.gui)
      app.gui->request_repaint_after(front.told ? 0.1
                                                : std::chrono::duration<double>(kTellBusyAfter - running).count());
  }
  return took;
}

void doc_tasks_finish(AppShared& app, Doc& doc) {
  while (take_front(app, doc, true)) {}
}

}  // namespace norvane
