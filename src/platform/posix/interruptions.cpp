#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <system_error>

#include "platform/pending_removals.h"
#include "platform/posix/posix_platform.h"

namespace quennix::posix {
namespace {

constexpr int kWake = SIGURG;

// Ends the process by `signal` from this thread, after removing what the
// run was writing and writing the bytes given for an ending.
[[noreturn]] void endBy(int signal) {
  removePendingNow();
  writeEndingBytesNow();
  ::signal(signal, SIG_DFL);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  ::raise(signal);
  ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  std::_Exit(128 + signal);  // never reached: the signal ends the process
}

}  // namespace

bool isStopRequest(int signal) {
  switch (signal) {
    case SIGINT:
    case SIGTERM:
    case SIGHUP:
    case SIGQUIT:
    case SIGUSR1:
    case SIGUSR2:
    case SIGALRM:
    case SIGVTALRM:
    case SIGPROF:
    case SIGXCPU:
    case SIGPWR:
    case SIGIO:
#ifdef SIGSTKFLT
    case SIGSTKFLT:
#endif
      return true;
    default:
      return signal >= SIGRTMIN && signal <= SIGRTMAX;
  }
}

// The stop requests that are not ignored (nohup, a parent's SIG_IGN).
sigset_t PosixInterruptions::requests() {
  sigset_t set;
  sigemptyset(&set);
  for (int signal = 1; signal <= SIGRTMAX; ++signal) {
    if (!isStopRequest(signal)) continue;
    struct sigaction current {};
    if (::sigaction(signal, nullptr, &current) == 0 && current.sa_handler != SIG_IGN) sigaddset(&set, signal);
  }
  return set;
}

void PosixInterruptions::removeWhenEnding(PendingRemovals* removals) { setPendingRemovals(removals); }

void PosixInterruptions::hold(std::function<void()> onRequest) {
  held_ = requests();
  // SIGURG, ignored by default, wakes the waiter when the run ends.
  sigset_t set = held_;
  sigaddset(&set, kWake);
  ::pthread_sigmask(SIG_BLOCK, &set, nullptr);
  try {
    waiter_ = std::thread([this, set, request = std::move(onRequest)] {
      while (!done_.load()) {
        int signal = ::sigwaitinfo(&set, nullptr);
        if (signal <= 0 || signal == kWake) continue;
        int none = 0;
        received_.compare_exchange_strong(none, signal);
        request();
      }
    });
  } catch (const std::system_error&) {
    // No thread to wait for them (a limit of processes): the requests end
    // the process at once, as without holding.
    ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    sigemptyset(&held_);
  }
}

void PosixInterruptions::endNow() { endBy(received_.load()); }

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
  endBy(signal);
}

}  // namespace quennix::posix
