#include "work_pool.h"

#include <algorithm>

namespace norvane::core {

WorkPool::WorkPool(std::size_t threads, std::size_t max_queued) : max_queued_(std::max<std::size_t>(max_queued, 1)) {
  // A thread the system can't give (no memory left for its stack, too many threads)
  // leaves the pool with those it has, or none: the tasks then run on the submitting
  // thread. The failure is not passed on: the threads already started would go with
  // the pool still running, which ends the program.
  try {
    threads_.reserve(threads);
    for (std::size_t i = 0; i < threads; ++i) threads_.emplace_back([this] { run(); });
  } catch (...) {}
}

WorkPool::~WorkPool() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

void WorkPool::submit(std::function<void()> task) {
  if (threads_.empty()) {
    try {
      task();
    } catch (...) {}
    return;
  }
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return queue_.size() < max_queued_; });
  queue_.push_back(std::move(task));
  lock.unlock();
  changed_.notify_all();
}

void WorkPool::wait() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return queue_.empty() && running_ == 0; });
}

void WorkPool::run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    if (queue_.empty()) return;
    std::function<void()> task = std::move(queue_.front());
    queue_.pop_front();
    ++running_;
    lock.unlock();
    changed_.notify_all();
    try {
      task();
    } catch (...) {}
    task = nullptr;
    lock.lock();
    --running_;
    changed_.notify_all();
  }
}

std::size_t image_work_threads() {
  const std::size_t cores = std::thread::hardware_concurrency();
  return std::clamp<std::size_t>(cores > 1 ? cores - 1 : 1, 1, 4);
}

}  // namespace norvane::core
