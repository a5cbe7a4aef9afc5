// The CPU time a thread has used, for bounds that a busy machine must not trip.
#pragma once

#include <chrono>

namespace norvane::platform {

// The CPU time the calling thread has used so far.
std::chrono::nanoseconds thread_cpu_time();

}  // namespace norvane::platform
