#include "pdf/batch_thread.h"

#include <utility>

namespace norvane {

// One batch handed over: its work, the call it passes back (if any) and how far it got.
// Guarded by the thread's mutex.
struct BatchThread::Handover {
  const std::function<void(const CallBack&, const KeepToFree&)>* batch = nullptr;
  const std::function<void()>* call = nullptr;  // waiting to run on the handing thread
  bool call_done = false;
  bool done = false;
  std::exception_ptr thrown;
  std::condition_variable changed;
};

BatchThread::~BatchThread() {
  {
    std::lock_guard<std::mutex> g(m_);
    stop_ = true;
  }
  wake_.notify_all();
  if (started_) pthread_join(thread_, nullptr);
}

void* BatchThread::thread_main(void* self) {
  static_cast<BatchThread*>(self)->loop();
  return nullptr;
}

void BatchThread::run(const std::function<void(const CallBack& back, const KeepToFree& keep)>& batch) {
  Handover handover;
  handover.batch = &batch;
  std::unique_lock<std::mutex> lock(m_);
  if (!started_) {
    // The core reads nested objects by recursion, as deep as the PDF thread allows.
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, 16u * 1024u * 1024u);
    started_ = pthread_create(&thread_, &attr, &BatchThread::thread_main, this) == 0;
    pthread_attr_destroy(&attr);
    if (!started_) {
      lock.unlock();
      // Here, then: the document goes as the batch returns.
      batch([](const std::function<void()>& work) { work(); }, [](std::shared_ptr<void>) {});
      return;
    }
    pthread_setname_np(thread_, "edits");
  }
  waiting_.push_back(&handover);
  wake_.notify_one();
  for (;;) {
    handover.changed.wait(lock, [&] { return handover.done || (handover.call && !handover.call_done); });
    if (handover.done) break;
    const std::function<void()>* call = handover.call;
    lock.unlock();
    try {
      (*call)();
    } catch (...) {
      // The call's own failure is the batch's to learn: it comes back to it there.
      lock.lock();
      if (!handover.thrown) handover.thrown = std::current_exception();
      lock.unlock();
    }
    lock.lock();
    handover.call_done = true;
    wake_.notify_all();
  }
  if (handover.thrown) std::rethrow_exception(handover.thrown);
}

void BatchThread::loop() {
  std::unique_lock<std::mutex> lock(m_);
  for (;;) {
    wake_.wait(lock, [this] { return stop_ || !waiting_.empty(); });
    if (waiting_.empty()) return;
    Handover& handover = *waiting_.front();
    waiting_.pop_front();
    lock.unlock();
    std::shared_ptr<void> kept;
    std::exception_ptr thrown;
    // Whatever fails here, a failed allocation included, is the batch's answer: the
    // handing thread waits for one, and this thread goes on to the next batch.
    try {
      const CallBack back = [this, &handover](const std::function<void()>& work) {
        std::unique_lock<std::mutex> l(m_);
        handover.call = &work;
        handover.call_done = false;
        handover.changed.notify_all();
        wake_.wait(l, [&] { return handover.call_done; });
        handover.call = nullptr;
        std::exception_ptr failed = std::exchange(handover.thrown, nullptr);
        l.unlock();
        if (failed) std::rethrow_exception(failed);
      };
      (*handover.batch)(back, [&kept](std::shared_ptr<void> document) { kept = std::move(document); });
    } catch (...) {
      thrown = std::current_exception();
    }
    lock.lock();
    handover.thrown = thrown;
    handover.done = true;
    handover.changed.notify_all();  // `handover` is the handing thread's again from here
    lock.unlock();
    kept.reset();  // freed after the batch answered
    lock.lock();
  }
}

}  // namespace norvane
