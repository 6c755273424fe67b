// A budget for the sound blocks that the workers of a run hold at once.
//
// A block is taken from the memory behind only while the blocks held stay
// within the budget; a worker whose block does not fit waits until enough
// is given back, in the order the workers asked, and a block larger than the
// whole budget is taken once no other is held (the file is converted
// alone). Blocks come in the order asked, so no large block waits forever.
// A block that the memory behind cannot give while other blocks are held
// (an address-space limit, a commit limit) waits until they are all given
// back, no other block being taken meanwhile, and is tried alone: only a
// block that cannot be had alone is memory exhaustion (null).
// Once the run's stop is requested (stop()), no block is given: obtain()
// gives null at once, also to a worker that waits.
//   budget 100: holding 60, asking 50 waits; 60 given back, 50 goes on.
//   budget 100: asking 150 waits until nothing is held, then goes on alone.
//   limit 100, budget 1000: holding 60, asking 50 fails at first, waits
//   until the 60 are given back, and is had alone.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>

#include "platform/sound_memory.h"

namespace quennix {

class SoundBudget : public SoundMemory {
 public:
  // Precondition: budget > 0.
  SoundBudget(SoundMemory& memory, std::uint64_t budget);

  std::uint8_t* obtain(std::size_t size, std::size_t filled) override;
  void release(std::uint8_t* block, std::size_t size) override;
  std::uint64_t physicalMemory() override { return memory_.physicalMemory(); }
  std::optional<std::uint64_t> memoryLeftUnderLimit() override { return memory_.memoryLeftUnderLimit(); }

  // No more blocks: every worker that waits goes on, without one.
  void stop();

 private:
  enum class Retry { alone, again, stopped };
  bool take(std::size_t size);
  Retry afterFailure(std::size_t size);
  void giveBack(std::size_t size);

  SoundMemory& memory_;
  const std::uint64_t budget_;
  std::mutex lock_;
  std::condition_variable changed_;
  std::uint64_t held_ = 0;
  std::uint64_t nextTicket_ = 0;  // the order in which workers asked
  std::uint64_t serving_ = 0;
  bool alone_ = false;  // a block is waiting to be tried alone: no other is taken
  bool stopped_ = false;
};

// The budget of a run's sound blocks: the least of half the physical memory
// and the memory left under a limit that kills the process (at least one
// byte: every block then waits to be alone); none (0) where neither can be
// told.
//   physical 24 GiB, no limit: 12 GiB.  physical 24 GiB, 2 GiB left: 2 GiB.
std::uint64_t soundBudgetFor(std::uint64_t physicalMemory, std::optional<std::uint64_t> leftUnderLimit);

}  // namespace quennix
