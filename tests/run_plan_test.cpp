// The plan of a parallel run: its runs and the entries that wait, the same
// whatever order and threads the runs are taken by.
#include "run/run_plan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "platform/memory/memory_platform.h"
#include "platform/pending_removals.h"

namespace quennix {
namespace {

struct Taken {
  std::vector<std::pair<std::size_t, std::size_t>> runs;
  std::vector<std::size_t> waitsFor;
};

FileList listOf(const std::vector<std::string>& paths) {
  FileList list;
  for (const std::string& path : paths) {
    std::size_t slash = path.rfind('/');
    std::string subfolder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    list.push_back(ListedFile{"in/", subfolder, path.substr(subfolder.size())});
  }
  return list;
}

// `prefix`, the number and `suffix`, appended one by one (a literal before
// a number's text sets off a false warning of GCC 12 at -O3).
std::string numbered(std::string_view prefix, std::size_t number, std::string_view suffix) {
  std::string text(prefix);
  text += std::to_string(number);
  text += suffix;
  return text;
}

// The runs taken one after another, as one thread takes them.
Taken inOrder(const FileList& list, RunOutputs& outputs, unsigned workers, bool makesOutputs) {
  RunPlan plan(list, outputs, workers, makesOutputs);
  Taken taken;
  while (std::optional<std::pair<std::size_t, std::size_t>> run = plan.entriesOf(taken.runs.size())) {
    taken.runs.push_back(*run);
  }
  EXPECT_EQ(plan.entriesOf(taken.runs.size() + 5), std::nullopt);
  for (std::size_t index = 0; index < list.size(); ++index) taken.waitsFor.push_back(plan.waitsFor(index));
  return taken;
}

TEST(RunPlan, RunsKeepToOneOutputFolderAndAnOutputThatMeetsAnEarlierOneWaitsForIt) {
  memory::MemoryFileSystem files;
  PendingRemovals pending;
  FileList list = listOf({"a.aif", "a.aifc", "b.aifc", "d/a.aifc", "d/c.aifc", "d/c.aif"});
  list.push_back(ListedFile{"other/", "", "a.aifc"});  // a second argument's folder
  const std::size_t n = kNoEntry;
  const struct {
    const char* outputFolder;  // -o, or none
    bool beside;               // -b
    bool makesOutputs;
    std::vector<std::pair<std::size_t, std::size_t>> runs;
    std::vector<std::size_t> waitsFor;
    // clang-format off
  } rows[] = {
      // one worker, 7 entries: runs of one entry; other/a.aifc meets a.aifc in out/
      {"out",   false, true,  {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 6}, {6, 7}},
                              {n, 0, n, n, n, 4, 1}},
      {nullptr, false, true,  {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 6}, {6, 7}},
                              {n, 0, n, n, n, 4, 1}},
      // beside its input, other/a.fda meets none
      {nullptr, true,  true,  {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 6}, {6, 7}},
                              {n, 0, n, n, n, 4, n}},
      // files only read: none waits
      {nullptr, false, false, {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 6}, {6, 7}},
                              {n, n, n, n, n, n, n}},
  };
  // clang-format on
  for (const auto& row : rows) {
    Placement placement;
    if (row.outputFolder != nullptr) placement.outputFolder = row.outputFolder;
    placement.beside = row.beside;
    RunOutputs outputs(files, files, pending, placement, {});
    Taken taken = inOrder(list, outputs, 1, row.makesOutputs);
    std::string what = std::string(row.outputFolder != nullptr ? row.outputFolder
                                   : row.beside                ? "beside"
                                                               : "here") +
                       (row.makesOutputs ? " making" : " reading");
    EXPECT_EQ(taken.runs, row.runs) << what;
    EXPECT_EQ(taken.waitsFor, row.waitsFor) << what;
  }
}

TEST(RunPlan, ARunEndsAtItsLengthOrWhereTheOutputFolderChanges) {
  memory::MemoryFileSystem files;
  PendingRemovals pending;
  std::vector<std::string> paths;
  for (std::size_t k = 0; k < 39; ++k) paths.push_back(numbered("f", 100 + k, ".aifc"));
  for (std::size_t k = 0; k < 5; ++k) paths.push_back(numbered("d/g", k, ".aifc"));
  FileList list = listOf(paths);
  RunOutputs outputs(files, files, pending, Placement{std::string("out"), false}, {});
  // 44 entries, 2 workers: runs of 44 / 16 = 2 entries, none across d/.
  Taken taken = inOrder(list, outputs, 2, true);
  ASSERT_EQ(taken.runs.size(), 23u);
  EXPECT_EQ(taken.runs[18], (std::pair<std::size_t, std::size_t>{36, 38}));
  EXPECT_EQ(taken.runs[19], (std::pair<std::size_t, std::size_t>{38, 39}));  // d/ begins
  EXPECT_EQ(taken.runs[20], (std::pair<std::size_t, std::size_t>{39, 41}));
  EXPECT_EQ(taken.runs[22], (std::pair<std::size_t, std::size_t>{43, 44}));
}

