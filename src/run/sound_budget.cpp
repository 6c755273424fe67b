#include "run/sound_budget.h"

#include <algorithm>
#include <cassert>

#include "run/conversion.h"

namespace quennix {

SoundBudget::SoundBudget(SoundMemory& memory, std::uint64_t budget) : memory_(memory), budget_(budget) {
  assert(budget > 0);
}

std::uint8_t* SoundBudget::obtain(std::size_t size, std::size_t filled) {
  take(size);
  // A block larger than one piece of a stoppable copy is not made ready
  // ahead of its reading, which a stop request may cut short, but as the
  // pieces come.
  std::uint8_t* block = memory_.obtain(size, size < kStopPiece ? filled : 0);
  if (block == nullptr) giveBack(size);
  return block;
}

void SoundBudget::release(std::uint8_t* block, std::size_t size) {
  memory_.release(block, size);
  giveBack(size);
}

void SoundBudget::take(std::size_t size) {
  std::unique_lock held(lock_);
  std::uint64_t ticket = nextTicket_++;
  changed_.wait(held, [&] { return serving_ == ticket && (held_ == 0 || size <= budget_ - std::min(held_, budget_)); });
  held_ += size;
  ++serving_;
  changed_.notify_all();
}

void SoundBudget::giveBack(std::size_t size) {
  std::lock_guard held(lock_);
  held_ -= size;
  changed_.notify_all();
}

std::uint64_t soundBudgetFor(std::uint64_t physicalMemory) { return physicalMemory / 2; }

}  // namespace quennix
