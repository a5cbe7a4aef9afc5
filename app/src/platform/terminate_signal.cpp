#include "platform/terminate_signal.h"

#include <pthread.h>
#include <signal.h>

#include <atomic>

namespace norvane::platform {

namespace {

std::atomic<bool> terminated{false};
struct sigaction previous {};
// The window's thread: the one whose wait for events the signal must break.
pthread_t window_thread;

void on_terminate(int sig, siginfo_t* info, void* context) {
  terminated.store(true);
  // The system hands the signal to any thread that does not block it (the PDF thread,
  // a helper): the window's thread, waiting for events, would not see it until
  // something else woke it. It is handed on to that thread, whose wait it breaks.
  if (!pthread_equal(pthread_self(), window_thread)) {
    pthread_kill(window_thread, sig);
    return;
  }
  if (previous.sa_flags & SA_SIGINFO) {
    if (previous.sa_sigaction) previous.sa_sigaction(sig, info, context);
  } else if (previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN && previous.sa_handler) {
    previous.sa_handler(sig);
  } else if (previous.sa_handler == SIG_DFL) {
    ::signal(sig, SIG_DFL);
    ::raise(sig);
  }
}

}  // namespace

void watch_terminate_signal() {
  window_thread = pthread_self();
  struct sigaction action {};
  action.sa_sigaction = on_terminate;
  action.sa_flags = SA_SIGINFO | SA_RESTART;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGTERM, &action, &previous);
}

bool terminate_requested() { return terminated.load(); }

}  // namespace norvane::platform
