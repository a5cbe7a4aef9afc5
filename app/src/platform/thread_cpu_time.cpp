/*
 * Adds the clock's whole seconds and leftover nanoseconds: 2 s and 5 ns give 2,000,000,005 ns.
 */
#include "platform/thread_cpu_time.h"

#include <time.h>

namespace norvane::platform {

std::chrono::nanoseconds thread_cpu_time() {
  timespec now{};
  if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now) != 0) return {};
  return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

}  // namespace norvane::platform
