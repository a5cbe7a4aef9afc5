// A pool that gets fewer threads than it asks for (the system has no memory left for
// their stacks) works with those it has, or on the submitting thread, and never ends
// the program: a failure let out of its constructor while a thread it had started was
// still running did, as that thread was destroyed unjoined.
#include <pthread.h>
#include <sys/resource.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include <gtest/gtest.h>

#include "work_pool.h"

namespace norvane::core {
namespace {

// The sanitizers reserve more address space than the limit leaves.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
constexpr bool kSanitized = __has_feature(address_sanitizer) || __has_feature(thread_sanitizer);
#else
constexpr bool kSanitized = false;
#endif

// Runs ten tasks on a pool of four threads; true when all ten ran.
bool ten_tasks_run() {
  std::atomic<int> ran{0};
  {
    WorkPool pool(4, 8);
    for (int i = 0; i < 10; ++i) pool.submit([&ran] { ++ran; });
    pool.wait();
  }
  return ran.load() == 10;
}

TEST(WorkPool, ThreadsTheSystemCantGiveAreDoneWithout) {
  if (kSanitized) GTEST_SKIP() << "the address-space limit would stop the sanitizers themselves";
  // In a child process whose address space has room left for one thread's stack and a
  // half: the pool's first thread starts, the others can't.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        rlimit limit{};
        getrlimit(RLIMIT_AS, &limit);
        // The limit is set a little above what the process holds now.
        FILE* status = std::fopen("/proc/self/statm", "r");
        unsigned long pages = 0;
        if (!status || std::fscanf(status, "%lu", &pages) != 1) std::_Exit(2);
        std::fclose(status);
        pthread_attr_t attr;
        std::size_t stack = 0;
        if (pthread_getattr_default_np(&attr) != 0 || pthread_attr_getstacksize(&attr, &stack) != 0) std::_Exit(4);
        pthread_attr_destroy(&attr);
        limit.rlim_cur = static_cast<rlim_t>(pages) * 4096 + stack + stack / 2;
        if (setrlimit(RLIMIT_AS, &limit) != 0) std::_Exit(3);
        std::_Exit(ten_tasks_run() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
  // (Run here after the child, whose threads would otherwise find stacks of ended
  // threads kept for reuse instead of asking the system.)
  EXPECT_TRUE(ten_tasks_run());
}

}  // namespace
}  // namespace norvane::core
