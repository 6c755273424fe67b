// What an interrupted run removes before the process ends: the temporary
// files that would otherwise stay under their names, and the folders made
// for outputs that are not finished.
//
// The run owns one PendingRemovals and hands it to the platform's
// interruptions (Interruptions::removeWhenEnding). Its outputs mark a path
// while it exists for an unfinished output and unmark it when the output is
// finished or the path is gone. The handler of an interruption (a signal on
// POSIX) takes every marked path once: files first, then folders, the last
// marked first, so that a folder made below another goes before it.
//
// Marking and unmarking are safe from any thread; taking is
// async-signal-safe and safe against the threads that mark: every field the
// taker reads is atomic, and a path is read only after its slot was
// published and taken. A path longer than kMaxPendingPath bytes, or more
// than kPendingSlots at once, is not marked (the mark then gives
// kNotMarked, and unmarking that is a no-op).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace quennix {

enum class PendingKind { file, folder };

inline constexpr std::size_t kMaxPendingPath = 4095;
inline constexpr std::size_t kPendingSlots = 256;
inline constexpr int kNotMarked = -1;

class PendingRemovals {
 public:
  PendingRemovals();
  ~PendingRemovals();
  PendingRemovals(const PendingRemovals&) = delete;
  PendingRemovals& operator=(const PendingRemovals&) = delete;

  // A slot number for unmark(), or kNotMarked.
  int mark(const std::string& path, PendingKind kind);
  void unmark(int slot);

  // For the handler: hands each marked path to `remove` (files first, then
  // folders, newest first), and leaves no path marked for anyone else. Once
  // taken, no further path is marked, since the process is ending.
  void take(void (*remove)(const char* path, PendingKind kind));

  // The paths marked now, for tests: files first, then folders, newest first.
  std::vector<std::string> paths() const;

 private:
  struct Slot;
  Slot* takeNewestFolder();

  std::unique_ptr<Slot[]> slots_;
  std::atomic<std::uint64_t> nextSequence_{1};
  std::atomic<bool> ending_{false};
};

}  // namespace quennix
