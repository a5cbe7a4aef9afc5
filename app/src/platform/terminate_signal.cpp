#include "platform/terminate_signal.h"

#include <signal.h>

#include <atomic>

namespace norvane::platform {

namespace {

std::atomic<bool> terminated{false};
struct sigaction previous {};

void on_terminate(int sig, siginfo_t* info, void* context) {
  terminated.store(true);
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
  struct sigaction action {};
  action.sa_sigaction = on_terminate;
  action.sa_flags = SA_SIGINFO | SA_RESTART;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGTERM, &action, &previous);
}

bool terminate_requested() { return terminated.load(); }

}  // namespace norvane::platform
