// The outputs in-process, on the file system in memory taking the steps of
// each kind of system. The atomic output: what a kill would leave at any
// moment, the name taken only when whole, replacement, a blocked rename and
// failures. One output's whole way: a name taken or a folder removed by
// another program while the output is written, folders made and undone, and
// what an interruption would remove at any moment.
#include "output/output_file.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>

#include "fixtures.h"
#include "output/folders.h"
#include "output/new_output.h"
#include "platform/memory/memory_platform.h"
#include "platform/pending_removals.h"

namespace quennix {
namespace {

using memory::Bytes;
using memory::MemoryFileSystem;
using Outputs = MemoryFileSystem::Outputs;

// Each of the three kinds changes how the temporary file shows while it is written, as the first
// test below checks. Hidden shows no temporary path at all. namedVanishing shows one that a kill
// would remove. namedLasting shows one that survives a kill.
constexpr Outputs kEveryKind[] = {Outputs::hidden, Outputs::namedVanishing, Outputs::namedLasting};

// The final return covers a value outside the listed enumerators, which the switch alone would let
// fall through.
const char* nameOf(Outputs kind) {
  switch (kind) {
    case Outputs::hidden:
      return "hidden files";
    case Outputs::namedVanishing:
      return "named files that vanish";
    case Outputs::namedLasting:
      return "named files that last";
  }
  return "";
}

const Bytes kBytes = {1, 2, 3};

// The pending removals of the outputs made by themselves, for their tests.
PendingRemovals& pendingRemovals() {
  // A function-local static is built on first use and then shared by every OutputFile test in this
  // file. The NewOutput tests instead make their own per delivery.
  static PendingRemovals pending;
  return pending;
}

// whole is true only when the output started and its single write reported success. It stays false
// when start returns null.
struct Written {
  std::unique_ptr<OutputFile> output;
  bool whole = false;
};

Written writeOutput(MemoryFileSystem& files, const OutputPath& path) {
  Written written;
  written.output = OutputFile::start(files, pendingRemovals(), path);
  if (written.output) written.whole = written.output->write(kBytes.data(), kBytes.size());
  return written;
}

// A path containing ".quennix-" is taken as a temporary output file, matching the prefix checked
// in the first test.
std::vector<std::string> temporaryPaths(const std::vector<std::string>& paths) {
  std::vector<std::string> found;
  for (const std::string& path : paths) {
    if (path.find(".quennix-") != std::string::npos) found.push_back(path);
  }
  return found;
}

TEST(OutputFile, TakesAFreeNameOnlyWhenWholeAndAKillLeavesNothingButWhereNamesLast) {
  for (Outputs kind : kEveryKind) {
    MemoryFileSystem files;
    files.outputs = kind;
    files.addFile("in/a.aifc");
    std::vector<std::string> seen;
    std::vector<std::string> leftByAKill;
    // The file system calls this hook during the write, so both lists capture the moment the bytes
    // land, before finish is called.
    files.onWrite = [&] {
      seen = files.paths();
      leftByAKill = files.pathsAfterAKill();
    };
    files.addDirectory("out");
    Written written = writeOutput(files, OutputPath{"out/", "a.fda"});
    ASSERT_TRUE(written.whole) << nameOf(kind);
    EXPECT_EQ(files.find("out/a.fda"), nullptr) << nameOf(kind) << ": no name before it is whole";
    // For hidden files the temporary never appears among the paths. For both named kinds exactly
    // one does, and it lives in the target folder.
    EXPECT_EQ(temporaryPaths(seen).size(), kind == Outputs::hidden ? 0u : 1u) << nameOf(kind);
    EXPECT_EQ(temporaryPaths(leftByAKill).size(), kind == Outputs::namedLasting ? 1u : 0u) << nameOf(kind);
    for (const std::string& temporary : temporaryPaths(seen)) EXPECT_TRUE(temporary.starts_with("out/.quennix-"));
    // The identity is read before finish so the check below can show that the named file is the
    // very file that was written.
    FileIdentity identity = written.output->identity();
    // Empty NameFacts says nothing stands under the name, which holds here since "out/a.fda" was
    // never made.
    EXPECT_EQ(written.output->finish(NameFacts{}), FinishOutcome::named) << nameOf(kind);
    EXPECT_EQ(files.paths(), (std::vector<std::string>{"in", "in/a.aifc", "out", "out/a.fda"})) << nameOf(kind);
    EXPECT_EQ(files.find("out/a.fda")->bytes, kBytes);
    EXPECT_EQ(files.find("out/a.fda")->identity, identity);
  }
}

TEST(OutputFile, ReplacesWhatStandsThereAndPassesAFilesAccessOn) {
  const FileAccess access{0640, 1001, 1002};
  for (Outputs kind : kEveryKind) {
    MemoryFileSystem files;
    files.outputs = kind;
    files.addFile("a.fda", {9}).access = access;
    Written written = writeOutput(files, OutputPath{"", "a.fda"});
    // The facts describe the file that stands there now, so finish is allowed to replace it and
    // carry its access over to the new file.
    NameFacts standing = files.outputNameFacts("a.fda");
    EXPECT_EQ(written.output->finish(standing), FinishOutcome::named) << nameOf(kind);
    EXPECT_EQ(files.paths(), std::vector<std::string>{"a.fda"}) << nameOf(kind);
    EXPECT_EQ(files.find("a.fda")->bytes, kBytes);
    ASSERT_EQ(files.accessPassedOn.size(), 1u);
    EXPECT_EQ(files.accessPassedOn.begin()->second.mode, access.mode);
  }
  // The permission bits pass on, never a set-user-ID, set-group-ID or
  // sticky bit.
  MemoryFileSystem marked;
  marked.addFile("a.fda", {9}).access = FileAccess{07755, 1001, 1002};
  Written replacing = writeOutput(marked, OutputPath{"", "a.fda"});
  EXPECT_EQ(replacing.output->finish(marked.outputNameFacts("a.fda")), FinishOutcome::named);
  ASSERT_EQ(marked.accessPassedOn.size(), 1u);
  // The mode 07755 passes on as 0755: only the low nine permission bits survive.
  EXPECT_EQ(marked.accessPassedOn.begin()->second.mode, 0755u);
  // A name taken between the look and the link is left to the caller, who
  // looks again.
  MemoryFileSystem files;
  Written written = writeOutput(files, OutputPath{"", "a.fda"});
  files.addFile("a.fda", {9});
  // Finishing with empty facts while a file stands yields nameTaken and leaves the old bytes. The
  // same output can then be finished again with fresh facts.
  EXPECT_EQ(written.output->finish(NameFacts{}), FinishOutcome::nameTaken);
  EXPECT_EQ(files.find("a.fda")->bytes, Bytes{9});
  EXPECT_EQ(written.output->finish(files.outputNameFacts("a.fda")), FinishOutcome::named);
  EXPECT_EQ(files.find("a.fda")->bytes, kBytes);
}

// The rows trace the retry budget. Three blocked attempts cost 150 ms, so each retry pauses 50 ms.
// Twenty blocked attempts still succeed after 1000 ms. On a twenty-first, the rename is given up
// as nameRefused with the old bytes left in place.
TEST(OutputFile, ABlockedRenameIsTriedForAboutASecond) {
  const struct {
    int busy;  // times the rename is blocked
    FinishOutcome outcome;
    int paused;  // milliseconds
  } rows[] = {
      {0, FinishOutcome::named, 0},
      {3, FinishOutcome::named, 150},
      {20, FinishOutcome::named, 1000},
      {21, FinishOutcome::nameRefused, 1000},
  };
  for (Outputs kind : kEveryKind) {
    for (const auto& row : rows) {
      MemoryFileSystem files;
      files.outputs = kind;
      files.addFile("a.fda", {9});
      files.busyNames["a.fda"] = row.busy;
      Written written = writeOutput(files, OutputPath{"", "a.fda"});
      EXPECT_EQ(written.output->finish(files.outputNameFacts("a.fda")), row.outcome) << nameOf(kind) << row.busy;
      EXPECT_EQ(files.paused, row.paused) << nameOf(kind) << row.busy;
      EXPECT_EQ(files.paths(), std::vector<std::string>{"a.fda"}) << nameOf(kind) << row.busy;
      EXPECT_EQ(files.find("a.fda")->bytes, row.outcome == FinishOutcome::named ? kBytes : Bytes{9});
    }
  }
}

// Every ending that does not successfully name the output is tried with and without an earlier
// file: discard, destruction, a write error surfacing at finish, and a refused name. In each case
// the earlier file must survive with its bytes, or nothing at all must remain.
TEST(OutputFile, EveryOtherEndingLeavesTheNameAsItWas) {
  using Ending = std::function<void(MemoryFileSystem&, Written&)>;
  const struct {
    const char* what;
    Ending end;
  } rows[] = {
      {"discarded", [](MemoryFileSystem&, Written& w) { w.output->discard(); }},
      {"destroyed", [](MemoryFileSystem&, Written& w) { w.output.reset(); }},
      {"a late write error",
       [](MemoryFileSystem& f, Written& w) {
         f.lateWriteError = true;
         EXPECT_EQ(w.output->finish(f.outputNameFacts("a.fda")), FinishOutcome::writeFailed);
       }},
      {"the name refused",
       [](MemoryFileSystem& f, Written& w) {
         f.refusesNames = true;
         EXPECT_EQ(w.output->finish(f.outputNameFacts("a.fda")), FinishOutcome::nameRefused);
       }},
  };
  for (Outputs kind : kEveryKind) {
    for (const auto& row : rows) {
      for (bool earlier : {false, true}) {
        MemoryFileSystem files;
        files.outputs = kind;
        if (earlier) files.addFile("a.fda", {9});
        Written written = writeOutput(files, OutputPath{"", "a.fda"});
        row.end(files, written);
        // Resetting after every ending makes whatever the destructor cleans up count toward the
        // paths checked below.
        written.output.reset();
        std::vector<std::string> expected;
        if (earlier) expected.push_back("a.fda");
        EXPECT_EQ(files.paths(), expected) << nameOf(kind) << ": " << row.what << earlier;
        if (earlier) {
          EXPECT_EQ(files.find("a.fda")->bytes, Bytes{9});
        }
      }
    }
  }
}

// start returns null both for a folder that does not exist and when the system refuses the output.
// In either case no file or folder is left behind.
TEST(OutputFile, NoFileNoOutput) {
  for (Outputs kind : kEveryKind) {
    MemoryFileSystem files;
    files.outputs = kind;
    EXPECT_EQ(OutputFile::start(files, pendingRemovals(), OutputPath{"missing/", "a.fda"}), nullptr) << nameOf(kind);
    files.refusesOutputs = true;
    EXPECT_EQ(OutputFile::start(files, pendingRemovals(), OutputPath{"", "a.fda"}), nullptr) << nameOf(kind);
    EXPECT_TRUE(files.paths().empty());
  }
}

const FileIdentity kInput{7, 7};

struct Delivered {
  // createFailed is the default because it remains the outcome when NewOutput::start returns null
  // and nothing is written.
  Outcome outcome = Outcome::createFailed;
  std::vector<std::string> pendingWhileWritten;
  std::vector<std::string> pendingAfter;
};

// One output's whole way through the output room: started, written whole
// (or not), named.
Delivered deliver(MemoryFileSystem& files, const ListedFile& entry, const Placement& placement = {}, bool whole = true,
                  StopToken stop = {}) {
  // A private PendingRemovals gives each delivery its own lists, so its snapshots hold only this
  // output's temporary file and folders.
  PendingRemovals pending;
  RunOutputs run(files, files, pending, placement, {});
  Delivered delivered;
  if (std::unique_ptr<NewOutput> output = NewOutput::start(entry, kInput, run)) {
    // The snapshot is taken after start and before the write, so it shows what an interruption at
    // that moment would remove.
    delivered.pendingWhileWritten = pending.paths();
    // The write always runs first. whole only decides whether naming is attempted: false forces
    // writeFailed even after a successful write.
    bool written = output->sink().write(kBytes.data(), kBytes.size()) && whole;
    delivered.outcome = written ? output->name(stop) : Outcome::writeFailed;
  }
  delivered.pendingAfter = pending.paths();
  return delivered;
}

// Another program creates "a.fda" during the write. The name is judged again at naming time: a
// writable file is replaced (done), while a read-only one is kept and the output fails as
// createFailed.
TEST(NewOutput, ANameTakenWhileTheOutputIsWrittenIsJudgedAgainOnEveryKindOfSystem) {
  const struct {
    const char* what;
    bool readOnly;
    Outcome outcome;
    // clang-format off
  } rows[] = {
      {"a read-only file", true,  Outcome::createFailed},
      {"a writable file",  false, Outcome::done},
  };
  // clang-format on
  for (Outputs kind : kEveryKind) {
    for (const auto& row : rows) {
      MemoryFileSystem files;
      files.outputs = kind;
      files.onWrite = [&] { files.addFile("a.fda", {9}).readOnly = row.readOnly; };
      EXPECT_EQ(deliver(files, ListedFile{"", "", "a.aifc"}).outcome, row.outcome) << row.what << nameOf(kind);
      EXPECT_EQ(files.paths(), std::vector<std::string>{"a.fda"}) << row.what << nameOf(kind);
      EXPECT_EQ(files.find("a.fda")->bytes, row.readOnly ? Bytes{9} : kBytes) << row.what << nameOf(kind);
    }
  }
}

// A writable "a.fda" stands at the start, but a read-only file takes its place during the write.
// Naming must see the new file and refuse, leaving the bytes {8} in place.
TEST(NewOutput, AnEntrySwappedInAfterTheVerdictIsJudgedBeforeItIsReplaced) {
  for (Outputs kind : kEveryKind) {
    MemoryFileSystem files;
    files.outputs = kind;
    files.addFile("a.fda", {9});
    files.onWrite = [&] { files.addFile("a.fda", {8}).readOnly = true; };  // another file under the name
    EXPECT_EQ(deliver(files, ListedFile{"", "", "a.aifc"}).outcome, Outcome::createFailed) << nameOf(kind);
    EXPECT_EQ(files.find("a.fda")->bytes, Bytes{8}) << nameOf(kind);
    EXPECT_EQ(files.paths(), std::vector<std::string>{"a.fda"}) << nameOf(kind);
  }
}

// Each removal takes away both "out/deep" and "out" just before naming, so the folders must be
// made again. kFolderAttempts - 1 removals still end in done. kFolderAttempts removals give
// createFailed, and then no trace is left, not even the folders made for the output.
TEST(NewOutput, AFolderThatOtherRunsKeepRemovingIsMadeAgainUpToEightTimes) {
  const struct {
    int removals;  // times another run's cleanup removes the folder just before the name is taken
    Outcome outcome;
  } rows[] = {
      {1, Outcome::done},
      {kFolderAttempts - 1, Outcome::done},
      {kFolderAttempts, Outcome::createFailed},
  };
  for (const auto& row : rows) {
    // The folder looks empty to the other run only where the file is hidden.
    MemoryFileSystem files;
    int removals = 0;
    files.onName = [&] {
      if (removals < row.removals) {
        ++removals;
        files.removeFolder("out/deep");
        files.removeFolder("out");
      }
    };
    Delivered delivered = deliver(files, ListedFile{"in/", "deep/", "a.aifc"}, Placement{"out", false});
    EXPECT_EQ(delivered.outcome, row.outcome) << row.removals;
    EXPECT_EQ(removals, row.removals);
    if (row.outcome == Outcome::done) {
      EXPECT_EQ(files.find("out/deep/a.fda")->bytes, kBytes) << row.removals;
    } else {
      EXPECT_EQ(files.paths(), std::vector<std::string>{}) << "nothing of it stays, nor its folders";
    }
  }
}

// With the stop token already set, naming returns cancelled. The standing "a.fda" is untouched,
// neither "out" nor "out/sub" remains, and nothing is left pending.
TEST(NewOutput, AStopBeforeTheNameLeavesNothing) {
  for (Outputs kind : kEveryKind) {
    MemoryFileSystem files;
    files.outputs = kind;
    files.addFile("a.fda", {9});
    std::atomic<bool> stopped{true};
    Delivered delivered =
        deliver(files, ListedFile{"", "sub/", "a.aifc"}, Placement{"out", false}, true, StopToken(stopped));
    EXPECT_EQ(delivered.outcome, Outcome::cancelled) << nameOf(kind);
    EXPECT_EQ(files.paths(), std::vector<std::string>{"a.fda"}) << nameOf(kind);
    EXPECT_TRUE(delivered.pendingAfter.empty()) << nameOf(kind);
  }
}

// While the file is written, the pending list holds the folders made for it, deepest first. For
// namedLasting it also holds the temporary file at the front, inside "out/a/b". Afterwards nothing
// stays pending. On failure only the made folders go, and the existing "out" with its "keep.txt"
// stays.
TEST(NewOutput, FoldersMadeForAnOutputGoWhenItFailsAndAnInterruptionWouldRemoveThem) {
  for (Outputs kind : kEveryKind) {
    for (bool whole : {true, false}) {
      MemoryFileSystem files;
      files.outputs = kind;
      files.addFile("out/keep.txt");
      Delivered delivered = deliver(files, ListedFile{"in/", "a/b/", "x.aifc"}, Placement{"out", false}, whole);
      std::vector<std::string> pending = delivered.pendingWhileWritten;
      std::vector<std::string> expected = {"out/a/b", "out/a"};  // the last made first
      if (kind == Outputs::namedLasting) expected.insert(expected.begin(), pending.front());
      EXPECT_EQ(pending, expected) << nameOf(kind) << whole;
      if (kind == Outputs::namedLasting) {
        EXPECT_TRUE(pending.front().starts_with("out/a/b/.quennix-"));
      }
      EXPECT_TRUE(delivered.pendingAfter.empty()) << "nothing stays marked";
      std::vector<std::string> left = {"out", "out/keep.txt"};
      if (whole) left = {"out", "out/a", "out/a/b", "out/a/b/x.fda", "out/keep.txt"};
      EXPECT_EQ(files.paths(), left) << nameOf(kind) << whole;
    }
  }
}

// Under "/" alone, "a:" is a plain folder name, so "x", "x/a:" and "x/a:/b" are made and recorded
// in that order. For "y:/z/", where "y:" exists but is locked, making fails and nothing is
// recorded as made.
TEST(Folders, MakingStopsAtAParentThatIsNoShorter) {
  // ":" is a name byte where the system's separator is "/" alone.
  MemoryFileSystem files;
  std::vector<std::string> made;
  EXPECT_TRUE(makeFolders(files, "x/a:/b/", made));
  EXPECT_EQ(made, (std::vector<std::string>{"x", "x/a:", "x/a:/b"}));
  made.clear();
  files.lockedFolders.push_back("y:");
  files.addDirectory("y:");
  EXPECT_FALSE(makeFolders(files, "y:/z/", made));
  EXPECT_TRUE(made.empty());
}

}  // namespace
}  // namespace quennix
