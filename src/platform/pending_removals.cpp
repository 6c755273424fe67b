#include "platform/pending_removals.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>

namespace quennix {
namespace {

// A slot's path is written only by the thread that moved it from empty to
// writing, and published with a release store; the handler reads only a
// published one, after moving it to taken. So no one sees half a path,
// whether the handler interrupts the marking thread or runs beside it.
enum SlotState : int { kEmpty, kWriting, kPublished, kTaken };
static_assert(std::atomic<int>::is_always_lock_free);
static_assert(std::atomic<std::uint64_t>::is_always_lock_free);

struct Slot {
  std::atomic<int> state{kEmpty};
  std::uint64_t sequence = 0;
  PendingKind kind = PendingKind::file;
  char path[kMaxPendingPath + 1];
};

Slot gSlots[kPendingSlots];
std::atomic<std::uint64_t> gNextSequence{1};
std::atomic<bool> gEnding{false};

// Takes the published folder slot marked last; none when there is none.
Slot* takeNewestFolder() {
  for (;;) {
    Slot* newest = nullptr;
    for (Slot& slot : gSlots) {
      if (slot.state.load(std::memory_order_acquire) != kPublished || slot.kind != PendingKind::folder) continue;
      if (newest == nullptr || slot.sequence > newest->sequence) newest = &slot;
    }
    int expected = kPublished;
    if (newest == nullptr || newest->state.compare_exchange_strong(expected, kTaken, std::memory_order_acquire)) {
      return newest;
    }
  }
}

}  // namespace

int markPending(const std::string& path, PendingKind kind) {
  if (path.size() > kMaxPendingPath || gEnding.load()) return kNotMarked;
  for (std::size_t index = 0; index < kPendingSlots; ++index) {
    Slot& slot = gSlots[index];
    int expected = kEmpty;
    if (!slot.state.compare_exchange_strong(expected, kWriting)) continue;
    std::memcpy(slot.path, path.c_str(), path.size() + 1);
    slot.kind = kind;
    slot.sequence = gNextSequence.fetch_add(1);
    slot.state.store(kPublished, std::memory_order_release);
    return static_cast<int>(index);
  }
  return kNotMarked;
}

void unmarkPending(int slot) {
  if (slot < 0 || static_cast<std::size_t>(slot) >= kPendingSlots) return;
  int expected = kPublished;
  gSlots[slot].state.compare_exchange_strong(expected, kEmpty);  // a taken slot stays taken
}

void takePendingRemovals(void (*remove)(const char* path, PendingKind kind)) {
  gEnding.store(true);
  for (Slot& slot : gSlots) {
    if (slot.state.load(std::memory_order_relaxed) != kPublished) continue;
    if (slot.kind != PendingKind::file) continue;
    int expected = kPublished;
    if (slot.state.compare_exchange_strong(expected, kTaken, std::memory_order_acquire)) remove(slot.path, slot.kind);
  }
  while (Slot* folder = takeNewestFolder()) remove(folder->path, folder->kind);
}

std::vector<std::string> pendingPaths() {
  std::vector<std::string> files;
  std::vector<std::pair<std::uint64_t, std::string>> folders;
  for (Slot& slot : gSlots) {
    if (slot.state.load(std::memory_order_acquire) != kPublished) continue;
    if (slot.kind == PendingKind::file) {
      files.emplace_back(slot.path);
    } else {
      folders.emplace_back(slot.sequence, slot.path);
    }
  }
  std::sort(folders.begin(), folders.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  for (auto& folder : folders) files.push_back(std::move(folder.second));
  return files;
}

}  // namespace quennix
