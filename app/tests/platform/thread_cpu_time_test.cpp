#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "platform/thread_cpu_time.h"

namespace norvane::platform {
namespace {

// A thread's processor time grows with its own work only: a thread that waits while
// another works gains none of the other's time.
TEST(ThreadCpuTime, CountsTheThreadsOwnWorkNotItsWaiting) {
  std::promise<void> release;
  std::future<std::chrono::nanoseconds> waited = std::async(std::launch::async, [done = release.get_future()]() {
    const std::chrono::nanoseconds before = thread_cpu_time();
    done.wait();
    return thread_cpu_time() - before;
  });
  const std::chrono::nanoseconds started = thread_cpu_time();
  volatile std::uint64_t sum = 0;
  while (thread_cpu_time() - started < std::chrono::milliseconds(50)) {
    for (int i = 0; i < 1000; ++i) sum = sum + static_cast<std::uint64_t>(i);
  }
  const std::chrono::nanoseconds worked = thread_cpu_time() - started;
  release.set_value();
  EXPECT_GE(worked, std::chrono::milliseconds(50));
  EXPECT_LT(waited.get(), worked / 2);
}

}  // namespace
}  // namespace norvane::platform