// The output folders' keys are those of the start: a folder the workers
// make meanwhile (here out/SUB, which out/Sub and out/sub name too where
// case does not count) changes no wait.
TEST(RunPlan, FoldersMadeWhileTheWorkersGoChangeNoWait) {
  FileList list = {{"in1/", "SUB/", "a.aifc"},
                   {"in1/", "x/", "f.aifc"},
                   {"in1/", "y/", "f.aifc"},
                   {"in2/", "Sub/", "b.aifc"},
                   {"in3/", "sub/", "b.aifc"}};
  for (bool existsAtStart : {false, true}) {
    std::vector<std::size_t> waits[2];
    for (bool madeMeanwhile : {false, true}) {
      memory::MemoryFileSystem files;
      files.caseBlind = true;
      if (existsAtStart) files.addDirectory("out/SUB");
      PendingRemovals pending;
      RunOutputs outputs(files, files, pending, Placement{std::string("out"), false}, {});
      RunPlan plan(list, outputs, 2, true);
      for (std::size_t run = 0; plan.entriesOf(run); ++run) {
        if (run == 0 && madeMeanwhile) files.addDirectory("out/SUB");  // as the first entry's output makes it
      }
      for (std::size_t index = 0; index < list.size(); ++index) waits[madeMeanwhile].push_back(plan.waitsFor(index));
    }
    EXPECT_EQ(waits[1], waits[0]) << (existsAtStart ? "out/SUB there at the start" : "out/ empty at the start");
    // One folder at the start: b.aifc of sub/ meets that of Sub/.
    EXPECT_EQ(waits[0][4], existsAtStart ? 3 : kNoEntry);
  }
}

// Taken by several threads in a shuffled order, the runs and waits are
// those of one thread taking them in order.
TEST(RunPlan, RunsTakenByManyThreadsInAnyOrderAreThoseOfOne) {
  memory::MemoryFileSystem files;
  PendingRemovals pending;
  std::mt19937 random(7);
  for (int round = 0; round < 20; ++round) {
    std::vector<std::string> paths;
    std::size_t count = 50 + random() % 900;
    for (std::size_t k = 0; k < count; ++k) {
      std::string folder = random() % 8 == 0 ? "" : numbered("d", random() % 6, "/");
      paths.push_back(folder + numbered("n", random() % 40, random() % 2 ? ".aif" : ".aifc"));
    }
    FileList list = listOf(paths);
    Placement placement{round % 2 == 0 ? std::optional<std::string>("out") : std::nullopt, false};
    RunOutputs outputs(files, files, pending, placement, {});
    unsigned workers = 1 + static_cast<unsigned>(round % 4);
    Taken one = inOrder(list, outputs, workers, true);

    RunPlan plan(list, outputs, workers, true);
    std::vector<std::size_t> order(one.runs.size() + 3);  // with runs past the last
    for (std::size_t k = 0; k < order.size(); ++k) order[k] = k;
    std::shuffle(order.begin(), order.end(), random);
    std::vector<std::optional<std::pair<std::size_t, std::size_t>>> runs(order.size());
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < 4; ++t) {
      threads.emplace_back([&, t] {
        for (std::size_t k = t; k < order.size(); k += 4) runs[order[k]] = plan.entriesOf(order[k]);
      });
    }
    for (std::thread& thread : threads) thread.join();
    Taken many;
    for (std::size_t k = 0; k < runs.size(); ++k) {
      if (k < one.runs.size()) {
        ASSERT_TRUE(runs[k].has_value()) << "round " << round << ", run " << k;
        many.runs.push_back(*runs[k]);
      } else {
        EXPECT_EQ(runs[k], std::nullopt) << "round " << round << ", run " << k;
      }
    }
    for (std::size_t index = 0; index < list.size(); ++index) many.waitsFor.push_back(plan.waitsFor(index));
    EXPECT_EQ(many.runs, one.runs) << "round " << round;
    EXPECT_EQ(many.waitsFor, one.waitsFor) << "round " << round;
  }
}

}  // namespace
}  // namespace quennix
