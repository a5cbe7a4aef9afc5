/*
 * Keeps one process-wide callback behind a mutex that stays locked while the callback runs, so the
 * callback must not call either function here.
 */
#include "base/window_wake.h"

#include <mutex>
#include <utility>

namespace norvane {

namespace {

struct WakeSlot {
  std::mutex m;
  std::function<void()> wake;
};

WakeSlot& slot() {
  static WakeSlot s;
  return s;
}

}  // namespace

void set_window_wake(std::function<void()> wake) {
  std::lock_guard lock(slot().m);
  slot().wake = std::move(wake);
}

void wake_window() {
  std::lock_guard lock(slot().m);
  if (slot().wake) slot().wake();
}

}  // namespace norvane
