// The budget of the sound blocks that several workers hold at once: what it
// counts, a block that fails beside others and is tried alone, and a stop
// that no waiting worker outlasts.
#include "run/sound_budget.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/memory/memory_platform.h"

namespace quennix {
namespace {

constexpr std::uint64_t kGiB = std::uint64_t{1} << 30;

TEST(SoundBudget, IsHalfThePhysicalMemoryWithinWhatALimitLeaves) {
  const struct {
    std::uint64_t physical;
    std::optional<std::uint64_t> left;
    std::uint64_t budget;
    // clang-format off
  } rows[] = {
      {24 * kGiB, std::nullopt, 12 * kGiB},
      {24 * kGiB, 2 * kGiB,      2 * kGiB},
      {24 * kGiB, 20 * kGiB,    12 * kGiB},
      {24 * kGiB, 0,             1},         // past the limit already: every block alone
      {0,         std::nullopt,  0},         // nothing known: no budget
      {0,         3 * kGiB,      3 * kGiB},
  };
  // clang-format on
  for (const auto& row : rows) {
    EXPECT_EQ(soundBudgetFor(row.physical, row.left), row.budget) << row.physical << " " << row.left.value_or(99);
  }
}

TEST(SoundBudget, ABlockRefusedBesideOthersIsTriedAloneAndOnlyThenIsExhaustion) {
  memory::MemorySoundMemory behind;
  behind.addressSpace = 100;  // the budget would allow more than the memory gives
  SoundBudget budget(behind, 1000);
  std::uint8_t* first = budget.obtain(60, 0);
  ASSERT_NE(first, nullptr);
  std::uint8_t* second = nullptr;
  std::thread asking([&] { second = budget.obtain(50, 0); });
  while (behind.refused.load() == 0) std::this_thread::yield();  // refused beside the first
  budget.release(first, 60);
  asking.join();
  ASSERT_NE(second, nullptr) << "had alone";
  EXPECT_LE(behind.mostHeld, 100u);
  budget.release(second, 50);

  // A block that cannot be had alone is exhaustion.
  EXPECT_EQ(budget.obtain(150, 0), nullptr);
  EXPECT_EQ(behind.outstanding, 0);
  // The budget holds nothing for it afterwards: a block that fits comes.
  std::uint8_t* after = budget.obtain(100, 0);
  EXPECT_NE(after, nullptr);
  budget.release(after, 100);
}

TEST(SoundBudget, AStopLetsEveryWaitingWorkerGoOnWithoutABlock) {
  // Without the stop, each of these would wait for the held block for ever.
  for (bool refusedFirst : {false, true}) {
    memory::MemorySoundMemory behind;
    behind.addressSpace = refusedFirst ? 100 : 1000;
    SoundBudget budget(behind, refusedFirst ? 1000 : 100);
    std::uint8_t* held = budget.obtain(60, 0);
    std::uint8_t* waiting = held;
    std::thread asking([&] { waiting = budget.obtain(50, 0); });
    if (refusedFirst) {
      while (behind.refused.load() == 0) std::this_thread::yield();  // now it waits to be alone
    }
    budget.stop();
    asking.join();
    EXPECT_EQ(waiting, nullptr) << refusedFirst;
    EXPECT_EQ(budget.obtain(10, 0), nullptr) << "no block once stopped";
    budget.release(held, 60);
    EXPECT_EQ(behind.outstanding, 0);
  }
}

}  // namespace
}  // namespace quennix
