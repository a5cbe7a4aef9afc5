// Changes and long reads of one document run on the PDF thread while the window goes on
// drawing. Each is queued with what the window does with its answer, and the answers
// are taken in on later frames, in the order the work was queued. While any is queued
// the document is busy: its busy text comes up on the status line when the work takes
// a while, closing and saving are refused, and the page takes no new changes.
// Outside the window (the self-test, tests) every task waits for its answer at once, so
// its `done` has run when the call returns.
#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>

#include "app/app_state.h"
#include "base/channel.h"
#include "base/expected.h"
#include "documents/doc_task.h"
#include "documents/tabs.h"
#include "pdf/job_fault.h"
#include "pdf/worker.h"

namespace norvane {

// What the window does with a task's answer: the work's value, or the failure's text.
template <class T>
using TaskDone = UniqueTask<void(AppShared&, Doc&, Expected<T>)>;

// The text a task gets when the PDF thread ended before answering.
inline constexpr const char* kPdfThreadStoppedText = "The PDF thread stopped.";

// Sets the document's busy text from its first queued task, or clears it.
void doc_tasks_sync_busy(Doc& doc);

// Per frame: takes in the answers that have come, in order. True when one was taken.
bool doc_tasks_poll(AppShared& app, Doc& doc);

// Waits for every queued task of the document and takes its answer in.
void doc_tasks_finish(AppShared& app, Doc& doc);

// For the life of this object, document tasks wait for their answer at once: for the
// automation words whose reply is the outcome of a change.
class TasksWaitScope {
 public:
  explicit TasksWaitScope(AppShared& app) : app_(app), was_(app.tasks_wait) { app.tasks_wait = true; }
  ~TasksWaitScope() { app_.tasks_wait = was_; }
  TasksWaitScope(const TasksWaitScope&) = delete;
  TasksWaitScope& operator=(const TasksWaitScope&) = delete;

 private:
  AppShared& app_;
  bool was_;
};

// Work is queued for the document and not yet taken in.
inline bool doc_busy(const Doc& doc) { return !doc.tasks.empty(); }

// Some open document has work queued.
bool docs_have_tasks(const std::vector<Tab>& tabs);

// While the document is busy, a new change waits: true then, and the status line says
// "{busy} Wait for it to finish.".
bool refuse_busy_change(Doc& doc);

namespace detail {

// Queues the task whose answer comes on `answer`: the window takes it in on a later frame.
template <class T>
void queue_task(Doc& doc, std::string busy, Receiver<Expected<T>> answer, TaskDone<T> done) {
  auto rx = std::make_shared<Receiver<Expected<T>>>(std::move(answer));
  DocTask task;
  task.busy = std::move(busy);
  task.since = std::chrono::steady_clock::now();
  task.take = [rx, done = std::move(done)](AppShared& app, Doc& doc, bool wait) mutable {
    std::optional<Expected<T>> got;
    if (wait) {
      got = rx->recv();
    } else if (rx->try_recv(got) == Poll::Empty) {
      return false;
    }
    if (!got) got.emplace(unexpected(std::string(kPdfThreadStoppedText)));
    if (done) done(app, doc, std::move(*got));
    return true;
  };
  doc.tasks.push_back(std::move(task));
  doc_tasks_sync_busy(doc);
}

}  // namespace detail

// Queues `work` (Expected<T>(Engine&), run on the PDF thread) for the document; `done`
// gets its answer on the window's side. A work that throws answers its fault's sentence
// (job_fault_text).
template <class T, class F>
void doc_task(AppShared& app, Doc& doc, std::string busy, F work, TaskDone<T> done) {
  static_assert(std::is_same_v<std::invoke_result_t<F&, Engine&>, Expected<T>>, "a task answers Expected<T>");
  auto guarded = [work = std::move(work)](Engine& engine) mutable -> Expected<T> {
    try {
      return work(engine);
    } catch (...) {
      return unexpected(job_fault_text(std::current_exception()));
    }
  };
  if (!app.worker) {
    if (done) done(app, doc, unexpected(std::string(kPdfThreadStoppedText)));
    return;
  }
  if (app.tasks_wait) {
    doc_tasks_finish(app, doc);
    std::optional<Expected<T>> answer;
    try {
      answer.emplace(worker_call_sync(*app.worker, std::move(guarded)));
    } catch (const PdfThreadStopped&) {
      answer.emplace(unexpected(std::string(kPdfThreadStoppedText)));
    }
    if (done) done(app, doc, std::move(*answer));
    return;
  }
  detail::queue_task<T>(doc, std::move(busy), worker_submit_async(*app.worker, std::move(guarded)), std::move(done));
}

// Where a task whose work goes on off the PDF thread (in a work process) gives its
// answer, once, from whichever thread has it.
template <class T>
using TaskReply = HandedAnswer<T>;

// As doc_task, for work (void(Engine&, TaskReply<T>), begun on the PDF thread) that
// answers through `reply` when it is done, which may be later and from another thread.
// Work dropped unanswered (the PDF thread stopped) gives kPdfThreadStoppedText.
template <class T, class F>
void doc_task_handed(AppShared& app, Doc& doc, std::string busy, F work, TaskDone<T> done) {
  static_assert(std::is_invocable_v<F&, Engine&, TaskReply<T>>, "a handed task answers through its reply");
  if (!app.worker) {
    if (done) done(app, doc, unexpected(std::string(kPdfThreadStoppedText)));
    return;
  }
  if (app.tasks_wait) doc_tasks_finish(app, doc);
  auto [tx, rx] = make_channel<Expected<T>>();
  worker_submit(*app.worker->shared, handed_job<T>(std::move(work), std::move(tx)));
  if (app.tasks_wait) {
    std::optional<Expected<T>> got = rx.recv();
    if (!got) got.emplace(unexpected(std::string(kPdfThreadStoppedText)));
    if (done) done(app, doc, std::move(*got));
    return;
  }
  detail::queue_task<T>(doc, std::move(busy), std::move(rx), std::move(done));
}

}  // namespace norvane
