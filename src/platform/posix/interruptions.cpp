#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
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

}  // namespace

void PosixInterruptions::hold(std::function<void()> onStop) {
  held_ = stopSignals();
  sigset_t set = held_;
  ::pthread_sigmask(SIG_BLOCK, &set, nullptr);
  waiter_ = std::thread([this, set, stop = std::move(onStop)] {
    // A short wait, so that release() is never kept waiting long.
    const struct timespec wait { 0, 100'000'000L };
    while (!done_.load()) {
      int signal = ::sigtimedwait(&set, nullptr, &wait);
      if (signal <= 0) continue;
      int none = 0;
      if (received_.compare_exchange_strong(none, signal)) stop();
    }
  });
}

void PosixInterruptions::release() {
  done_.store(true);
  if (waiter_.joinable()) waiter_.join();
  int signal = received_.load();
  if (signal == 0) {
    ::pthread_sigmask(SIG_UNBLOCK, &held_, nullptr);
    return;
  }
  // Die of it, as without holding: what the run was writing goes first.
  takePendingRemovals(removePending);
  ::signal(signal, SIG_DFL);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  ::raise(signal);
  ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
}

}  // namespace quennix::posix
