// A budget for the sound blocks that the workers of a run hold at once.
//
// A block is taken from the memory behind only while the blocks held stay
// within the budget; a worker whose block does not fit waits until enough
// is given back, in the order the workers asked, and a block larger than the
// whole budget is taken once no other is held (the file is converted
// alone). Blocks come in the order asked, so no large block waits forever.
//   budget 100: holding 60, asking 50 waits; 60 given back, 50 goes on.
//   budget 100: asking 150 waits until nothing is held, then goes on alone.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>

#include "platform/sound_memory.h"

namespace quennix {

class SoundBudget : public SoundMemory {
 public:
  // Precondition: budget > 0.
  SoundBudget(SoundMemory& memory, std::uint64_t budget);

  std::uint8_t* obtain(std::size_t size, std::size_t filled) override;
  void release(std::uint8_t* block, std::size_t size) override;
  std::uint64_t physicalMemory() override { return memory_.physicalMemory(); }

 private:
  void take(std::size_t size);
  void giveBack(std::size_t size);

  SoundMemory& memory_;
  std::uint64_t budget_;
  std::mutex lock_;
  std::condition_variable changed_;
  std::uint64_t held_ = 0;
  std::uint64_t nextTicket_ = 0;  // the order in which workers asked
  std::uint64_t serving_ = 0;
};

// Half of the physical memory; 0 (no budget) where it cannot be told.
std::uint64_t soundBudgetFor(std::uint64_t physicalMemory);

}  // namespace quennix
