// Several workers in-process, on the platform in memory: the same lines and
// outputs as one worker, the sound blocks within their budget, memory
// exhaustion and a stop request in the middle of a run, --strict.
#include "run/workers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <new>
#include <string_view>
#include <thread>
#include <vector>

#include "fixtures.h"
#include "input/read_ahead.h"
#include "platform/memory/memory_platform.h"
#include "run/batch.h"
#include "run/sound_budget.h"

namespace quennix {
namespace {

using memory::MemoryPlatform;
using test::Bytes;
using test::sampleInput;

using Arrange = std::function<void(MemoryPlatform&)>;

// What a run leaves: its console and every file with its bytes.
struct Result {
  int status = 0;
  std::string console;
  std::vector<std::pair<std::string, Bytes>> files;
};

Result runWith(const Arrange& setup, std::vector<std::string> arguments, unsigned workers) {
  MemoryPlatform memory;
  memory.clock.secondsPerReading = 0;  // one stamp for every output, whatever the order
  setup(memory);
  arguments.insert(arguments.begin(), {"-j", std::to_string(workers)});
  Result result;
  result.status = runQuennix(arguments, memory.platform);
  result.console = memory.console.text();
  for (const std::string& path : memory.files.paths()) {
    const memory::MemoryNode* node = memory.files.find(path);
    result.files.emplace_back(path, node->kind == memory::MemoryNode::file ? node->bytes : Bytes{});
  }
  EXPECT_EQ(memory.soundMemory.outstanding, 0);
  return result;
}

Bytes soundOf(std::size_t size, std::uint8_t fill) { return Bytes(size, fill); }

// "s<k><ending>", appended piece by piece: g++ 12 takes a literal put before
// a temporary string for an overlapping copy in optimised builds.
std::string soundName(int k, const char* ending) {
  std::string name = "s";
  name.append(std::to_string(k)).append(ending);
  return name;
}

TEST(Workers, GiveTheLinesAndOutputsOfOneWorker) {
  const struct {
    const char* what;
    Arrange setup;
    std::vector<std::string> arguments;
  } rows[] = {
      {"outputs meeting in one folder, the first slow to write",
       [](MemoryPlatform& m) {
         m.files.addFile("a.aifc", sampleInput(soundOf(std::size_t{4} << 20, 1)));
         for (const char* name : {"a.aifr", "b.aifc", "a.aiff", "c.aifc", "a.x"}) {
           m.files.addFile(name, sampleInput(Bytes(8, static_cast<std::uint8_t>(name[2]))));
         }
       },
       {"*"}},
      {"outputs meeting across folders under -o",
       [](MemoryPlatform& m) {
         for (const char* path : {"d1/x.aifc", "d1/y.aifc", "d2/x.aifc", "d3/x.aifc", "d2/y.aifc"}) {
           m.files.addFile(path, sampleInput(Bytes(8, static_cast<std::uint8_t>(path[1]))));
         }
         m.files.addDirectory("out");
       },
       {"-o", "out", "d1/*", "d2/*", "d3/*"}},
      {"an AIFF-C file of the list at an output name, text files, unreadable files",
       [](MemoryPlatform& m) {
         m.files.addFile("a.aifc", sampleInput({1}));
         m.files.addFile("a.fda", sampleInput({2}));
         m.files.addFile("b.aifc", sampleInput({3}));
         m.files.addFile("b.fda", test::bytesOf("notes"));
         m.files.addFile("c.aifc", sampleInput(soundOf(kReadAhead, 4))).failsReadsFrom = kReadAhead;  // its sound
         m.files.addFile("d.aifc", sampleInput({5})).failsReadsFrom = 0;
         m.files.addFile("e.txt", test::bytesOf("text"));
       },
       {"*"}},
      {"a large file first, and files that fail to write",
       [](MemoryPlatform& m) {
         m.files.addFile("big.aifc", sampleInput(soundOf(4000, 9)));
         for (int k = 0; k < 12; ++k) {
           m.files.addFile(soundName(k, ".aifc"), sampleInput(soundOf(k % 3 == 0 ? 900 : 40, 1)));
         }
         m.files.diskSpace = 800;
       },
       {"big.aifc", "s*"}},
      {"a tree into a new folder",
       [](MemoryPlatform& m) {
         for (const char* path : {"in/a.aifc", "in/x/b.aifc", "in/x/y/c.aifc", "in/z/a.aifc", "in/z/a.aifr"}) {
           m.files.addFile(path, sampleInput({7}));
         }
       },
       {"-r", "-o", "out/new", "in"}},
  };
  for (const auto& row : rows) {
    Result one = runWith(row.setup, row.arguments, 1);
    for (unsigned workers : {2u, 8u}) {
      Result several = runWith(row.setup, row.arguments, workers);
      EXPECT_EQ(several.status, one.status) << row.what << ", " << workers;
      EXPECT_EQ(several.console, one.console) << row.what << ", " << workers;
      EXPECT_EQ(several.files, one.files) << row.what << ", " << workers;
    }
  }
}

TEST(Workers, MemoryExhaustionEndsTheRunWithTheLinesOfWhatEndedAndTheReport) {
  MemoryPlatform memory;
  for (int k = 0; k < 6; ++k) {
    // s3's block cannot be had.
    memory.files.addFile(soundName(k, ".aifc"), sampleInput(soundOf(k == 3 ? 500 : 40, 1)));
  }
  memory.soundMemory.limit = 100;
  EXPECT_EQ(runQuennix({"-j", "2", "*.aifc"}, memory.platform), 1);
  std::string console = memory.console.text();
  std::string failing = "[4/6] s3.aifc " + test::kSampleSummary;  // the figures do not depend on the size
  std::size_t report = console.find(failing + "Exception EOutOfMemory in module quennix at 0001A2B4.\r\n");
  ASSERT_NE(report, std::string::npos) << console;
  EXPECT_TRUE(console.ends_with("Out of memory.\r\n\r\n")) << console;
  // Every line before the report is whole and in list order, and names an
  // output that exists; no other output stays.
  std::vector<std::string> outputs;
  for (const std::string& path : memory.files.paths()) {
    if (path.ends_with(".fda")) outputs.push_back(path);
  }
  std::vector<std::string> done;
  std::string before = console.substr(0, report);
  for (int k = 0; k < 6; ++k) {
    std::string line = test::entryPrefix(static_cast<std::size_t>(k) + 1, 6, soundName(k, ".aifc"));
    line.append(test::kSampleSummary).append("done\r\n");
    if (before.find(line) != std::string::npos) done.push_back(soundName(k, ".fda"));
  }
  EXPECT_EQ(outputs, done) << console;
  EXPECT_EQ(memory.soundMemory.outstanding, 0);
}

// A file system whose first name key for one name finds no memory: the
// plan of a parallel run makes name keys as the workers go.
class NameKeyWithoutMemory : public memory::MemoryFileSystem {
 public:
  explicit NameKeyWithoutMemory(std::string name) : name_(std::move(name)) {}
  std::string nameKey(std::string_view name) override {
    if (name == name_ && !failed_.exchange(true)) throw std::bad_alloc();
    return MemoryFileSystem::nameKey(name);
  }

