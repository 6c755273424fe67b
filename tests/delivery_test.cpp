// One output's way in-process, on the platform in memory: a name taken or a
// folder removed by another program while the output is written, folders
// made and undone, and what an interruption would remove at any moment.
#include "output/delivery.h"

#include <gtest/gtest.h>

#include "fixtures.h"
#include "output/folders.h"
#include "platform/memory/memory_platform.h"
#include "platform/pending_removals.h"

namespace quennix {
namespace {

using memory::Bytes;
using memory::MemoryFileSystem;
using Outputs = MemoryFileSystem::Outputs;

// The three kinds of output the memory system can produce; each test below loops over all of them
// so that every behaviour is checked under each kind.
constexpr Outputs kEveryKind[] = {Outputs::hidden, Outputs::namedVanishing, Outputs::namedLasting};

const Bytes kBytes = {1, 2, 3};
// Passed to deliverOutput as the input's identity; none of these tests depend on its value.
const FileIdentity kInput{7, 7};

// What one delivery gives back: its verdict and the paths that were pending removal at the moment
// the output was being filled.
struct Delivered {
  Delivery delivery;
  std::vector<std::string> pendingWhileWritten;
};

// Both roles of the OutputRun take the same memory system. The fill snapshots pendingPaths() first
// and then writes the three bytes. It reports failure when `whole` is false, even though the bytes
// were written, so the delivery sees a failed output that was partly written.
Delivered deliver(MemoryFileSystem& files, const ListedFile& entry, const Placement& placement = {},
                  bool whole = true) {
  OutputRun run{files, files, placement};
  Delivered delivered{};
  OutputFill fill = [&](ByteSink& sink) {
    delivered.pendingWhileWritten = pendingPaths();
    return sink.write(kBytes.data(), kBytes.size()) && whole;
  };
  delivered.delivery = deliverOutput(entry, kInput, fill, run);
  return delivered;
}

// Another program writes "a.fda" during the fill. A read-only file makes the verdict createFailed
// and keeps its byte 9. A writable one is replaced, giving done with the three written bytes. In
// both rows "a.fda" is the only path left, so nothing temporary stays behind.
TEST(Delivery, ANameTakenWhileTheOutputIsWrittenIsJudgedAgainOnEveryKindOfSystem) {
  const struct {
    const char* what;
    bool readOnly;
    Delivery delivery;
    // clang-format off
  } rows[] = {
      {"a read-only file", true,  Delivery::createFailed},
      {"a writable file",  false, Delivery::done},
  };
  // clang-format on
  for (Outputs kind : kEveryKind) {
    for (const auto& row : rows) {
      MemoryFileSystem files;
      files.outputs = kind;
      // Writing to a file under the output's name while the output is being filled is what forces
      // the name to be judged a second time.
      files.onWrite = [&] { files.addFile("a.fda", {9}).readOnly = row.readOnly; };
      EXPECT_EQ(deliver(files, ListedFile{"", "", "a.aifc"}).delivery, row.delivery) << row.what << int(kind);
      EXPECT_EQ(files.paths(), std::vector<std::string>{"a.fda"}) << row.what << int(kind);
      EXPECT_EQ(files.find("a.fda")->bytes, row.readOnly ? Bytes{9} : kBytes) << row.what << int(kind);
    }
  }
}

// The name already holds a writable file before the run starts. A read-only file then takes its
// place during the fill, so the earlier verdict no longer holds: the delivery refuses it, and the
// file's byte 8 survives.
TEST(Delivery, AnEntrySwappedInAfterTheVerdictIsJudgedBeforeItIsReplaced) {
  for (Outputs kind : kEveryKind) {
    MemoryFileSystem files;
    files.outputs = kind;
    files.addFile("a.fda", {9});
    files.onWrite = [&] { files.addFile("a.fda", {8}).readOnly = true; };  // another file under the name
    EXPECT_EQ(deliver(files, ListedFile{"", "", "a.aifc"}).delivery, Delivery::createFailed) << int(kind);
    EXPECT_EQ(files.find("a.fda")->bytes, Bytes{8}) << int(kind);
    EXPECT_EQ(files.paths(), std::vector<std::string>{"a.fda"}) << int(kind);
  }
}

// Only the hidden kind has its folder removed. The counter makes this happen on the first naming
// alone, so the one retry after the folder is remade can succeed rather than being undone again.
TEST(Delivery, AFolderRemovedByAnotherRunIsMadeAgainAndTheNameTriedOnceMore) {
  for (Outputs kind : kEveryKind) {
    MemoryFileSystem files;
    files.outputs = kind;
    int removals = 0;
    files.onName = [&] {
      // Another run's cleanup: the folder looks empty where the file is hidden.
      if (kind == Outputs::hidden && removals++ == 0) files.removeFolder("out/deep");
    };
    // An entry listed as "in/" + "deep/" + "a.aifc" lands at out/deep/a.fda: the listing root is
    // dropped, the subfolder is kept under the placement's folder, and the extension is changed.
    Delivered delivered = deliver(files, ListedFile{"in/", "deep/", "a.aifc"}, Placement{"out", false});
    EXPECT_EQ(delivered.delivery, Delivery::done) << int(kind);
    EXPECT_EQ(files.find("out/deep/a.fda")->bytes, kBytes) << int(kind);
  }
}

// "out" already exists because keep.txt is in it, so only out/a and out/a/b are made. While
// filling, both are marked for removal, deepest first. The named-lasting kind also marks its
// temporary file ahead of them. Afterwards nothing stays marked. A failed fill removes both made
// folders, while a whole one keeps them with x.fda.
TEST(Delivery, FoldersMadeForAnOutputGoWhenItFailsAndAnInterruptionWouldRemoveThem) {
  for (Outputs kind : kEveryKind) {
    for (bool whole : {true, false}) {
      MemoryFileSystem files;
      files.outputs = kind;
      files.addFile("out/keep.txt");
      Delivered delivered = deliver(files, ListedFile{"in/", "a/b/", "x.aifc"}, Placement{"out", false}, whole);
      std::vector<std::string> pending = delivered.pendingWhileWritten;
      std::vector<std::string> expected = {"out/a/b", "out/a"};  // the last made first
      // The temporary file's name is not fixed, so the expectation takes whatever was recorded and
      // checks only its prefix below.
      if (kind == Outputs::namedLasting) expected.insert(expected.begin(), pending.front());
      EXPECT_EQ(pending, expected) << int(kind) << whole;
      if (kind == Outputs::namedLasting) {
        EXPECT_TRUE(pending.front().starts_with("out/a/b/.quennix-"));
      }
      EXPECT_TRUE(pendingPaths().empty()) << "nothing stays marked";
      std::vector<std::string> left = {"out", "out/keep.txt"};
      if (whole) left = {"out", "out/a", "out/a/b", "out/a/b/x.fda", "out/keep.txt"};
      EXPECT_EQ(files.paths(), left) << int(kind) << whole;
    }
  }
}

// "x/a:/b/" yields three folders because ":" is kept inside the name "a:". With "y:" existing but
// locked, making "y:/z/" fails and reports nothing made, since "y:" was already there and was not
// created by this call.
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
