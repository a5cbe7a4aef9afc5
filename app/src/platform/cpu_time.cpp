/*
 * Reads the calling thread's CPU clock and joins its seconds and nanoseconds into one duration.
 */
#include "platform/cpu_time.h"

#include <time.h>

namespace norvane::platform {

std::chrono::nanoseconds thread_cpu_time() {
  timespec ts{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec);
}

}  // namespace norvane::platform
