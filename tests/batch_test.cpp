// The batch's rules in-process, on the platform in memory: outcomes, order,
// counts, collisions, output names, console bytes and flushing.
#include "run/batch.h"

#include <gtest/gtest.h>

#include <functional>

#include "fda/fda_writer.h"
#include "fixtures.h"
#include "input/read_ahead.h"
#include "output/output_path.h"
#include "platform/memory/memory_platform.h"

namespace quennix {
namespace {

using memory::MemoryFileSystem;
using memory::MemoryPlatform;
using test::AifcFields;
using test::Bytes;
using test::kBannerLine;
using test::lines;

using test::sampleInput;
// Every sampleInput file gives this one summary whatever its sound bytes, so expected lines can be
// built from it.
const std::string& kSummary = test::kSampleSummary;

// Runs the whole program on the in-memory platform, so files, console, clock and locale all belong
// to the test; returns the exit status.
int runOn(MemoryPlatform& memory, const std::vector<std::string>& arguments) {
  return runQuennix(arguments, memory.platform);
}

// Every expected console text starts with the banner line and is followed by the given lines.
std::string consoleOf(const std::vector<std::string>& texts) { return kBannerLine + lines(texts); }

// The FDA file that `name` holds, written at the clock's `reading` (0 first).
Bytes expectedFda(const Bytes& sound, int reading, const std::string& user = "tester") {
  // The helper knows only readings 0 and 1: the first conversion is stamped :09 and any later one
  // :11.
  std::string stamp = "March 05, 2024, 12:07:" + std::string(reading < 1 ? "09" : "11") + " AM";
  // The sample inputs' stream information; the mono and slow cases below vary the channel count
  // (first) and the rate (last).
  return test::expectedFda(user, stamp, test::infoBytes(2, 16, 372, 44100), sound);
}

// Outputs made within one second share their date stamp; each still gets
// the head of its own figures and sound length.
TEST(Batch, OutputsMadeWithinOneSecondEachGetTheHeadOfTheirOwnFigures) {
  MemoryPlatform memory;
  // A clock that never advances gives every output the first reading's stamp, so only the head's
  // figures and sound can tell the outputs apart.
  memory.clock.secondsPerReading = 0;
  // One channel, so this output's head must carry 1 where the others carry 2.
  test::AifcFields mono;
  mono.channels = 1;
  mono.leadWord = 372;
  mono.sound = {5, 6};
  // Half the sample rate, so the head must show 22050 rather than 44100.
  test::AifcFields slow;
  slow.sampleRate = test::extendedBytes(22050);
  slow.leadWord = 372;
  slow.sound = {1, 2, 3, 4};
  // a and e have the same length but different sound, and b is longer, so any head or sound reused
  // from another output would show.
  memory.files.addFile("a.aifc", sampleInput({1, 2, 3, 4}));
  memory.files.addFile("b.aifc", sampleInput({1, 2, 3, 4, 5, 6}));
  memory.files.addFile("c.aifc", test::aifcFile(slow));
  memory.files.addFile("d.aifc", test::aifcFile(mono));
  memory.files.addFile("e.aifc", sampleInput({9, 9, 9, 9}));
  runOn(memory, {"*.aifc"});
  const std::string stamp = "March 05, 2024, 12:07:09 AM";
  EXPECT_EQ(memory.files.find("a.fda")->bytes, expectedFda({1, 2, 3, 4}, 0));
  EXPECT_EQ(memory.files.find("b.fda")->bytes, expectedFda({1, 2, 3, 4, 5, 6}, 0));
  EXPECT_EQ(memory.files.find("c.fda")->bytes,
            test::expectedFda("tester", stamp, test::infoBytes(2, 16, 372, 22050), {1, 2, 3, 4}));
  EXPECT_EQ(memory.files.find("d.fda")->bytes,
            test::expectedFda("tester", stamp, test::infoBytes(1, 16, 372, 44100), {5, 6}));
  EXPECT_EQ(memory.files.find("e.fda")->bytes, expectedFda({9, 9, 9, 9}, 0));
}

// Table-driven: each row builds one input and its surroundings, then checks the line's ending and
// the paths that remain.
TEST(Batch, EveryOutcomeEndsItsLine) {
  using Setup = std::function<void(MemoryPlatform&)>;
  struct Row {
    const char* what;
    Setup setup;  // makes "in.aifc" and what stands around it
    std::string line;
    std::vector<std::string> paths;  // the file system afterwards
  };
  AifcFields nan;
  nan.leadWord = 372;
  // Rate bytes that the program classes as NaN, as the row's NANkHz summary shows; they give no
  // output.
  nan.sampleRate = test::extendedBytes(0x7FFF, 0xC000000000000000u);
  Bytes cut = sampleInput();
  // Cut to 60 bytes, so the header ends early and the file is not recognised.
  cut.resize(60);
  // The two file systems a row can end with: the input alone, or the input with its output name
  // held, whether newly made or a blocker left as it was.
  const std::vector<std::string> justInput = {"in.aifc"};
  const std::vector<std::string> withOutput = {"in.aifc", "in.fda"};
  // clang-format off
  const Row rows[] = {
      {"done",              [](MemoryPlatform& m) { m.files.addFile("in.aifc", sampleInput()); },
       "[1/1] in.aifc " + kSummary + "done", withOutput},
      {"no regular file",   [](MemoryPlatform& m) { m.files.addDevice("in.aifc"); },
       "[1/1] in.aifc Error open file.", justInput},
      {"no AIFF-C file",    [](MemoryPlatform& m) { m.files.addFile("in.aifc", test::bytesOf("RIFF....WAVE")); },
       "[1/1] in.aifc Unknown file format.", justInput},
      {"header cut short",  [&](MemoryPlatform& m) { m.files.addFile("in.aifc", cut); },
       "[1/1] in.aifc Unknown file format.", justInput},
      {"header unreadable", [](MemoryPlatform& m) { m.files.addFile("in.aifc", sampleInput()).failsReadsFrom = 0; },
       "[1/1] in.aifc Error read file.", justInput},
      {"sound unreadable",  [](MemoryPlatform& m) { m.files.addFile("in.aifc", sampleInput(Bytes(kReadAhead, 1))).failsReadsFrom = kReadAhead; },
       "[1/1] in.aifc " + kSummary + "Error read file.", justInput},
      {"sound unreadable past the header's first 4 KiB", [](MemoryPlatform& m) { m.files.addFile("in.aifc", sampleInput(Bytes(8192, 1))).failsReadsFrom = 6000; },
       "[1/1] in.aifc " + kSummary + "Error read file.", justInput},
      {"a NaN rate",        [&](MemoryPlatform& m) { m.files.addFile("in.aifc", aifcFile(nan)); },
       "[1/1] in.aifc (64.1kbps, NANkHz, 2ch)...Unsupported sample rate.", justInput},
      {"a folder there",    [](MemoryPlatform& m) { m.files.addFile("in.aifc", sampleInput()); m.files.addDirectory("in.fda"); },
       "[1/1] in.aifc " + kSummary + "Error create file.", withOutput},
      {"a read-only file",  [](MemoryPlatform& m) { m.files.addFile("in.aifc", sampleInput()); m.files.addFile("in.fda").readOnly = true; },
       "[1/1] in.aifc " + kSummary + "Error create file.", withOutput},
      {"the input itself",  [](MemoryPlatform& m) { m.files.addFile("in.aifc", sampleInput()); m.files.addLink("in.fda", "in.aifc"); },
       "[1/1] in.aifc " + kSummary + "Error create file.", withOutput},
      {"no temporary file", [](MemoryPlatform& m) { m.files.addFile("in.aifc", sampleInput()); m.files.refusesOutputs = true; },
       "[1/1] in.aifc " + kSummary + "Error create file.", justInput},
      {"a full disk",       [](MemoryPlatform& m) { m.files.addFile("in.aifc", sampleInput()); m.files.diskSpace = 100; },
       "[1/1] in.aifc " + kSummary + "Error write file.", justInput},
      {"the name held",     [](MemoryPlatform& m) { m.files.addFile("in.aifc", sampleInput()); m.files.refusesNames = true; },
       "[1/1] in.aifc " + kSummary + "Error create file.", justInput},
  };
  // clang-format on
  for (const Row& row : rows) {
    // Failures found after the header show the summary before the ending; failures at or before
    // the header do not.
    MemoryPlatform memory;
    row.setup(memory);
    // Every outcome here still exits with 0, because the run reaches its end.
    EXPECT_EQ(runOn(memory, {"in.aifc"}), 0) << row.what;
    EXPECT_EQ(memory.console.text(), consoleOf({"Find 1 files", row.line})) << row.what;
    EXPECT_EQ(memory.files.paths(), row.paths) << row.what;
    // Every outcome, failures included, gives all sound memory back.
    EXPECT_EQ(memory.soundMemory.outstanding, 0) << row.what;
  }
}

// Two inputs take two clock readings, one per conversion, so each output carries the stamp of its
// own moment.
TEST(Batch, TheOutputHoldsTheWholeFdaFileWithTheStampOfItsOwnConversion) {
  MemoryPlatform memory;
  memory.files.addFile("one.aifc", sampleInput({1}));
  memory.files.addFile("two.aifc", sampleInput({2, 2}));
  runOn(memory, {"*.aifc"});
  EXPECT_EQ(memory.files.find("one.fda")->bytes, expectedFda({1}, 0));
  EXPECT_EQ(memory.files.find("two.fda")->bytes, expectedFda({2, 2}, 1));
  EXPECT_EQ(memory.clock.readings, 2);
}

// A 199-byte login name is stored whole; a 200-byte name, or none at all, leaves the field empty.
TEST(Batch, ALoginNameTooLongForItsBufferIsLeftOut) {
  for (const auto& [name, stored] :
       {std::pair<std::optional<std::string>, std::string>{std::string(199, 'u'), std::string(199, 'u')},
        {std::string(200, 'u'), ""},
        {std::nullopt, ""}}) {
    MemoryPlatform memory;
    memory.loginName.name = name;
    memory.files.addFile("a.aifc", sampleInput({7}));
    runOn(memory, {"a.aifc"});
    EXPECT_EQ(memory.files.find("a.fda")->bytes, expectedFda({7}, 0, stored)) << stored.size();
  }
}

// One run holds a repeated argument, a link to a listed file, a folder, a file with another
// extension, an empty argument and a mask that finds nothing.
TEST(Batch, TakesEachMasksFilesInTheOrderFoundAndEachFileOnce) {
  MemoryPlatform memory;
  for (const char* name : {"c.aifc", "a.aifc", "b.aifc", "sub/d.aifc", "x.wav"})
    memory.files.addFile(name, sampleInput());
  memory.files.addLink("again.aifc", "a.aifc");
  memory.files.addDirectory("folder.aifc");
  // b.aifc comes first because its argument does; *.aifc then adds c and a in the order they are
  // found, and the link, the folder and the second naming of sub/d.aifc add nothing.
  runOn(memory, {"b.aifc", "", "*.aifc", "sub/*", "sub/d.aifc", "nothing*"});
  EXPECT_EQ(memory.console.text(),
            consoleOf({"Find 4 files", "[1/4] b.aifc " + kSummary + "done", "[2/4] c.aifc " + kSummary + "done",
                       "[3/4] a.aifc " + kSummary + "done", "[4/4] d.aifc " + kSummary + "done"}));
  EXPECT_NE(memory.files.find("d.fda"), nullptr) << "outputs go into the current directory";
}

// A folder matching the mask is no file, so the count is zero and the run still exits with 0.
TEST(Batch, AMaskThatFindsNothingGivesACountOfZero) {
  MemoryPlatform memory;
  memory.files.addDirectory("folder.aifc");
  EXPECT_EQ(runOn(memory, {"*.aifc"}), 0);
  EXPECT_EQ(memory.console.text(), consoleOf({"Find 0 files"}));
}

// take.aif and take.aifc share the output take.fda, just as the two a.aifc files share a.fda; the
// first of each pair writes it and the second is refused.
TEST(Batch, AnOutputThisRunCompletedIsNeverReplaced) {
  MemoryPlatform memory;
  // This older take.fda is not this run's, so the first entry may replace it.
  memory.files.addFile("take.fda", test::bytesOf("from an earlier run"));
  memory.files.addFile("take.aif", sampleInput({1}));
  memory.files.addFile("take.aifc", sampleInput({2}));
  memory.files.addFile("d1/a.aifc", sampleInput({3}));
  memory.files.addFile("d2/a.aifc", sampleInput({4}));
  runOn(memory, {"take.aif*", "d1/a.aifc", "d2/a.aifc"});
  EXPECT_EQ(memory.console.text(),
            consoleOf({"Find 4 files", "[1/4] take.aif " + kSummary + "done",
                       "[2/4] take.aifc " + kSummary + "Error create file.", "[3/4] a.aifc " + kSummary + "done",
                       "[4/4] a.aifc " + kSummary + "Error create file."}));
  EXPECT_EQ(memory.files.find("take.fda")->bytes, expectedFda({1}, 0));
  // a.fda carries the second clock reading, because d1/a.aifc makes the second output.
  EXPECT_EQ(memory.files.find("a.fda")->bytes, expectedFda({3}, 1));
  // The refused entries leave no temporary files behind.
  EXPECT_EQ(memory.files.paths(), (std::vector<std::string>{"a.fda", "d1", "d1/a.aifc", "d2", "d2/a.aifc", "take.aif",
                                                            "take.aifc", "take.fda"}));
}

TEST(Batch, NoOutputReplacesAFileOfTheList) {
  // take.fda is an AIFF-C file of its own, listed after take.aifc, whose
  // output name it holds.
  MemoryPlatform memory;
  memory.files.addFile("take.aifc", sampleInput({1}));
  memory.files.addFile("take.fda", sampleInput({2}));
  memory.files.addFile("song.aifc", sampleInput({3}));
  memory.files.addFile("song.fda", test::bytesOf("an earlier output, not listed"));
  memory.files.addFile("mute.aifc", sampleInput({4}));
  // mute.aifc is refused its output although mute.fda later turns out to be unreadable, because
  // mute.fda is listed.
  memory.files.addFile("mute.fda", sampleInput({5})).failsReadsFrom = 0;  // listed, and cannot be told
  // take.* lists both take files, while song.fda is not listed and so may be replaced.
  runOn(memory, {"take.*", "song.aifc", "mute.*"});
  EXPECT_EQ(memory.console.text(),
            consoleOf({"Find 5 files", "[1/5] take.aifc " + kSummary + "Error create file.",
                       "[2/5] take.fda " + kSummary + "Error create file.", "[3/5] song.aifc " + kSummary + "done",
                       "[4/5] mute.aifc " + kSummary + "Error create file.", "[5/5] mute.fda Error read file."}));
  // The listed file keeps its own bytes.
  EXPECT_EQ(memory.files.find("take.fda")->bytes, sampleInput({2}));
  EXPECT_EQ(memory.files.find("song.fda")->bytes, expectedFda({3}, 0));
}

TEST(Batch, ARunOverItsOwnEarlierOutputsReplacesThemAndGivesTheSameLinesAgain) {
  // a.fda is listed yet is replaced by a.aifc's output, since it holds no AIFF-C file; its own
  // entry reports an unknown format.
  for (const std::vector<std::string>& arguments : {std::vector<std::string>{"*"}, {"a.aifc", "a.fda"}}) {
    MemoryPlatform memory;
    memory.files.addFile("a.aifc", sampleInput({1}));
    memory.files.addFile("a.fda", test::bytesOf("an earlier output"));
    const std::string lines =
        consoleOf({"Find 2 files", "[1/2] a.aifc " + kSummary + "done", "[2/2] a.fda Unknown file format."});
    // The comma operator runs the program first and then yields the console text for comparison.
    EXPECT_EQ((runOn(memory, arguments), memory.console.text()), lines) << arguments[0];
    EXPECT_EQ(memory.files.find("a.fda")->bytes, expectedFda({1}, 0));
    // Only the console is cleared; the files, including the new a.fda, carry over into the second
    // run.
    memory.console.writes.clear();
    EXPECT_EQ((runOn(memory, arguments), memory.console.text()), lines) << arguments[0] << ", once more";
  }
}

TEST(Batch, AFileIsThisRunsOwnOnlyUnderTheNameTheRunGaveIt) {
  // While c.aifc is written, another program removes a.fda and makes b.fda
  // with the same identity (a reused inode number).
  MemoryPlatform memory;
  for (const char* name : {"a.aifc", "c.aifc", "b.aifc", "d.aifc"}) memory.files.addFile(name, sampleInput());
  bool swapped = false;
  // The hook fires on each write but acts once, at the first write made after a.fda exists.
  memory.files.onWrite = [&] {
    if (swapped || memory.files.find("a.fda") == nullptr) return;  // until c.fda, the second output, is written
    swapped = true;
    // b.fda is given a.fda's identity, so telling files apart by identity alone would call it this
    // run's own.
    FileIdentity reused = memory.files.find("a.fda")->identity;
    memory.files.remove("a.fda");
    memory.files.addFile("b.fda", test::bytesOf("another program's")).identity = reused;
  };
  // a.aifc is named twice but listed once; b.aifc's output name holds the file with the reused
  // identity, and it is still replaced.
  runOn(memory, {"a.aifc", "c.aifc", "b.aifc", "a.aifc", "d.aifc"});
  EXPECT_EQ(memory.console.text(),
            consoleOf({"Find 4 files", "[1/4] a.aifc " + kSummary + "done", "[2/4] c.aifc " + kSummary + "done",
                       "[3/4] b.aifc " + kSummary + "done", "[4/4] d.aifc " + kSummary + "done"}));
  // a.fda stays gone: the run does not remake an output that another program removed.
  EXPECT_EQ(memory.files.paths(),
            (std::vector<std::string>{"a.aifc", "b.aifc", "b.fda", "c.aifc", "c.fda", "d.aifc", "d.fda"}));
}

TEST(Batch, ANameThatAnotherProgramTakesWhileTheOutputIsWrittenIsJudgedAgain) {
  // Another program makes a.fda while the output is written: a plain file there is replaced, and a
  // read-only one is kept while the entry fails.
  for (bool readOnly : {false, true}) {
    MemoryPlatform memory;
    memory.files.addFile("a.aifc", sampleInput({1}));
    memory.files.onWrite = [&] { memory.files.addFile("a.fda", test::bytesOf("another's")).readOnly = readOnly; };
    runOn(memory, {"a.aifc"});
    EXPECT_EQ(memory.console.text(),
              consoleOf({"Find 1 files", "[1/1] a.aifc " + kSummary + (readOnly ? "Error create file." : "done")}));
    EXPECT_EQ(memory.files.find("a.fda")->bytes, readOnly ? test::bytesOf("another's") : expectedFda({1}, 0));
    EXPECT_EQ(memory.files.paths(), (std::vector<std::string>{"a.aifc", "a.fda"}));
  }
}

// Sound memory is capped at 50 while b.aifc carries 100 sound bytes: a finishes, b runs out of
// memory, and c never starts.
TEST(Batch, MemoryExhaustionEndsTheRunWithTheFailureReport) {
  MemoryPlatform memory;
  memory.files.addFile("a.aifc", sampleInput({1}));
  memory.files.addFile("b.aifc", sampleInput(Bytes(100, 2)));
  // This earlier b.fda must survive untouched.
  memory.files.addFile("b.fda", test::bytesOf("earlier"));
  memory.files.addFile("c.aifc", sampleInput({3}));
  memory.soundMemory.limit = 50;
  // Memory exhaustion gives exit status 1, unlike every other failure.
  EXPECT_EQ(runOn(memory, {"*.aifc"}), 1);
  // b's line ends after its summary with the report and a blank line instead of an ending word; c
  // gets no line at all.
  EXPECT_EQ(memory.console.text(),
            kBannerLine + "Find 3 files\r\n[1/3] a.aifc " + kSummary + "done\r\n[2/3] b.aifc " + kSummary +
                "Exception EOutOfMemory in module quennix at 0001A2B4.\r\nOut of memory.\r\n\r\n");
  // The report's site is the FDA writer, where a sound block that cannot be had is found.
  EXPECT_EQ(memory.failureSite.asked, reinterpret_cast<std::uintptr_t>(&writeFdaFile));
  EXPECT_EQ(memory.files.find("b.fda")->bytes, test::bytesOf("earlier"));
  // No temporary file is left, and c.fda is never made.
  EXPECT_EQ(memory.files.paths(), (std::vector<std::string>{"a.aifc", "a.fda", "b.aifc", "b.fda", "c.aifc"}));
}

// What -h prints after the usage line, as a user reads it.
const std::string kHelpText =
    "\r\n"
    "quennix [OPTION]... MASK...\r\n"
    "Converts each AIFF-C sound file that the names, masks or folders find into\r\n"
    "an FDA sound file: song.aifc gives song.fda. In a mask, * stands for any\r\n"
    "run of characters and ? for one, in the last part of the path; on Linux\r\n"
    "quote it ('*.aifc') to let quennix search. A folder stands for every file\r\n"
    "in it. Each file is converted once. Options may stand anywhere among the\r\n"
    "masks; every argument after -- is a mask, and so is a lone -.\r\n"
    "\r\n"
    "  -r, --recursive       look in every folder below each mask's folder too;\r\n"
    "                        a folder stands for every file below it\r\n"
    "  -o, --output-dir DIR  write the outputs under DIR\r\n"
    "  -b, --beside          write each output into its input's folder\r\n"
    "  -j, --jobs N          convert with N workers, 0 for one per processor, at\r\n"
    "                        most 256; lines and outputs are those of one worker\r\n"
    "  -u, --update          convert only the files whose output is not up to\r\n"
    "                        date: a whole FDA file no older than its input,\r\n"
    "                        with the figures and sound length it would get\r\n"
    "  -n, --dry-run         write, make and remove nothing; each line ends with\r\n"
    "                        what the run would do: would make PATH, would\r\n"
    "                        replace PATH, or the ending it would give\r\n"
    "  -t, --test            check that each file is a whole FDA file, reading\r\n"
    "                        every byte; write nothing; the status tells\r\n"
    "  -l, --list            a table of each FDA file's figures, its date and\r\n"
    "                        login name; write nothing; the status tells\r\n"
    "      --strict          exit status 1 unless every file listed is done\r\n"
    "      --progress        show a progress line on standard error whenever it\r\n"
    "                        is a terminal, also beside the console text there\r\n"
    "      --no-progress     no progress line; by default it shows when standard\r\n"
    "                        error is a terminal and standard output is not it\r\n"
    "      --log FILE        write a record of the run to FILE in JSON Lines: one\r\n"
    "                        line for the run, one for each folder that cannot\r\n"
    "                        be read and each file as its line shows, and a last\r\n"
    "                        one with the counts and the status\r\n"
    "  -h, --help            show this help\r\n"
    "      --version         show the version line only\r\n"
    "  --                    what follows is a mask, even when it starts with -\r\n"
    "\r\n"
    "Outputs go into the current directory, or under DIR with -o; with -r the\r\n"
    "folders below the mask's folder are made there as needed (sounds/sfx/a.aifc\r\n"
    "found by -r sounds gives sfx/a.fda). With -b each goes beside its input.\r\n"
    "An existing output is replaced only when the new one is whole.\r\n"
    "\r\n"
    "Each file's line ends with:\r\n"
    "  done                      the FDA file is complete\r\n"
    "  up to date                with -u: the output stands whole and up to date\r\n"
    "                            and is left as it is\r\n"
    "  Error open file.          the input cannot be opened, or is no regular file\r\n"
    "  Unknown file format.      no AIFF-C file, or a damaged one; no output\r\n"
    "  Unsupported sample rate.  a rate the FDA file cannot hold; no output\r\n"
    "  Error create file.        the output cannot take its name (a folder, the\r\n"
    "                            input itself, a read-only file, or a file this\r\n"
    "                            run reads or wrote), or its folder cannot be\r\n"
    "                            made; the name keeps what it held\r\n"
    "  Error read file.          reading the input failed; no output\r\n"
    "  Error write file.         writing the output failed; the name keeps what\r\n"
    "                            it held\r\n"
    "With -t a line ends with ok for a whole FDA file (its layout checked and\r\n"
    "every byte read; the sound carries no checksum), Damaged file. for an FDA\r\n"
    "file that is not whole, or Unknown file format. for any other file.\r\n"
    "A folder that cannot be read whole gets a line of its own before the count:\r\n"
    "its path and \"Error read folder.\"; the files read from it still count.\r\n"
    "On a terminal, standard error shows the progress line while files convert,\r\n"
    "then the summary: quennix: N files in T s: D done, U up to date, F failed.\r\n"
    "\r\n"
    "Exit status: 0 when the run reaches its end, 1 when memory runs out, 2 for\r\n"
    "a mistake in the options. With --strict: 0 only when files were found, every\r\n"
    "line ends with done (or up to date), no folder failed and every line could be\r\n"
    "written, else 1.\r\n"
    "With -t or -l the status is always so, with ok or a whole file for done.\r\n"
    "More: man quennix (on Windows: quennix.txt beside quennix.exe)\r\n";

// With no mask, or only empty ones, the usage line shows; -h or --help adds the help text;
// --version shows only the banner; every row exits with 0.
TEST(Batch, OptionsAndTheUsageLine) {
  const struct {
    std::vector<std::string> arguments;
    bool usage;
    bool help;
  } rows[] = {
      {{}, true, false},        {{""}, true, false},          {{"", ""}, true, false},       {{"-h"}, true, true},
      {{"--help"}, true, true}, {{"", "--help"}, true, true}, {{"--version"}, false, false},
  };
  for (const auto& row : rows) {
    MemoryPlatform memory;
    EXPECT_EQ(runOn(memory, row.arguments), 0);
    std::string expected = kBannerLine;
    if (row.usage) expected += test::kUsageLine;
    if (row.help) expected += kHelpText;
    EXPECT_EQ(memory.console.text(), expected) << row.arguments.size();
  }
  // After --, "-h" is a mask naming a file, and x finds nothing yet adds no file to the count.
  MemoryPlatform asMask;
  asMask.files.addFile("-h", sampleInput());
  runOn(asMask, {"x", "--", "-h"});
  EXPECT_EQ(asMask.console.text(), consoleOf({"Find 1 files", "[1/1] -h " + kSummary + "done"})) << "after --, a mask";
}

// An interactive console gets the prefix, summary and ending as separate writes, so each shows as
// it happens; otherwise the whole line goes out in one write.
TEST(Batch, TheConsoleFlushesEveryOperationWhenInteractiveAndEveryLineOtherwise) {
  for (bool interactive : {true, false}) {
    MemoryPlatform memory;
    memory.console.isInteractive = interactive;
    memory.files.addFile("a.aifc", sampleInput());
    runOn(memory, {"a.aifc"});
    std::vector<std::string> expected = {kBannerLine, "Find 1 files\r\n", "[1/1] a.aifc ", kSummary, "done\r\n"};
    if (!interactive) expected = {kBannerLine, "Find 1 files\r\n", "[1/1] a.aifc " + kSummary + "done\r\n"};
    EXPECT_EQ(memory.console.writes, expected) << interactive;
  }
}

// A comma decimal separator and a dot time separator change both the console figures and the FDA
// date stamp, and the locale is asked only once for the whole run.
TEST(Batch, FiguresFollowTheLocaleReadOnceBeforeTheBanner) {
  MemoryPlatform memory;
  LocaleItems items;
  items.decimalSeparator = ",";
  items.timeSeparator = ".";
  memory.locale.items = items;
  memory.files.addFile("a.aifc", sampleInput({5}));
  runOn(memory, {"a.aifc"});
  EXPECT_EQ(memory.console.text(), consoleOf({"Find 1 files", "[1/1] a.aifc (64,1kbps, 44,1kHz, 2ch)...done"}));
  EXPECT_EQ(memory.locale.asked, 1);
  EXPECT_EQ(memory.files.find("a.fda")->bytes,
            test::expectedFda("tester", "March 05, 2024, 12.07.09 AM", test::infoBytes(2, 16, 372, 44100), {5}));
}

TEST(Batch, ControlBytesOfANameAreShownAsQuestionMarksAndTheNameIsUsedAsItIs) {
  // Each byte but the separator in a name of its own: 0x00 to 0x1F and 0x7F
  // are shown as "?", every other byte as it is.
  std::vector<std::string> bytes;
  for (int byte = 0x00; byte <= 0x80; ++byte) {
    // '/' separates path parts, so it cannot stand inside a name.
    if (byte != '/') bytes.emplace_back(1, static_cast<char>(byte));
  }
  for (const char* more : {"\xC3\xA9", "\xFF", "\r\n", "\x1B[2J", "%d %s%n"}) bytes.emplace_back(more);
  for (const std::string& middle : bytes) {
    std::string shown = middle;
    for (char& c : shown) {
      // char may be signed, so the cast keeps bytes from 0x80 up out of the control range.
      if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    }
    MemoryPlatform memory;
    memory.files.addFile("a" + middle + "b.aifc", sampleInput());
    runOn(memory, {"*.aifc"});
    // Each failure is labelled by the first byte of the middle part.
    std::string what = "byte " + std::to_string(static_cast<unsigned char>(middle[0]));
    EXPECT_EQ(memory.console.text(), consoleOf({"Find 1 files", "[1/1] a" + shown + "b.aifc " + kSummary + "done"}))
        << what;
    // The output name keeps the raw bytes, control bytes included.
    EXPECT_NE(memory.files.find("a" + middle + "b.fda"), nullptr) << what;
  }
}

}  // namespace
}  // namespace quennix
