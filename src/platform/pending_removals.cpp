#include "platform/pending_removals.h"

#include <algorithm>
#include <cstring>

namespace quennix {
namespace {

// A slot's path is written only by the thread that moved it from empty to
// writing, and published with a release store; the taker reads only a
// published one, after moving it to taken. So no one sees half a path,
// whether the handler interrupts the marking thread or runs beside it.
enum SlotState : int { kEmpty, kWriting, kPublished, kTaken };
static_assert(std::atomic<int>::is_always_lock_free);
static_assert(std::atomic<std::uint64_t>::is_always_lock_free);
static_assert(std::atomic<PendingKind>::is_always_lock_free);

}  // namespace

struct PendingRemovals::Slot {
  std::atomic<int> state{kEmpty};
  std::atomic<std::uint64_t> sequence{0};
  std::atomic<PendingKind> kind{PendingKind::file};
  char path[kMaxPendingPath + 1];
};

PendingRemovals::PendingRemovals() : slots_(new Slot[kPendingSlots]) {}

PendingRemovals::~PendingRemovals() = default;

int PendingRemovals::mark(const std::string& path, PendingKind kind) {
  if (path.size() > kMaxPendingPath || ending_.load()) return kNotMarked;
  for (std::size_t index = 0; index < kPendingSlots; ++index) {
    Slot& slot = slots_[index];
    int expected = kEmpty;
    if (!slot.state.compare_exchange_strong(expected, kWriting)) continue;
    std::memcpy(slot.path, path.c_str(), path.size() + 1);
    slot.kind.store(kind, std::memory_order_relaxed);
    slot.sequence.store(nextSequence_.fetch_add(1), std::memory_order_relaxed);
    slot.state.store(kPublished, std::memory_order_release);
    return static_cast<int>(index);
  }
  return kNotMarked;
}

void PendingRemovals::unmark(int slot) {
  if (slot < 0 || static_cast<std::size_t>(slot) >= kPendingSlots) return;
  int expected = kPublished;
  slots_[static_cast<std::size_t>(slot)].state.compare_exchange_strong(expected, kEmpty);  // a taken slot stays taken
}

// Takes the published folder slot marked last; none when there is none.
PendingRemovals::Slot* PendingRemovals::takeNewestFolder() {
  for (;;) {
    Slot* newest = nullptr;
    std::uint64_t newestSequence = 0;
    for (std::size_t index = 0; index < kPendingSlots; ++index) {
      Slot& slot = slots_[index];
      if (slot.state.load(std::memory_order_acquire) != kPublished) continue;
      if (slot.kind.load(std::memory_order_relaxed) != PendingKind::folder) continue;
      std::uint64_t sequence = slot.sequence.load(std::memory_order_relaxed);
      if (newest == nullptr || sequence > newestSequence) {
        newest = &slot;
        newestSequence = sequence;
      }
    }
    int expected = kPublished;
    if (newest == nullptr || newest->state.compare_exchange_strong(expected, kTaken, std::memory_order_acquire)) {
      return newest;
    }
  }
}

void PendingRemovals::take(void (*remove)(const char* path, PendingKind kind)) {
  ending_.store(true);
  for (std::size_t index = 0; index < kPendingSlots; ++index) {
    Slot& slot = slots_[index];
    if (slot.state.load(std::memory_order_acquire) != kPublished) continue;
    if (slot.kind.load(std::memory_order_relaxed) != PendingKind::file) continue;
    int expected = kPublished;
    // Taken, the slot is ours alone: its kind and path are those published.
    if (!slot.state.compare_exchange_strong(expected, kTaken, std::memory_order_acquire)) continue;
    if (slot.kind.load(std::memory_order_relaxed) == PendingKind::file) {
      remove(slot.path, PendingKind::file);
    } else {
      slot.state.store(kPublished, std::memory_order_release);  // a folder after all: for the folder pass
    }
  }
  while (Slot* folder = takeNewestFolder()) remove(folder->path, PendingKind::folder);
}

std::vector<std::string> PendingRemovals::paths() const {
  std::vector<std::string> files;
  std::vector<std::pair<std::uint64_t, std::string>> folders;
  for (std::size_t index = 0; index < kPendingSlots; ++index) {
    const Slot& slot = slots_[index];
    if (slot.state.load(std::memory_order_acquire) != kPublished) continue;
    if (slot.kind.load(std::memory_order_relaxed) == PendingKind::file) {
      files.emplace_back(slot.path);
    } else {
      folders.emplace_back(slot.sequence.load(std::memory_order_relaxed), slot.path);
    }
  }
  std::sort(folders.begin(), folders.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  for (auto& folder : folders) files.push_back(std::move(folder.second));
  return files;
}

}  // namespace quennix
