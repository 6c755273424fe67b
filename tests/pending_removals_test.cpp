// The paths an interrupted run removes: marked and unmarked by the workers
// while a handler may take them at any moment.
#include "platform/pending_removals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace quennix {
namespace {

TEST(PendingRemovals, TakesFilesFirstThenFoldersNewestFirstAndMarksNothingAfter) {
  PendingRemovals pending;
  int a = pending.mark("out/a", PendingKind::folder);
  pending.mark("out/a/b", PendingKind::folder);
  int gone = pending.mark("out/a/b/.quennix-1.tmp", PendingKind::file);
  pending.mark("out/a/b/.quennix-2.tmp", PendingKind::file);
  pending.unmark(gone);
  EXPECT_EQ(pending.paths(), (std::vector<std::string>{"out/a/b/.quennix-2.tmp", "out/a/b", "out/a"}));
  static std::vector<std::string> taken;
  taken.clear();
  pending.take([](const char* path, PendingKind) { taken.emplace_back(path); });
  EXPECT_EQ(taken, (std::vector<std::string>{"out/a/b/.quennix-2.tmp", "out/a/b", "out/a"}));
  EXPECT_EQ(pending.mark("late", PendingKind::file), kNotMarked) << "the process is ending";
  pending.unmark(a);  // a taken slot stays taken
  EXPECT_TRUE(pending.paths().empty());
  EXPECT_EQ(pending.mark(std::string(kMaxPendingPath + 1, 'x'), PendingKind::file), kNotMarked);
}

// Workers mark and unmark files and folders while another thread takes
// them, as a signal handler would: every path taken is one that was marked
// whole, of the kind it was marked as, and taken once. Under
// ThreadSanitizer this also shows that the taker reads nothing that a
// marking thread writes unguarded. The take waits until every worker has
// left paths marked, so that it has something to take.
TEST(PendingRemovals, ATakeBesideMarkingWorkersSeesOnlyWholePathsOfTheirKind) {
  PendingRemovals pending;
  std::atomic<bool> go{false};
  std::atomic<int> started{0};
  std::vector<std::thread> workers;
  for (int worker = 0; worker < 3; ++worker) {
    workers.emplace_back([&, worker] {
      while (!go.load()) std::this_thread::yield();
      for (int k = 0; k < 2000; ++k) {
        bool folder = k % 2 == 0;
        std::string path = (folder ? "folder-" : "file-") + std::to_string(worker) + "-" + std::to_string(k);
        int slot = pending.mark(path, folder ? PendingKind::folder : PendingKind::file);
        if (k % 3 != 0) pending.unmark(slot);
        if (k == 30) ++started;  // some of this worker's paths stay marked
      }
    });
  }
  go = true;
  static std::mutex seenLock;
  static std::vector<std::pair<std::string, PendingKind>> seen;
  seen.clear();
  while (started.load() < 3) std::this_thread::yield();
  pending.take([](const char* path, PendingKind kind) {
    std::lock_guard held(seenLock);
    seen.emplace_back(path, kind);
  });
  for (std::thread& worker : workers) worker.join();
  std::set<std::string> once;
  for (const auto& [path, kind] : seen) {
    EXPECT_TRUE(once.insert(path).second) << "taken twice: " << path;
    bool folder = path.starts_with("folder-");
    EXPECT_TRUE(folder || path.starts_with("file-")) << "half a path: " << path;
    EXPECT_EQ(kind, folder ? PendingKind::folder : PendingKind::file) << path;
  }
  EXPECT_FALSE(seen.empty());
  EXPECT_EQ(pending.mark("late", PendingKind::file), kNotMarked) << "the process is ending";
}

}  // namespace
}  // namespace quennix
