// The requests to stop a run that a parallel run takes in hand: SIGINT,
// SIGTERM and SIGHUP on POSIX; Ctrl+C, Ctrl+Break and closing the console
// on Windows. Without holding them, such a request ends the process at once
// (POSIX: after removing what the run was writing).
#pragma once

#include <functional>

namespace quennix {

class Interruptions {
 public:
  virtual ~Interruptions() = default;

  // From now on the first stop request calls `onStop`, once, on a thread of
  // the platform's own, instead of ending the process; a second one ends
  // the process at once, as without holding (what the run was writing goes,
  // but a line may be missing). Called once, before any other thread of the
  // run starts.
  virtual void hold(std::function<void()> onStop) = 0;

  // Ends holding. When a request came, ends the process as that request
  // would have (its status tells the signal), once the caller has written
  // what it must; otherwise returns.
  virtual void release() = 0;
};

}  // namespace quennix
