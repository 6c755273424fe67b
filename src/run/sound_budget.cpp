#include "run/sound_budget.h"

#include <algorithm>
#include <cassert>

#include "outcome/outcome.h"

namespace quennix {

SoundBudget::SoundBudget(SoundMemory& memory, std::uint64_t budget) : memory_(memory), budget_(budget) {
  assert(budget > 0);
}

std::uint8_t* SoundBudget::obtain(std::size_t size, std::size_t filled) {
  // A block larger than one piece of a stoppable copy is not made ready
  // ahead of its reading, which a stop request may cut short, but as the
  // pieces come.
  std::size_t ready = size < kStopPiece ? filled : 0;
  for (;;) {
    if (!take(size)) return nullptr;
    if (std::uint8_t* block = memory_.obtain(size, ready)) return block;
    switch (afterFailure(size)) {
      case Retry::stopped:
        return nullptr;
      case Retry::again:
        continue;
      case Retry::alone:
        break;
    }
    std::uint8_t* block = memory_.obtain(size, ready);
    std::lock_guard held(lock_);
    alone_ = false;
    if (block == nullptr) held_ -= size;  // it cannot be had alone: memory is exhausted
    changed_.notify_all();
    return block;
  }
}

void SoundBudget::release(std::uint8_t* block, std::size_t size) {
  memory_.release(block, size);
  giveBack(size);
}

void SoundBudget::stop() {
  std::lock_guard held(lock_);
  stopped_ = true;
  changed_.notify_all();
}

bool SoundBudget::take(std::size_t size) {
  std::unique_lock held(lock_);
  std::uint64_t ticket = nextTicket_++;
  changed_.wait(held, [&] {
    return stopped_ || (serving_ == ticket && !alone_ && (held_ == 0 || size <= budget_ - std::min(held_, budget_)));
  });
  ++serving_;
  changed_.notify_all();
  if (stopped_) return false;
  held_ += size;
  return true;
}

// After a block of `size` could not be had while its share was held: waits
// until it is the only block held and gives alone (no other block is taken
// until its try ends); where another block waits to be tried alone, gives
// its share back, waits until that try ended and gives again.
SoundBudget::Retry SoundBudget::afterFailure(std::size_t size) {
  std::unique_lock held(lock_);
  if (alone_) {
    held_ -= size;
    changed_.notify_all();
    changed_.wait(held, [&] { return stopped_ || !alone_; });
    return stopped_ ? Retry::stopped : Retry::again;
  }
  alone_ = true;
  changed_.wait(held, [&] { return stopped_ || held_ == size; });
  if (!stopped_) return Retry::alone;
  alone_ = false;
  held_ -= size;
  changed_.notify_all();
  return Retry::stopped;
}

void SoundBudget::giveBack(std::size_t size) {
  std::lock_guard held(lock_);
  held_ -= size;
  changed_.notify_all();
}

std::uint64_t soundBudgetFor(std::uint64_t physicalMemory, std::optional<std::uint64_t> leftUnderLimit) {
  std::uint64_t budget = physicalMemory / 2;
  if (leftUnderLimit)
    budget = std::max<std::uint64_t>(budget == 0 ? *leftUnderLimit : std::min(budget, *leftUnderLimit), 1);
  return budget;
}

}  // namespace quennix
