// A few threads for work that needs no document: tasks are queued and run in any order
// on any of the threads. The queue is bounded, so that the thread that reads what the
// tasks work on never gets far ahead of them.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace norvane::core {

class WorkPool {
 public:
  // `threads` 0 runs every task on the submitting thread, as do the tasks of a pool
  // that got no thread from the system; it never throws for want of threads.
  WorkPool(std::size_t threads, std::size_t max_queued);
  ~WorkPool();  // runs what is queued, then ends the threads
  WorkPool(const WorkPool&) = delete;
  WorkPool& operator=(const WorkPool&) = delete;

  // Queues the task, waiting while the queue is full. A task that throws is dropped.
  void submit(std::function<void()> task);
  // Waits until every task submitted so far has run.
  void wait();

 private:
  void run();

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::function<void()>> queue_;
  std::size_t max_queued_;
  std::size_t running_ = 0;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

// The threads a pool of image work gets on this machine: one fewer than its cores
// (the calling thread reads the document meanwhile), at least one, at most four.
std::size_t image_work_threads();

}  // namespace norvane::core
