// The progress line of whole runs in-process, on the platform in memory:
// when it shows, that the console text stays byte for byte what it is
// without it, and how standard error ends.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "fixtures.h"
#include "platform/memory/memory_platform.h"
#include "run/batch.h"

namespace quennix {
namespace {

using memory::MemoryPlatform;
using test::Bytes;
using test::sampleInput;

// The bytes that erase the line: a carriage return to its start, then ESC [ K to clear to its end;
// the batch tests expect them as a write of their own just before the summary.
constexpr char kErase[] = "\r\x1b[K";

// The fields are those onATerminal in the line tests fills: standard error is a terminal, standard
// output is that same terminal, and the terminal erases to the line end; here standard output goes
// elsewhere.
const TerminalFacts kErrorOnATerminal{true, false, true};
// Both streams on one terminal, where the line stays hidden unless --progress asks for it.
const TerminalFacts kBothOnATerminal{true, true, true};

// a.aifc and c.aifc convert, b.aifc is no AIFF-C file.
void addInputs(MemoryPlatform& memory) {
  // The tests expect a.aifc drawn first and a total of three, with b.aifc the one failure.
  memory.files.addFile("a.aifc", sampleInput({1, 2}));
  memory.files.addFile("b.aifc", test::bytesOf("RIFF....WAVE"));
  memory.files.addFile("c.aifc", sampleInput({3, 4, 5, 6}));
}

// Each write but the erase and the summary at the end is a drawing.
void expectDrawingsThenTheSummary(const std::vector<std::string>& writes, const std::string& summary,
                                  const std::string& what) {
  // At least one drawing, the erase and the summary; with fewer, the indexes below would not hold.
  ASSERT_GE(writes.size(), 3u) << what;
  // k + 2 < size leaves the last two writes, the erase and the summary, out of the loop.
  for (std::size_t k = 0; k + 2 < writes.size(); ++k) {
    EXPECT_TRUE(writes[k].starts_with("\r[") && writes[k].ends_with("\x1b[K")) << what << ": " << writes[k];
  }
  EXPECT_EQ(writes[writes.size() - 2], kErase) << what;
  // The summary is a whole line, written after the line is erased.
  EXPECT_EQ(writes.back(), summary + "\r\n") << what;
}

// Each run is made twice, first with standard error not a terminal and then on one; the exit
// status and console text must match, so the line adds only to standard error. The runs cover one
// worker, two workers, and -j0 with --strict over named files.
TEST(ProgressBatch, OnATerminalTheConsoleStaysAsItIsAndTheSummaryEndsStandardError) {
  const std::vector<std::vector<std::string>> runs = {
      {"*.aifc"}, {"-j", "2", "*.aifc"}, {"--strict", "-j0", "a.aifc", "b.aifc", "c.aifc"}};
  for (const std::vector<std::string>& arguments : runs) {
    // The first argument labels failures; for the third run it is --strict.
    std::string what = arguments.front();
    MemoryPlatform plain;
    addInputs(plain);
    int status = runQuennix(arguments, plain.platform);
    // plain keeps the default terminal facts, so standard error is no terminal and gets nothing.
    EXPECT_TRUE(plain.errorTerminal.writes().empty()) << what << ": without a terminal, nothing";

    MemoryPlatform memory;
    addInputs(memory);
    memory.errorTerminal.terminalFacts = kErrorOnATerminal;
    EXPECT_EQ(runQuennix(arguments, memory.platform), status) << what;
    EXPECT_EQ(memory.console.text(), plain.console.text()) << what;
    // With several workers the console writes may be cut differently, so only a one-worker run
    // compares write by write.
    if (arguments.size() == 1) {
      EXPECT_EQ(memory.console.writes, plain.console.writes) << what << ": one worker's writes are the same too";
    }
    std::vector<std::string> writes = memory.errorTerminal.writes();
    ASSERT_FALSE(writes.empty()) << what;
    // The first drawing comes before any entry ends: 0 of 3, no bytes, the first name.
    EXPECT_EQ(writes.front(), "\r[0/3] 0 B  a.aifc\x1b[K") << what;
    expectDrawingsThenTheSummary(writes, "quennix: 3 files in 0.0 s: 2 done, 1 failed", what);
    // After the summary no ending bytes stay set, so an end of the process writes nothing more.
    EXPECT_EQ(memory.errorTerminal.endingBytes(), "") << what << ": nothing left for an ending to erase";
  }
}

TEST(ProgressBatch, TheSummaryTakesTheRunsTimeOnTheSteadyClock) {
  MemoryPlatform memory;
  addInputs(memory);
  memory.errorTerminal.terminalFacts = kErrorOnATerminal;
  memory.clock.steady = 10000;
  memory.files.onWrite = [&] { memory.clock.steady += 1250; };  // each output's write takes 1.25 s
  runQuennix({"*.aifc"}, memory.platform);
  // The clock starts at 10000 ms and two outputs are written, a.aifc and c.aifc, so it ends at
  // 12500: 2500 ms, shown as 2.5 s.
  EXPECT_TRUE(memory.errorTerminal.text().ends_with("quennix: 3 files in 2.5 s: 2 done, 1 failed\r\n"))
      << memory.errorTerminal.text();
}

TEST(ProgressBatch, ReadingRunsCountWholeFilesAsOk) {
  MemoryPlatform memory;
  addInputs(memory);
  // This run, with no terminal, leaves the outputs that *.fda matches below; d.fda joins them as a
  // third file, one that fails.
  runQuennix({"*.aifc"}, memory.platform);
  memory.files.addFile("d.fda", test::bytesOf("Reraz Chunky, cut short"));
  memory.errorTerminal.terminalFacts = kErrorOnATerminal;
  // With -t a whole file counts as ok rather than done.
  runQuennix({"-t", "*.fda"}, memory.platform);
  std::vector<std::string> writes = memory.errorTerminal.writes();
  ASSERT_FALSE(writes.empty());
  EXPECT_EQ(writes.front(), "\r[0/3] 0 B  a.fda\x1b[K");
  expectDrawingsThenTheSummary(writes, "quennix: 3 files in 0.0 s: 2 ok, 1 failed", "-t");

  MemoryPlatform listing;
  addInputs(listing);
  runQuennix({"*.aifc"}, listing.platform);
  listing.errorTerminal.terminalFacts = kErrorOnATerminal;
  // This platform never got d.fda, so -l sees two files and nothing fails.
  runQuennix({"-l", "*.fda"}, listing.platform);
  writes = listing.errorTerminal.writes();
  ASSERT_FALSE(writes.empty());
  EXPECT_EQ(writes.front(), "\r[0/2]  a.fda\x1b[K") << "-l moves no sound bytes";
  expectDrawingsThenTheSummary(writes, "quennix: 2 files in 0.0 s: 2 ok", "-l");
}

TEST(ProgressBatch, NothingIsWrittenOnStandardErrorUnlessTheLineShows) {
  // Each row gives what the terminal reports and the options; shows is whether anything at all
  // reaches standard error. Where both options appear, the later one wins.
  const struct {
    const char* what;
    TerminalFacts facts;
    std::vector<std::string> options;
    bool shows;
    // clang-format off
  } rows[] = {
      {"no terminal",                         {},                 {},                                 false},
      {"no terminal, --progress",             {},                 {"--progress"},                     false},
      {"a terminal, --no-progress",           kErrorOnATerminal,  {"--no-progress"},                  false},
      {"the later of the two, --no-progress", kErrorOnATerminal,  {"--progress", "--no-progress"},    false},
      {"the later of the two, --progress",    kErrorOnATerminal,  {"--no-progress", "--progress"},    true},
      {"the console's terminal",              kBothOnATerminal,   {},                                 false},
      {"the console's terminal, --progress",  kBothOnATerminal,   {"--progress"},                     true},
  };
  // clang-format on
  for (const auto& row : rows) {
    MemoryPlatform memory;
    addInputs(memory);
    memory.errorTerminal.terminalFacts = row.facts;
    std::vector<std::string> arguments = row.options;
    arguments.push_back("*.aifc");
    runQuennix(arguments, memory.platform);
    EXPECT_EQ(!memory.errorTerminal.writes().empty(), row.shows) << row.what;
  }
}

TEST(ProgressBatch, BesideTheConsoleItsTextStaysByteForByteInWholeLines) {
  for (const char* workers : {"1", "2"}) {
    MemoryPlatform plain;
    addInputs(plain);
    runQuennix({"-j", workers, "*.aifc"}, plain.platform);

    MemoryPlatform memory;
    addInputs(memory);
    // The console shares the terminal with standard error, so --progress is needed for the line to
    // show beside it.
    memory.console.isInteractive = true;
    memory.errorTerminal.terminalFacts = kBothOnATerminal;
    runQuennix({"-j", workers, "--progress", "*.aifc"}, memory.platform);
    EXPECT_EQ(memory.console.text(), plain.console.text()) << workers;
    // Every console write is a whole line: a piece of a line is held until its end, so no drawing
    // lands in the middle of one.
    for (const std::string& write : memory.console.writes) {
      EXPECT_TRUE(write.ends_with("\r\n")) << workers << ": a piece of a line waits for its end: " << write;
    }
    EXPECT_TRUE(memory.errorTerminal.text().ends_with("quennix: 3 files in 0.0 s: 2 done, 1 failed\r\n")) << workers;
  }
}

TEST(ProgressBatch, EndingsWithoutConversionsWriteNothingOnStandardError) {
  // None of these runs reaches a conversion, so standard error stays untouched, summary included.
  const std::vector<std::vector<std::string>> runs = {{}, {"-x", "a.aifc"}, {"-h"}, {"--version"}, {"-o", "-b"}};
  for (const std::vector<std::string>& arguments : runs) {
    MemoryPlatform memory;
    addInputs(memory);
    memory.errorTerminal.terminalFacts = kErrorOnATerminal;
    runQuennix(arguments, memory.platform);
    EXPECT_TRUE(memory.errorTerminal.writes().empty()) << (arguments.empty() ? "no argument" : arguments.front());
  }
}

TEST(ProgressBatch, MemoryExhaustionErasesTheLineAndWritesNoSummary) {
  for (const char* workers : {"1", "2"}) {
    MemoryPlatform memory;
    memory.files.addFile("a.aifc", sampleInput({1}));
    memory.files.addFile("b.aifc", sampleInput(Bytes(100, 2)));
    memory.files.addFile("c.aifc", sampleInput({3}));
    // b.aifc carries 100 bytes of sound against a limit of 50, and the run ends with status 1
    // under either worker count.
    memory.soundMemory.limit = 50;
    memory.errorTerminal.terminalFacts = kErrorOnATerminal;
    EXPECT_EQ(runQuennix({"-j", workers, "*.aifc"}, memory.platform), 1) << workers;
    std::string errors = memory.errorTerminal.text();
    // The line was drawn, then erased as the last bytes, with no summary; the console ends with
    // the out-of-memory message and a blank line.
    EXPECT_TRUE(errors.starts_with("\r[0/3]")) << workers << ": " << errors;
    EXPECT_TRUE(errors.ends_with(kErase)) << workers << ": " << errors;
    EXPECT_EQ(errors.find("quennix:"), std::string::npos) << workers;
    EXPECT_TRUE(memory.console.text().ends_with("Out of memory.\r\n\r\n")) << workers;
  }
}

TEST(ProgressBatch, AStoppedRunErasesTheLineBeforeItsLastLinesAndWritesNoSummary) {
  MemoryPlatform memory;
  // Eight files, so that with two workers some are still left when the third write asks for a
  // stop.
  for (int k = 0; k < 8; ++k) {
    std::string name = "s";  // appended: g++ 12 warns of an overlap that is none in "s" + a temporary
    memory.files.addFile(name.append(std::to_string(k)).append(".aifc"), sampleInput({1, 2}));
  }
  memory.errorTerminal.terminalFacts = kBothOnATerminal;
  // Atomic because onWrite can run on either worker's thread; the third output write asks the run
  // to stop.
  std::atomic<int> writes{0};
  memory.files.onWrite = [&] {
    if (++writes == 3) memory.interruptions.stop();
  };
  runQuennix({"-j", "2", "--progress", "*.aifc"}, memory.platform);
  // The run ends by the request: the line is erased last, no summary follows and no ending bytes
  // remain set.
  EXPECT_TRUE(memory.interruptions.endedByRequest);
  std::string errors = memory.errorTerminal.text();
  EXPECT_TRUE(errors.ends_with(kErase)) << errors;
  EXPECT_EQ(errors.find("quennix:"), std::string::npos);
  EXPECT_EQ(memory.errorTerminal.endingBytes(), "");
}

TEST(ProgressBatch, ExplorersWindowKeepsItsConsoleTextUnlessTheShortcutAsksForTheLine) {
  for (bool asked : {false, true}) {
    MemoryPlatform memory;
    addInputs(memory);
    // With these console facts and an interactive console the run ends with a prompt to close the
    // window; the line shows there only with --progress.
    memory.console.consoleFacts = ConsoleFacts{1, true, true};
    memory.console.isInteractive = true;
    memory.errorTerminal.terminalFacts = kBothOnATerminal;
    std::vector<std::string> arguments = {"a.aifc"};
    if (asked) arguments.insert(arguments.begin(), "--progress");
    runQuennix(arguments, memory.platform);
    EXPECT_TRUE(memory.console.text().ends_with("done\r\n\r\nPress any key to close this window.\r\n")) << asked;
    EXPECT_EQ(memory.errorTerminal.writes().empty(), !asked);
  }
}

TEST(ProgressBatch, OneWorkerCountsALargeFilePieceByPiece) {
  for (bool shown : {false, true}) {
    MemoryPlatform memory;
    // 20 << 20 bytes of sound, 20 MiB, every byte 7.
    memory.files.addFile("big.aifc", sampleInput(Bytes(20 << 20, 7)));
    if (shown) memory.errorTerminal.terminalFacts = kErrorOnATerminal;
    // onWrite counts output writes: one write without the line, pieces counted one by one with it.
    int writes = 0;
    memory.files.onWrite = [&] { ++writes; };
    runQuennix({"big.aifc"}, memory.platform);
    EXPECT_EQ(writes, shown ? 3 : 1) << "20 MiB in pieces of 8 MiB, each counted as written, where the line shows";
  }
}

}  // namespace
}  // namespace quennix
