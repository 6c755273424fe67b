// Folder arguments, walks, output folders and the Explorer start, in-process
// on the platform in memory.
#include <gtest/gtest.h>

#include "fixtures.h"
#include "platform/memory/memory_platform.h"
#include "run/batch.h"

namespace quennix {
namespace {

using memory::MemoryPlatform;
using test::kBannerLine;
using test::lines;
using test::sampleInput;
// Bound by reference to the fixtures' summary text, which every expected line places between an
// entry's prefix and its ending.
const std::string& kSummary = test::kSampleSummary;

// Every console, even one that prints only usage, starts with the banner line, so each expected
// text is built on it.
std::string consoleOf(const std::vector<std::string>& texts) { return kBannerLine + lines(texts); }

// The console lines of a run whose every sound file converts; any other
// file is no AIFF-C file.
std::string linesOf(const std::vector<std::string>& shownNames) {
  // The count includes every shown name, not just sound files: four names, one of them notes.txt,
  // give "Find 4 files".
  std::vector<std::string> all = {"Find " + std::to_string(shownNames.size()) + " files"};
  for (std::size_t i = 0; i < shownNames.size(); ++i) {
    // Only the extension decides whether a file is expected to convert, so "notes.txt" expects
    // "Unknown file format.".
    bool sound = shownNames[i].ends_with(".aifc");
    // Entries are numbered from one against the total: index 0 of 7 names yields the "[1/7] b.aifc
    // " form seen in the tests below.
    all.push_back(test::entryPrefix(i + 1, shownNames.size(), shownNames[i]) +
                  (sound ? kSummary + "done" : std::string("Unknown file format.")));
  }
  return consoleOf(all);
}

// Makes a tree's entries in memory below `root` ("" or ending in "/").
void addTree(memory::MemoryFileSystem& files, const std::string& root, const std::vector<test::TreeEntry>& tree) {
  for (const test::TreeEntry& entry : tree) {
    // With root "/music/", the entry "sounds/a.aifc" lands at "/music/sounds/a.aifc".
    const std::string path = root + entry.path;
    // Sound and text entries both become plain files; only their content from the fixture differs.
    switch (entry.kind) {
      case test::TreeEntryKind::folder:
        files.addDirectory(path);
        break;
      case test::TreeEntryKind::sound:
      case test::TreeEntryKind::text:
        files.addFile(path, test::contentOf(entry));
        break;
      case test::TreeEntryKind::fileLink:
      case test::TreeEntryKind::folderLink:
        // The link target gets the same root, so a tree placed under "/music/" still links within
        // itself.
        files.addSymlink(path, root + entry.target);
        break;
    }
  }
}

// The outputs the memory holds, sorted.
std::vector<std::string> outputsIn(memory::MemoryFileSystem& files) {
  std::vector<std::string> outputs;
  for (const std::string& path : files.paths()) {
    // Only names ending in ".fda" count as outputs; inputs, folders and links are dropped, and
    // paths() order is kept.
    if (path.ends_with(".fda")) outputs.push_back(path);
  }
  return outputs;
}

// A folder's shown names are relative to that folder argument, and with -r a pattern matches at
// every level: "sounds/c.aifc" finds sfx/deep/c.aifc.
TEST(Tree, AWalkTakesAFoldersFilesThenEachFolderBelowWholeAndNoLinkToAFolder) {
  // The search's order (here: the order made), a folder's files first.
  const std::vector<std::string> walked = {"b.aifc",        "a.aifc",        "notes.txt",      "far.aifc",
                                           "speech/z.aifc", "sfx/boom.aifc", "sfx/deep/c.aifc"};
  // The walk minus notes.txt, as the "*.aifc" pattern filters it out.
  const std::vector<std::string> sounds = {"b.aifc",        "a.aifc",        "far.aifc",
                                           "speech/z.aifc", "sfx/boom.aifc", "sfx/deep/c.aifc"};
  const struct {
    std::vector<std::string> arguments;
    std::vector<std::string> shown;
    // clang-format off
  } rows[] = {
      {{"sounds"},                  {"b.aifc", "a.aifc", "notes.txt", "far.aifc"}},  // a folder: its files
      {{"sounds/"},                 {"b.aifc", "a.aifc", "notes.txt", "far.aifc"}},
      {{"-r", "sounds"},            walked},                                         // a folder: every file below it
      {{"-r", "sounds/*.aifc"},     sounds},
      {{"-r", "sounds/c.aifc"},     {"sfx/deep/c.aifc"}},
      {{"-r", "sounds/sfx/c*"},     {"deep/c.aifc"}},
      {{"sounds/*.aifc"},           {"b.aifc", "a.aifc", "far.aifc"}},               // no walk without -r
  };
  // clang-format on
  for (const auto& row : rows) {
    // A new platform for each row, so outputs made by one row cannot be found or collide in the
    // next.
    MemoryPlatform memory;
    addTree(memory.files, "", test::kSoundsTree);
    memory.files.addDirectory("out");
    // "-o out" goes first, so every row writes into the ready "out" folder, and the row's own
    // arguments follow.
    std::vector<std::string> arguments = {"-o", "out"};
    arguments.insert(arguments.end(), row.arguments.begin(), row.arguments.end());
    // The run still ends with status 0 although notes.txt is not a sound file.
    EXPECT_EQ(runQuennix(arguments, memory.platform), 0);
    // The failure message names the row by its last argument.
    EXPECT_EQ(memory.console.text(), linesOf(row.shown)) << row.arguments.back();
  }
}

// Without -o or -b, outputs land relative to the folder argument; -b puts them beside the inputs;
// a missing -o folder such as "new/er" is made.
TEST(Tree, EachModePutsTheOutputsWhereItSays) {
  const struct {
    std::vector<std::string> arguments;
    std::vector<std::string> outputs;
    // clang-format off
  } rows[] = {
      {{"sounds/sfx/*.aifc"},               {"boom.fda"}},
      {{"-r", "sounds/sfx"},                {"boom.fda", "deep/c.fda"}},
      {{"-o", "out", "sounds/sfx"},         {"out/boom.fda"}},
      {{"-r", "-o", "out", "sounds/sfx"},   {"out/boom.fda", "out/deep/c.fda"}},
      {{"-r", "-o", "out/", "sounds/sfx/"}, {"out/boom.fda", "out/deep/c.fda"}},
      {{"-b", "sounds/sfx/boom.aifc"},      {"sounds/sfx/boom.fda"}},
      {{"-rb", "sounds/sfx"},               {"sounds/sfx/boom.fda", "sounds/sfx/deep/c.fda"}},
      {{"-o", "new/er", "sounds/sfx/*"},    {"new/er/boom.fda"}},
  };
  // clang-format on
  for (const auto& row : rows) {
    MemoryPlatform memory;
    addTree(memory.files, "", test::kSoundsTree);
    // Status is not checked here; only where outputs land and what they hold.
    runQuennix(row.arguments, memory.platform);
    std::vector<std::string> outputs = outputsIn(memory.files);
    EXPECT_EQ(outputs, row.outputs) << row.arguments.back();
    for (const std::string& path : outputs) {
      const test::Bytes& fda = memory.files.find(path)->bytes;
      // User and stamp are read back from the output and fed into the expected bytes, so the
      // comparison does not depend on them.
      test::BurnFields burn = test::burnFieldsOf(fda);
      std::uint8_t sound = path.ends_with("boom.fda") ? 2 : 3;  // the tree's sfx/boom.aifc, sfx/deep/c.aifc
      // Both inputs share the same info fields; only the one sample byte differs.
      EXPECT_EQ(fda, test::expectedFda(burn.user, burn.stamp, test::infoBytes(2, 16, 372, 44100), {sound})) << path;
    }
  }
}

TEST(Tree, AFolderThatCannotBeMadeEndsItsFilesLineAndNothingIsMadeForNothing) {
  MemoryPlatform memory;
  addTree(memory.files, "", test::kSoundsTree);
  memory.files.addDirectory("out");
  // A file named speech in out blocks the out/speech folder, so speech/z.aifc fails with "Error
  // create file.".
  memory.files.addFile("out/speech", test::bytesOf("a file in the way"));
  // out/sfx can itself be made, so boom.fda is written, but out/sfx/deep cannot, so c.aifc fails.
  memory.files.lockedFolders = {"out/sfx"};  // no folder can be made in it
  runQuennix({"-r", "-o", "out", "sounds"}, memory.platform);
  const std::string made = kSummary + "done";
  // A folder that cannot be made ends only that file's line; the other files still convert.
  EXPECT_EQ(
      memory.console.text(),
      consoleOf({"Find 7 files", "[1/7] b.aifc " + made, "[2/7] a.aifc " + made, "[3/7] notes.txt Unknown file format.",
                 "[4/7] far.aifc " + made, "[5/7] speech/z.aifc " + kSummary + "Error create file.",
                 "[6/7] sfx/boom.aifc " + made, "[7/7] sfx/deep/c.aifc " + kSummary + "Error create file."}));

  // Nothing to convert, or nothing converted: no folder.
  MemoryPlatform none;
  none.files.addFile("sounds/sub/notes.txt", test::bytesOf("no sound"));
  none.files.addFile("sounds/sub/big.aifc", sampleInput({1, 2, 3}));
  // With so little room every write fails, so nothing is converted.
  none.files.diskSpace = 100;  // every output fails to be written
  runQuennix({"-r", "-o", "out", "sounds"}, none.platform);
  // No "out" entry appears: an output folder is only made when something is converted.
  EXPECT_EQ(none.files.paths(),
            (std::vector<std::string>{"sounds", "sounds/sub", "sounds/sub/big.aifc", "sounds/sub/notes.txt"}));
}

TEST(Tree, OutputsOfDifferentFoldersThatMeetAreRefusedAndEachFileIsListedOnce) {
  // Runs with a case-sensitive and a case-blind file system, where "x.fda" and "X.fda" name the
  // same output.
  for (bool caseBlind : {false, true}) {
    MemoryPlatform memory;
    memory.files.caseBlind = caseBlind;
    memory.files.addFile("a/x.aifc", sampleInput({1}));
    memory.files.addFile("b/X.aifc", sampleInput({2}));
    memory.files.addFile("a/sub/y.aifc", sampleInput({3}));
    // "a/sub" and "a/sub/y.aifc" are already inside the walk of "a", so the count is 3, and the
    // walk of a finishes its subfolder before b begins.
    runQuennix({"-r", "-o", "out", "a", "b", "a/sub", "a/sub/y.aifc"}, memory.platform);
    std::string third = "[3/3] X.aifc " + kSummary + (caseBlind ? "Error create file." : "done");
    EXPECT_EQ(memory.console.text(), consoleOf({"Find 3 files", "[1/3] x.aifc " + kSummary + "done",
                                                "[2/3] sub/y.aifc " + kSummary + "done", third}))
        << caseBlind;
    // The output from a/x.aifc (sample 1) keeps its last byte, so X.aifc did not overwrite it.
    EXPECT_EQ(memory.files.find("out/x.fda")->bytes.back(), 1) << "the first output stays";
  }
}

TEST(Tree, AFolderThatCannotBeReadGetsALineBeforeTheCount) {
  MemoryPlatform memory;
  addTree(memory.files, "", test::kSoundsTree);
  memory.files.addFile("sounds/sfx/locked/hidden.aifc", sampleInput());
  // "elsewhere" never exists as a folder, yet it gets the same unreadable-folder line.
  memory.files.unreadableFolders = {"sounds/sfx/locked", "elsewhere"};
  runQuennix({"-r", "-o", "out", "sounds/sfx", "elsewhere"}, memory.platform);
  // Folder errors appear before "Find", name the folder by its last component, and hidden.aifc is
  // not counted.
  EXPECT_EQ(memory.console.text(),
            consoleOf({"locked Error read folder.", "elsewhere Error read folder.", "Find 2 files",
                       "[1/2] boom.aifc " + kSummary + "done", "[2/2] deep/c.aifc " + kSummary + "done"}));
}

TEST(Explorer, OnlyAProgramAloneOnAConsoleOfItsOwnWasStartedFromExplorer) {
  const struct {
    ConsoleFacts facts;
    bool explorer;
    // clang-format off
  } rows[] = {
      {{1, true,  true},  true},    // a double click, a drop, Send To
      {{2, true,  true},  false},   // from cmd or PowerShell, which share the console
      {{1, true,  false}, false},   // output to a file or a pipe
      {{1, false, true},  false},   // input from a file or a pipe
      {{0, false, false}, false},   // no console at all (POSIX, a service)
  };
  // clang-format on
  for (const auto& row : rows) {
    // Only the row with one sharing program and both other facts true counts as an Explorer start.
    EXPECT_EQ(startedFromExplorer(row.facts), row.explorer) << row.facts.programsSharing;
  }
}

TEST(Explorer, DroppedFilesAndFoldersGoBesideTheirInputsAndTheWindowWaits) {
  const std::string pause = "\r\nPress any key to close this window.\r\n";
  const struct {
    std::vector<std::string> arguments;  // as Explorer passes a drop, shortcut options first
    std::string console;                 // after the banner
    std::vector<std::string> outputs;
    int status;
    // clang-format off
  } rows[] = {
      {{"/music/sounds", "/music/one.aifc"},
       lines({"Find 8 files", "[1/8] b.aifc " + kSummary + "done", "[2/8] a.aifc " + kSummary + "done",
              "[3/8] notes.txt Unknown file format.", "[4/8] far.aifc " + kSummary + "done",
              "[5/8] speech/z.aifc " + kSummary + "done", "[6/8] sfx/boom.aifc " + kSummary + "done",
              "[7/8] sfx/deep/c.aifc " + kSummary + "done", "[8/8] one.aifc " + kSummary + "done"}) + pause,
       {"/music/one.fda", "/music/sounds/a.fda", "/music/sounds/b.fda", "/music/sounds/far.fda",
        "/music/sounds/sfx/boom.fda", "/music/sounds/sfx/deep/c.fda", "/music/sounds/speech/z.fda"}, 0},
      {{"-o", "/fda", "/music/sounds/sfx"},
       lines({"Find 2 files", "[1/2] boom.aifc " + kSummary + "done", "[2/2] deep/c.aifc " + kSummary + "done"}) + pause,
       {"/fda/boom.fda", "/fda/deep/c.fda"}, 0},
      {{}, test::kUsageLine + pause, {}, 0},
      {{"-q"}, "Unknown option \"-q\".\r\n" + test::kUsageLine + pause, {}, 2},
  };
  // clang-format on
  for (const auto& row : rows) {
    MemoryPlatform memory;
    // Every row runs as an Explorer start, so each ends with the pause text and one key wait.
    memory.console.consoleFacts = ConsoleFacts{1, true, true};
    memory.console.isInteractive = true;
    memory.files.addFile("/music/one.aifc", sampleInput());
    // In the first row a bare folder is walked whole without -r and its outputs go beside the
    // inputs, eight files in all.
    addTree(memory.files, "/music/", test::kSoundsTree);
    memory.files.addDirectory("/fda");
    EXPECT_EQ(runQuennix(row.arguments, memory.platform), row.status);
    EXPECT_EQ(memory.console.text(), kBannerLine + row.console);
    // The single key wait comes after the last console write, so all output, including usage and
    // errors, is shown before the wait.
    EXPECT_EQ(memory.console.keyWaitsAfter, std::vector<std::size_t>{memory.console.writes.size()})
        << "one wait, after the last line";
    EXPECT_EQ(outputsIn(memory.files), row.outputs);
  }
}

TEST(Explorer, TheFailureReportIsReadBeforeTheWindowCloses) {
  MemoryPlatform memory;
  memory.console.consoleFacts = ConsoleFacts{1, true, true};
  memory.files.addFile("/music/big.aifc", sampleInput({1, 2, 3}));
  // A limit of 2 is below the three samples of big.aifc, forcing the out-of-memory failure and
  // status 1.
  memory.soundMemory.limit = 2;
  EXPECT_EQ(runQuennix({"/music/big.aifc"}, memory.platform), 1);
  // The failure report is printed before the pause text, so it is readable while the window waits.
  EXPECT_TRUE(memory.console.text().ends_with("Out of memory.\r\n\r\n\r\nPress any key to close this window.\r\n"))
      << memory.console.text();
  EXPECT_EQ(memory.console.keyWaitsAfter.size(), 1u);
}

}  // namespace
}  // namespace quennix