 private:
  std::string name_;
  std::atomic<bool> failed_{false};
};

TEST(Workers, MemoryForThePlanRunningOutEndsTheRunWithTheLinesOfWhatEndedAndTheReport) {
  MemoryPlatform memory;
  NameKeyWithoutMemory files(soundName(20, ".fda"));
  for (int k = 0; k < 40; ++k) files.addFile(soundName(k, ".aifc"), sampleInput(soundOf(40, 1)));
  Platform platform{files,
                    files,
                    memory.clock,
                    memory.locale,
                    memory.loginName,
                    memory.console,
                    memory.soundMemory,
                    memory.failureSite,
                    memory.interruptions,
                    memory.errorTerminal};
  EXPECT_EQ(runQuennix({"-j", "2", "*.aifc"}, platform), 1);
  std::string console = memory.console.text();
  std::size_t report = console.find("Exception EOutOfMemory in module quennix at 0001A2B4.\r\n");
  ASSERT_NE(report, std::string::npos) << console;
  EXPECT_TRUE(console.ends_with("Out of memory.\r\n\r\n")) << console;
  // The lines before the report are whole and in list order, of files
  // before s20 (a worker that stops leaves its run's other files unended),
  // and each names an output that exists; no other output stays.
  std::string before = console.substr(0, report);
  EXPECT_TRUE(before.ends_with("\r\n")) << console;
  std::vector<std::string> done;
  std::size_t at = 0;
  for (int k = 0; k < 40; ++k) {
    std::string line = test::entryPrefix(static_cast<std::size_t>(k) + 1, 40, soundName(k, ".aifc"));
    line.append(test::kSampleSummary).append("done\r\n");
    std::size_t found = before.find(line);
    if (found == std::string::npos) continue;
    EXPECT_GE(found, at) << line;
    EXPECT_LT(k, 20) << line;
    at = found;
    done.push_back(soundName(k, ".fda"));
  }
  EXPECT_FALSE(done.empty()) << console;
  std::sort(done.begin(), done.end());  // as paths() gives them
  std::vector<std::string> outputs;
  for (const std::string& path : files.paths()) {
    if (path.ends_with(".fda")) outputs.push_back(path);
  }
  EXPECT_EQ(outputs, done) << console;
}

TEST(Workers, AStopRequestLeavesTheLinesOfWhatEndedAndNothingOfWhatDidNot) {
  for (int stopAt : {1, 4, 9}) {
    MemoryPlatform memory;
    for (int k = 0; k < 12; ++k) memory.files.addFile(soundName(k, ".aifc"), sampleInput({1, 2}));
    std::atomic<int> writes{0};
    memory.files.onWrite = [&] {
      if (++writes == stopAt) memory.interruptions.stop();
    };
    runQuennix({"-j", "3", "*.aifc"}, memory.platform);
    EXPECT_TRUE(memory.interruptions.endedByRequest) << stopAt;
    std::string console = memory.console.text();
    std::vector<std::string> outputs;
    for (const std::string& path : memory.files.paths()) {
      EXPECT_EQ(path.find(".quennix-"), std::string::npos) << path;
      if (path.ends_with(".fda")) outputs.push_back(path);
    }
    std::vector<std::string> withLines;
    std::size_t lines = 0;
    for (int k = 0; k < 12; ++k) {
      std::string name = soundName(k, "");
      std::string line = test::entryPrefix(static_cast<std::size_t>(k) + 1, 12, soundName(k, ".aifc"));
      line.append(test::kSampleSummary).append("done\r\n");
      std::size_t at = console.find(line);
      if (at == std::string::npos) continue;
      EXPECT_GE(at, lines) << "list order, " << stopAt;
      lines = at;
      withLines.push_back(name + ".fda");
    }
    EXPECT_EQ(outputs, withLines) << stopAt << "\n" << console;
    EXPECT_LT(withLines.size(), 12u) << "the run stopped, " << stopAt;
  }
}

TEST(Workers, OnlyASecondStopRequestEndsTheProcessAtOnce) {
  for (int requests : {1, 2}) {
    MemoryPlatform memory;
    for (int k = 0; k < 6; ++k) memory.files.addFile(soundName(k, ".aifc"), sampleInput({1, 2}));
    std::atomic<int> writes{0};
    memory.files.onWrite = [&] {
      if (++writes == 1) {
        for (int k = 0; k < requests; ++k) memory.interruptions.stop();
      }
    };
    runQuennix({"-j", "2", "*.aifc"}, memory.platform);
    EXPECT_TRUE(memory.interruptions.endedByRequest) << requests;
    EXPECT_EQ(memory.interruptions.endedAtOnce.load(), requests == 2) << requests;
  }
}

TEST(Workers, UnderAnAddressSpaceLimitGiveTheLinesOfOneWorker) {
  // Each block fits alone, no two fit at once: a block refused beside
  // another waits for it and is tried alone.
  auto setup = [](MemoryPlatform& m) {
    m.soundMemory.addressSpace = 150;
    for (int k = 0; k < 6; ++k) m.files.addFile(soundName(k, ".aifc"), sampleInput(soundOf(100, 1)));
  };
  Result one = runWith(setup, {"*.aifc"}, 1);
  Result several = runWith(setup, {"*.aifc"}, 3);
  EXPECT_EQ(several.status, 0);
  EXPECT_EQ(several.console, one.console);
  EXPECT_EQ(several.files, one.files);
  EXPECT_EQ(one.console.find("Exception"), std::string::npos) << one.console;
}

TEST(Workers, TheSoundBlocksStayWithinTheirBudget) {
  // Whenever a block is taken from the memory behind, the blocks held stay
  // within the budget of 100, or the one block larger than it is held alone.
  memory::MemorySoundMemory behind;
  std::atomic<int> beyond{0};
  behind.onObtain = [&](std::size_t size) {
    std::size_t others = behind.held - size;
    if (size > 100 ? others != 0 : behind.held > 100) ++beyond;
  };
  SoundBudget budget(behind, 100);

  // Holding 60, a block of 50 is asked for and given once the 60 go back.
  std::uint8_t* first = budget.obtain(60, 0);
  std::thread second([&] { budget.release(budget.obtain(50, 0), 50); });
  budget.release(first, 60);
  second.join();

  // Workers ask at once for blocks of many sizes, now and then one larger
  // than the whole budget, and hold each while they fill it: every one is
  // given in the end, and never beyond the budget.
  constexpr unsigned kWorkers = 4;
  constexpr unsigned kBlocks = 400;
  std::atomic<unsigned> given{0};
  std::vector<std::thread> workers;
  for (unsigned w = 0; w < kWorkers; ++w) {
    workers.emplace_back([&, w] {
      for (unsigned k = 0; k < kBlocks; ++k) {
        std::size_t size = (k + w * 7) % 40 == 0 ? 150 : 10 + (k * 37 + w * 11) % 81;
        std::uint8_t* block = budget.obtain(size, 0);
        for (std::size_t at = 0; at < size; ++at) block[at] = static_cast<std::uint8_t>(k);
        std::this_thread::yield();
        budget.release(block, size);
        ++given;
      }
    });
  }
  for (std::thread& worker : workers) worker.join();
  EXPECT_EQ(given, kWorkers * kBlocks);
  EXPECT_EQ(beyond, 0) << "blocks held beyond the budget, or beside one larger than it";
  EXPECT_EQ(behind.mostHeld, 150u);
  EXPECT_EQ(behind.outstanding, 0);
}

TEST(Workers, ARunKeepsItsBlocksWithinHalfThePhysicalMemory) {
  MemoryPlatform memory;
  memory.soundMemory.physical = 400;  // a budget of 200
  for (int k = 0; k < 10; ++k) memory.files.addFile(soundName(k, ".aifc"), sampleInput(soundOf(90, 1)));
  memory.files.addFile("t.aifc", sampleInput(soundOf(300, 1)));
  std::atomic<bool> beyond{false};
  memory.soundMemory.onObtain = [&](std::size_t size) {
    std::size_t others = memory.soundMemory.held - size;
    if (size > 200 ? others != 0 : memory.soundMemory.held > 200) beyond = true;
  };
  EXPECT_EQ(runQuennix({"-j", "4", "*.aifc"}, memory.platform), 0);
  EXPECT_FALSE(beyond);
  EXPECT_NE(memory.files.find("t.fda"), nullptr);
}

TEST(Workers, StrictTellsWhetherEverythingAskedForWasDone) {
  const struct {
    const char* what;
    Arrange setup;
    std::vector<std::string> arguments;
    int strict;
    int plain;
    // clang-format off
  } rows[] = {
      {"every file done",     [](MemoryPlatform& m) { m.files.addFile("a.aifc", sampleInput()); }, {"*"},      0, 0},
      {"one file not done",   [](MemoryPlatform& m) { m.files.addFile("a.aifc", sampleInput());
                                                      m.files.addFile("b.txt"); },                  {"*"},      1, 0},
      {"nothing found",       [](MemoryPlatform&) {},                                               {"*"},      1, 0},
      {"a folder line",       [](MemoryPlatform& m) { m.files.addFile("in/a.aifc", sampleInput());
                                                      m.files.addFile("in/b.aifc", sampleInput());
                                                      m.files.foldersFailingAfter["in"] = 1; },      {"in"},     1, 0},
      {"a mistake",           [](MemoryPlatform&) {},                                               {"-x"},     2, 2},
      {"no mask",             [](MemoryPlatform&) {},                                               {},         1, 0},
      {"a console full",      [](MemoryPlatform& m) { m.files.addFile("a.aifc", sampleInput());
                                                      m.console.full = true; },                     {"*"},      1, 0},
  };
  // clang-format on
  for (const auto& row : rows) {
    for (unsigned workers : {1u, 2u}) {
      std::vector<std::string> arguments = row.arguments;
      EXPECT_EQ(runWith(row.setup, arguments, workers).status, row.plain) << row.what << ", " << workers;
      arguments.push_back("--strict");
      EXPECT_EQ(runWith(row.setup, arguments, workers).status, row.strict) << row.what << ", " << workers;
    }
  }
}

}  // namespace
}  // namespace quennix
