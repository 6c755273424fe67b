// What an interrupted run removes before the process ends: the temporary
// files that would otherwise stay under their names, and the folders made
// for outputs that are not finished.
//
// The batch marks a path while it exists for an unfinished output and
// unmarks it when the output is finished or the path is gone. The handler
// of an interruption (a signal on POSIX) takes every marked path once:
// files first, then folders, the last marked first, so that a folder made
// below another goes before it.
//
// Marking and unmarking are safe from any thread; taking is
// async-signal-safe and safe against the threads that mark. A path longer
// than kMaxPendingPath bytes, or more than kPendingSlots at once, is not
// marked (the mark then gives kNotMarked, and unmarking that is a no-op).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace quennix {

enum class PendingKind { file, folder };

inline constexpr std::size_t kMaxPendingPath = 4095;
inline constexpr std::size_t kPendingSlots = 256;
inline constexpr int kNotMarked = -1;

// A slot number for unmarkPending, or kNotMarked.
int markPending(const std::string& path, PendingKind kind);
void unmarkPending(int slot);

// For the handler: hands each marked path to `remove` (files first, then
// folders, newest first), and leaves no path marked for anyone else. Once
// taken, no further path is marked, since the process is ending.
void takePendingRemovals(void (*remove)(const char* path, PendingKind kind));

// The paths marked now, for tests: files first, then folders, newest first.
std::vector<std::string> pendingPaths();

}  // namespace quennix
