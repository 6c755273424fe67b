// The requests to stop a run from outside, and what is removed when one
// ends the process.
//
// The requests: on POSIX every asynchronous signal whose default action
// ends the process (SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2,
// SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGPWR, SIGIO, SIGSTKFLT and the
// real-time signals), unless it is ignored; on Windows Ctrl+C, Ctrl+Break
// and closing the console. Without holding them, a request ends the process
// at once, after removing what the run was writing. A fault (SIGSEGV,
// SIGBUS, SIGFPE, SIGILL, SIGABRT) is no request: it always ends the
// process at once, and so removes what the run was writing first.
#pragma once

#include <functional>

#include "platform/pending_removals.h"

namespace quennix {

class Interruptions {
 public:
  virtual ~Interruptions() = default;

  // From now on, whatever ends the process removes what `removals` holds
  // first, where the system lets a program do so (POSIX); null: nothing.
  virtual void removeWhenEnding(PendingRemovals* removals) = 0;

  // From now on each stop request calls `onRequest` on a thread of the
  // platform's own instead of ending the process; where that thread cannot
  // be started, requests go on ending the process at once. Called once,
  // before any other thread of the run starts.
  virtual void hold(std::function<void()> onRequest) = 0;

  // Ends the process at once, as the first request that came would have
  // (what the run was writing goes first). Precondition: a request came.
  virtual void endNow() = 0;

  // Ends holding. When a request came, ends the process as the first would
  // have (its status tells the signal), once the caller has written what it
  // must; otherwise returns.
  virtual void release() = 0;
};

}  // namespace quennix
