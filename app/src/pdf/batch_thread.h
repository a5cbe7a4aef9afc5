// A thread of its own for the edit-operation core's batches. The PDF object library's
// copy of a large document takes about as long to free as to read; read on this thread,
// it is freed here after the batch has answered, and nobody waits for that. Freed on
// any thread other than the one that read it, it would hold up that thread's own
// memory work for as long (the allocator's locks are per reading thread).
//
// The thread that hands a batch over waits for it, and runs meanwhile the work the
// batch passes back to it: PDFium's calls stay on the PDF thread.
#pragma once

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>

#include <pthread.h>

namespace norvane {

// Runs a function on the thread that handed the batch over, returning once it has run.
using CallBack = std::function<void(const std::function<void()>& work)>;
// Keeps a batch's document to be freed once the batch has answered.
using KeepToFree = std::function<void(std::shared_ptr<void> document)>;

class BatchThread {
 public:
  BatchThread() = default;
  ~BatchThread();  // frees what it holds and ends the thread
  BatchThread(const BatchThread&) = delete;
  BatchThread& operator=(const BatchThread&) = delete;

  // Runs `batch` on the batch thread "edits" (started on first use, with the PDF
  // thread's deep stack) and returns when it has returned, rethrowing what it threw.
  // Without a thread to be had it runs here.
  void run(const std::function<void(const CallBack& back, const KeepToFree& keep)>& batch);

 private:
  struct Handover;
  static void* thread_main(void* self);
  void loop();

  std::mutex m_;
  std::condition_variable wake_;
  std::deque<Handover*> waiting_;
  bool stop_ = false;
  bool started_ = false;
  pthread_t thread_{};
};

}  // namespace norvane
