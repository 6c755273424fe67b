// FDA files read back in-process, on the platform in memory: -t's verdict
// on whole, damaged and foreign files and its status, -l's table, and the
// options they exclude; with one worker and several.
#include "run/reading.h"

#include <gtest/gtest.h>

#include "fixtures.h"
#include "platform/memory/memory_platform.h"
#include "run/batch.h"

namespace quennix {
namespace {

using memory::MemoryPlatform;
using test::Bytes;
using test::kBannerLine;
using test::sampleInput;

// The status and console text of one run.
struct Read {
  int status = 0;
  std::string console;
};

// The console is cleared first, so when a MemoryPlatform is reused across runs, each Read holds
// only its own run's text.
Read run(MemoryPlatform& memory, const std::vector<std::string>& arguments) {
  memory.console.writes.clear();
  Read read;
  read.status = runQuennix(arguments, memory.platform);
  read.console = memory.console.text();
  return read;
}

// Converts the AIFF-C files given, then drops them: what stays are their
// outputs.
void convertAndKeepOutputs(MemoryPlatform& memory, const std::vector<std::pair<std::string, Bytes>>& inputs) {
  for (const auto& [path, bytes] : inputs) memory.files.addFile(path, bytes);
  // --strict must succeed, so every input given has to convert; removing the inputs then leaves
  // only the .fda outputs for the masks below.
  ASSERT_EQ(runQuennix({"--strict", "*.aifc"}, memory.platform), 0) << memory.console.text();
  for (const auto& input : inputs) memory.files.remove(input.first);
}

// Each damage lands at a different stage. b, cut by a byte, and d, with a byte after its last
// chunk, are Damaged. c's read failure comes after its header, so its summary prints before the
// error. e's text and f are Unknown file format. Results come in list order with three workers
// too, and any failure makes the status 1, while a.fda alone gives 0.
TEST(TestOption, AWholeFileIsReadToItsLastByteAndEveryOtherGetsItsEnding) {
  for (const char* workers : {"1", "3"}) {
    MemoryPlatform memory;
    convertAndKeepOutputs(memory, {{"a.aifc", sampleInput(Bytes(3000000, 1))},
                                   {"b.aifc", sampleInput()},
                                   {"c.aifc", sampleInput(Bytes(5000, 2))},
                                   {"d.aifc", sampleInput(Bytes(100, 3))}});
    memory.files.find("b.fda")->bytes.pop_back();                                                // cut by a byte
    memory.files.find("c.fda")->failsReadsFrom = memory.files.find("c.fda")->bytes.size() - 10;  // in its sound
    memory.files.find("d.fda")->bytes.push_back(0);  // a byte after the last chunk
    memory.files.addFile("e.fda", test::bytesOf("text, no FDA file"));
    memory.files.addFile("f.fda");
    Read read = run(memory, {"-j", workers, "-t", "*.fda"});
    EXPECT_EQ(read.console, kBannerLine +
                                "Find 6 files\r\n"
                                "[1/6] a.fda " +
                                test::kSampleSummary +
                                "ok\r\n"
                                "[2/6] b.fda Damaged file.\r\n"
                                "[3/6] c.fda " +
                                test::kSampleSummary +
                                "Error read file.\r\n"
                                "[4/6] d.fda Damaged file.\r\n"
                                "[5/6] e.fda Unknown file format.\r\n"
                                "[6/6] f.fda Unknown file format.\r\n")
        << workers;
    EXPECT_EQ(read.status, 1) << workers;
    EXPECT_EQ(memory.files.paths(), (std::vector<std::string>{"a.fda", "b.fda", "c.fda", "d.fda", "e.fda", "f.fda"}))
        << "nothing written";
    EXPECT_EQ(run(memory, {"-j", workers, "-t", "a.fda"}).status, 0) << workers;
  }
}

// The status is 0 only when every file read is ok. No file, no mask, or a console whose writes
// fail (full set) each give 1, and --strict changes nothing; option conflicts give 2 instead.
TEST(TestOption, ItsStatusIsItsVerdictWithOrWithoutStrict) {
  const struct {
    const char* what;
    std::vector<std::string> arguments;
    bool consoleFull;
    int status;
    // clang-format off
  } rows[] = {
      {"every file ok",          {"-t", "a.fda"},              false, 0},
      {"and --strict",           {"-t", "--strict", "a.fda"},  false, 0},
      {"nothing found",          {"-t", "none.fda"},           false, 1},
      {"no mask",                {"-t"},                       false, 1},
      {"a console that fails",   {"-t", "a.fda"},              true,  1},
      {"-l, every file whole",   {"-l", "a.fda"},              false, 0},
      {"-l, nothing found",      {"-l", "none.fda"},           false, 1},
  };
  // clang-format on
  for (const auto& row : rows) {
    MemoryPlatform memory;
    convertAndKeepOutputs(memory, {{"a.aifc", sampleInput()}});
    memory.console.full = row.consoleFull;
    EXPECT_EQ(run(memory, row.arguments).status, row.status) << row.what;
  }
}

TEST(TestOption, ShowsTheStoredWholeNumberRate) {
  // 22049.6 Hz converts as 22.0 kHz; the file stores 22050 Hz.
  test::AifcFields fields;
  fields.leadWord = 372;
  fields.sound = {1, 2, 3, 4};
  fields.sampleRate = test::extendedBytes(0x400D, 0xAC43333333333333u);
  MemoryPlatform memory;
  memory.files.addFile("a.aifc", test::aifcFile(fields));
  // The converting run and the -t run print different kHz figures for the same sound while their
  // kbps figures match, so reading back shows what a.fda holds rather than the AIFF-C field.
  EXPECT_NE(run(memory, {"a.aifc"}).console.find("(64.1kbps, 22.0kHz, 2ch)...done"), std::string::npos);
  EXPECT_NE(run(memory, {"-t", "a.fda"}).console.find("[1/1] a.fda (64.1kbps, 22.1kHz, 2ch)...ok"), std::string::npos);
}

// Only whole files get a row of figures. A failed file puts its message at the start of the row
// and its name in the name column, and a control byte in a name prints as "?". 176400 bytes is one
// second at 44100 Hz with two channels of two bytes. The total line counts only the two whole
// files: 2.0 s and 352800 bytes.
TEST(ListOption, ATableOfEachFilesFiguresInListOrderWithATotal) {
  for (const char* workers : {"1", "2"}) {
    MemoryPlatform memory;
    // This name fills the login column.
    memory.loginName.name = "tester";
    convertAndKeepOutputs(memory, {{"a.aifc", sampleInput(Bytes(176400, 1))}, {"b.aifc", sampleInput(Bytes(8820, 2))}});
    memory.files.addFile("c.fda", test::bytesOf("notes"));
    memory.files.find("b.fda")->bytes.push_back(0);
    memory.files.addFile("d\x01.fda", memory.files.find("a.fda")->bytes);
    Read read = run(memory, {"-j", workers, "-l", "*.fda"});
    EXPECT_EQ(read.console,
              kBannerLine +
                  "Find 4 files\r\n"
                  " ch bits      Hz  seconds      bytes  date                            login        name\r\n"
                  "  2   16   44100      1.0     176400  March 05, 2024, 12:07:09 AM     tester       a.fda\r\n"
                  "Damaged file.                                                                      b.fda\r\n"
                  "Unknown file format.                                                               c.fda\r\n"
                  "  2   16   44100      1.0     176400  March 05, 2024, 12:07:09 AM     tester       d?.fda\r\n"
                  "2 files               2.0     352800\r\n")
        << workers;
    // Two failed files make the status 1.
    EXPECT_EQ(read.status, 1) << workers;
  }
}

// The length in tenths is bytes over channels times bytes per sample times rate, with bits rounded
// up to whole bytes and halves rounded up. One byte at 20 Hz is 0.05 s, half a tenth, so it gives
// 1. Twelve bits take 2 bytes, so 88200 / (1 x 2 x 44100) is 1.0 s. A zero in any figure gives no
// length.
TEST(ListOption, SecondsAreTheSoundsLengthToATenth) {
  const struct {
    std::uint32_t bytes, channels, bits, rate;
    std::optional<std::uint64_t> tenths;
    // clang-format off
  } rows[] = {
      {176400,     2, 16, 44100, 10},
      {1,          1,  8, 20,    1},           // 0.05 s: a half, up
      {1,          1,  8, 21,    0},           // 0.0476 s
      {88200,      1, 12, 44100, 10},          // 12 bits take two bytes
      {0,          2, 16, 44100, std::nullopt},
      {176400,     0, 16, 44100, std::nullopt},
      {176400,     2,  0, 44100, std::nullopt},
      {176400,     2, 16, 0,     std::nullopt},
      {0xFFFFFFFF, 1,  8, 1,     42949672950}, // the longest sound
      {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0},  // a product past 64 bits
  };
  // clang-format on
  for (const auto& row : rows) {
    EXPECT_EQ(soundTenths(row.bytes, row.channels, row.bits, row.rate), row.tenths)
        << row.bytes << " " << row.channels << " " << row.bits << " " << row.rate;
  }
}

// Each conflict ends the run with status 2 before any file is touched. The message names the
// reading option, -t or -l, first; when both are given, the one that came first is named first.
TEST(ReadingOptions, ExcludesWritingOptionsAndTheOtherReadingOption) {
  const struct {
    std::vector<std::string> arguments;
    const char* line;
    // clang-format off
  } rows[] = {
      {{"-t", "-o", "out", "a.fda"},   "Options -t and -o exclude each other."},
      {{"-o", "out", "--test", "a"},   "Options -t and -o exclude each other."},
      {{"-b", "-l", "a.fda"},          "Options -l and -b exclude each other."},
      {{"-t", "-l", "a.fda"},          "Options -t and -l exclude each other."},
      {{"--list", "-rt", "a.fda"},     "Options -l and -t exclude each other."},
      {{"-tl", "-o", "out"},           "Options -t and -l exclude each other."},
      {{"-u", "-t", "a.fda"},          "Options -t and -u exclude each other."},
      {{"--list", "--update", "a"},    "Options -l and -u exclude each other."},
      {{"-lu", "-o", "out"},           "Options -l and -o exclude each other."},
      {{"-n", "-t", "a.fda"},          "Options -t and -n exclude each other."},
      {{"--dry-run", "-ul", "a"},      "Options -l and -u exclude each other."},
  };
  // clang-format on
  for (const auto& row : rows) {
    MemoryPlatform memory;
    memory.files.addFile("a.fda");
    Read read = run(memory, row.arguments);
    EXPECT_EQ(read.status, 2) << row.line;
    // The banner, the conflict message and the usage line, each ending in "\r\n".
    EXPECT_EQ(read.console, kBannerLine + row.line + "\r\nUsage: quennix.exe [filename.aifc or filemask]\r\n");
    EXPECT_EQ(memory.files.paths(), std::vector<std::string>{"a.fda"}) << "nothing touched";
  }
}

}  // namespace
}  // namespace quennix
