// The processor time the calling thread has had: what it ran, not what it waited for
// while other threads and programs had the processor.
#pragma once

#include <chrono>

namespace norvane::platform {

// The calling thread's processor time since it began; 0 where the system can't say.
std::chrono::nanoseconds thread_cpu_time();

}  // namespace norvane::platform
