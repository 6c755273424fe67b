#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>

#include "platform/pending_removals.h"
#include "platform/posix/posix_platform.h"

namespace quennix::posix {
namespace {

// Those of SIGINT, SIGTERM and SIGHUP that are not ignored (nohup).
sigset_t stopSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction current {};
    if (::sigaction(signal, nullptr, &current) == 0 && current.sa_handler != SIG_IGN) sigaddset(&set, signal);
  }
  return set;
}

constexpr int kWake = SIGURG;

// Ends the process by `signal` from this thread, after removing what the
// run was writing.
[[noreturn]] void endNow(int signal) {
  takePendingRemovals(removePending);
  ::signal(signal, SIG_DFL);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  ::raise(signal);
  ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  std::_Exit(128 + signal);  // never reached: the signal ends the process
}

}  // namespace

void PosixInterruptions::hold(std::function<void()> onStop) {
  held_ = stopSignals();
  // SIGURG, ignored by default, wakes the waiter when the run ends.
  sigset_t set = held_;
  sigaddset(&set, kWake);
  ::pthread_sigmask(SIG_BLOCK, &set, nullptr);
  waiter_ = std::thread([this, set, stop = std::move(onStop)] {
    while (!done_.load()) {
      int signal = ::sigwaitinfo(&set, nullptr);
      if (signal <= 0 || signal == kWake) continue;
      int none = 0;
      if (received_.compare_exchange_strong(none, signal)) {
        stop();
      } else {
        endNow(signal);  // asked twice: no more waiting for the run
      }
    }
  });
}

void PosixInterruptions::release() {
  done_.store(true);
  if (waiter_.joinable()) {
    ::pthread_kill(waiter_.native_handle(), kWake);
    waiter_.join();
  }
  int signal = received_.load();
  if (signal == 0) {
    sigset_t set = held_;
    sigaddset(&set, kWake);
    ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    return;
  }
  // Die of it, as without holding: what the run was writing goes first.
  endNow(signal);
}

}  // namespace quennix::posix
