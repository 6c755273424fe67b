// The command line's options as the parser reads them, and its mistakes as a
// run prints them, in-process on the platform in memory.
#include "cli/options.h"

#include <gtest/gtest.h>

#include "fixtures.h"
#include "platform/memory/memory_platform.h"
#include "run/batch.h"

namespace quennix {
namespace {

using memory::MemoryPlatform;
using test::kBannerLine;
using test::sampleInput;

// Every malformed command line must return 2, print the banner, the single mistake line ending in
// "\r\n", and the usage line, and leave the file list holding only the input. "-rx" reports "-x",
// so bundled letters are checked one by one. "-h" before "-x" does not spare the unknown option.
// An empty value, whether joined or given next, counts as a missing one. The -o and -b clash is
// found in either order and in either short or long form.
TEST(Options, MistakesArePrintedWithTheUsageLineAndTouchNothing) {
  const struct {
    std::vector<std::string> arguments;
    const char* line;
    // clang-format off
  } rows[] = {
      {{"-x", "a.aifc"},                        "Unknown option \"-x\"."},
      {{"-rx"},                                 "Unknown option \"-x\"."},
      {{"--colour", "a.aifc"},                  "Unknown option \"--colour\"."},
      {{"--recursive=yes"},                     "Unknown option \"--recursive=yes\"."},
      {{"-h", "-x"},                            "Unknown option \"-x\"."},
      {{"-o"},                                  "Option -o needs a folder."},
      {{"-o", ""},                              "Option -o needs a folder."},
      {{"--output-dir"},                        "Option -o needs a folder."},
      {{"--output-dir="},                       "Option -o needs a folder."},
      {{"-o", "out", "-b", "a.aifc"},           "Options -o and -b exclude each other."},
      {{"--beside", "--output-dir=out", "a"},   "Options -o and -b exclude each other."},
      {{"a.aifc", "--log"},                     "Option --log needs a file."},
      {{"--log", "", "a.aifc"},                 "Option --log needs a file."},
      {{"--log=", "a.aifc"},                    "Option --log needs a file."},
      {{"--logs=x", "a.aifc"},                  "Unknown option \"--logs=x\"."},
  };
  // clang-format on
  for (const auto& row : rows) {
    // A fresh platform per row keeps one row's console text or files from showing up in the next
    // row's checks.
    MemoryPlatform memory;
    memory.files.addFile("a.aifc", sampleInput());
    EXPECT_EQ(runQuennix(row.arguments, memory.platform), 2) << row.line;
    EXPECT_EQ(memory.console.text(), kBannerLine + row.line + "\r\n" + test::kUsageLine) << row.line;
    // Comparing the whole path list, not just the input's presence, shows that no output or log
    // file was created.
    EXPECT_EQ(memory.files.paths(), std::vector<std::string>{"a.aifc"}) << row.line;
  }
}

// Options are recognised wherever they stand until the first "--". After that, every argument,
// including a second "--" and "-o", becomes a mask. A lone "-" is a mask. Empty arguments are
// dropped outright. An option's value is taken from the next argument even when it starts with a
// dash ("-o -r" sets the folder to "-r"). A value may also be joined, as in "-oout". When -o
// appears twice, the later value wins.
TEST(Options, ArgumentsThatStartWithADashAreOptionsWhereverTheyStandUntilTwoDashes) {
  const struct {
    std::vector<std::string> arguments;
    bool recursive;
    std::optional<std::string> outputFolder;
    bool beside;
    std::vector<std::string> masks;
    // clang-format off
  } rows[] = {
      {{"a", "-r"},                         true,  {},      false, {"a"}},
      {{"snd", "-r", "-o", "out"},          true,  "out",   false, {"snd"}},
      {{"a", "-o", "out", "b", "-r", "--", "-o"}, true, "out", false, {"a", "b", "-o"}},
      {{"-r", "a"},                         true,  {},      false, {"a"}},
      {{"--recursive", "--beside", "a"},    true,  {},      true,  {"a"}},
      {{"-rb", "a", "b"},                   true,  {},      true,  {"a", "b"}},
      {{"-o", "out", "a"},                  false, "out",   false, {"a"}},
      {{"-oout", "a"},                      false, "out",   false, {"a"}},
      {{"-ro", "out", "a"},                 true,  "out",   false, {"a"}},
      {{"--output-dir", "out", "a"},        false, "out",   false, {"a"}},
      {{"--output-dir=out", "a"},           false, "out",   false, {"a"}},
      {{"-o", "one", "-o", "two", "a"},     false, "two",   false, {"a"}},
      {{"-o", "-r", "a"},                   false, "-r",    false, {"a"}},
      {{"--", "-r.aifc"},                   false, {},      false, {"-r.aifc"}},
      {{"-r", "--", "--", "-b"},            true,  {},      false, {"--", "-b"}},
      {{"-", "a"},                          false, {},      false, {"-", "a"}},
      {{"a", "-", "-r"},                    true,  {},      false, {"a", "-"}},
      {{"", "-r", "", "a", ""},             true,  {},      false, {"a"}},
  };
  // clang-format on
  for (const auto& row : rows) {
    ParsedCommandLine parsed = parseCommandLine(row.arguments);
    // The first and last arguments label a failing row. The empty check guards the indexing,
    // although no row here is empty.
    std::string what = row.arguments.empty() ? "" : row.arguments[0] + " " + row.arguments.back();
    // Google Test evaluates the streamed message only when the assertion fails, so the dereference
    // runs only when a mistake is actually present.
    ASSERT_FALSE(parsed.mistake) << what << ": " << *parsed.mistake;
    EXPECT_EQ(parsed.options.recursive, row.recursive) << what;
    EXPECT_EQ(parsed.options.outputFolder, row.outputFolder) << what;
    EXPECT_EQ(parsed.options.beside, row.beside) << what;
    EXPECT_EQ(parsed.options.masks, row.masks) << what;
  }
}

// These are plain flags that bundle with other letters. In "-uj 2" the bundle ends at "j", which
// then takes "2" from the next argument. A long flag given a joined value is refused as unknown,
// not read as true.
TEST(Options, UpdateAndDryRunAreTakenShortLongOrBundled) {
  const struct {
    std::vector<std::string> arguments;
    bool update;
    bool dryRun;
    // clang-format off
  } rows[] = {
      {{"-u", "a"},         true,  false},
      {{"a", "--update"},   true,  false},
      {{"-ru", "a"},        true,  false},
      {{"-uj", "2", "a"},   true,  false},
      {{"-n", "a"},         false, true},
      {{"a", "--dry-run"},  false, true},
      {{"-nu", "a"},        true,  true},
      {{"a"},               false, false},
  };
  // clang-format on
  for (const auto& row : rows) {
    ParsedCommandLine parsed = parseCommandLine(row.arguments);
    ASSERT_FALSE(parsed.mistake) << row.arguments[0] << ": " << *parsed.mistake;
    EXPECT_EQ(parsed.options.update, row.update) << row.arguments[0] << " " << row.arguments.back();
    EXPECT_EQ(parsed.options.dryRun, row.dryRun) << row.arguments[0] << " " << row.arguments.back();
  }
  EXPECT_EQ(parseCommandLine({"--update=yes", "a"}).mistake, "Unknown option \"--update=yes\".");
}

// The count must be decimal digits only, joined or given next. Leading zeros are allowed ("007"
// gives 7), 0 is accepted, and with no -j the default is 1. A value too large for the type is
// clamped to kMaxWorkers instead of failing. A sign, any trailing byte, an empty value, or a
// following letter or mask ("-jr", "-rj a", "--jobs a") all give the same mistake. That holds even
// when -j comes late, after other valid options.
TEST(Options, JobsTakeADecimalNumberJoinedOrNext) {
  const struct {
    std::vector<std::string> arguments;
    std::optional<unsigned> workers;  // none: "Option -j needs a number."
    // clang-format off
  } rows[] = {
      {{"-j", "2", "a"},        2},
      {{"-j2", "a"},            2},
      {{"--jobs", "8", "a"},    8},
      {{"--jobs=0", "a"},       0},
      {{"-rj2", "a"},           2},
      {{"a", "-j", "3"},        3},
      {{"-j", "007", "a"},      7},
      {{"-j", "99999999999999999999", "a"}, kMaxWorkers},
      {{"a"},                   1},
      {{"a", "-j"},             std::nullopt},
      {{"-j", "x", "a"},        std::nullopt},
      {{"-j", "-1", "a"},       std::nullopt},
      {{"-j", "", "a"},         std::nullopt},
      {{"-j", "2x", "a"},       std::nullopt},
      {{"--jobs=", "a"},        std::nullopt},
      {{"-jr", "a"},            std::nullopt},
      {{"-jx", "a"},            std::nullopt},
      {{"--jobs", "a"},         std::nullopt},
      {{"a", "--jobs"},         std::nullopt},
      {{"--jobs=-2", "a"},      std::nullopt},
      {{"-rj", "a"},            std::nullopt},
      {{"-o", "out", "a", "-j", "x"}, std::nullopt},
  };
  // clang-format on
  for (const auto& row : rows) {
    ParsedCommandLine parsed = parseCommandLine(row.arguments);
    std::string what = row.arguments[0] + " " + row.arguments.back();
    // Rows without a number expect exactly this one message and skip the value check.
    if (!row.workers) {
      EXPECT_EQ(parsed.mistake, "Option -j needs a number.") << what;
      continue;
    }
    ASSERT_FALSE(parsed.mistake) << what << ": " << *parsed.mistake;
    EXPECT_EQ(parsed.options.workers, *row.workers) << what;
  }
}

// An unset value means the choice is left to the terminals. Otherwise, whichever of --progress and
// --no-progress comes later wins, and "-t" beside them has no effect on the result. After "--",
// "--progress" is only a mask. Names must match exactly: "--progres" and any joined value are
// refused as unknown options.
TEST(Options, TheProgressLineIsAskedForOrRefusedByTheLaterOfTheTwo) {
  const struct {
    std::vector<std::string> arguments;
    std::optional<bool> progress;  // none: as the terminals stand
    // clang-format off
  } rows[] = {
      {{"a"},                                    std::nullopt},
      {{"--progress", "a"},                      true},
      {{"a", "--no-progress"},                   false},
      {{"--progress", "a", "--no-progress"},     false},
      {{"--no-progress", "--progress", "a"},     true},
      {{"-t", "--progress", "a"},                true},
      {{"--", "--progress"},                     std::nullopt},   // a mask
  };
  // clang-format on
  for (const auto& row : rows) {
    ParsedCommandLine parsed = parseCommandLine(row.arguments);
    ASSERT_FALSE(parsed.mistake) << row.arguments[0];
    EXPECT_EQ(parsed.options.progress, row.progress) << row.arguments[0] << " " << row.arguments.back();
  }
  for (const char* mistaken : {"--progress=yes", "--no-progress=1", "--progres"}) {
    EXPECT_EQ(parseCommandLine({mistaken, "a"}).mistake, "Unknown option \"" + std::string(mistaken) + "\".");
  }
}

// The log file is taken from the next argument even when that argument starts with a dash ("--log
// -r" logs to "-r"), or from a joined "=value". When the option is repeated, the last one counts.
// After "--", both "--log" and its would-be value are masks.
TEST(Options, TheLogFileIsTheNextArgumentOrJoinedAndTheLastOneCounts) {
  const struct {
    std::vector<std::string> arguments;
    std::optional<std::string> logFile;
    std::vector<std::string> masks;
    // clang-format off
  } rows[] = {
      {{"a"},                                 std::nullopt, {"a"}},
      {{"--log", "run.jsonl", "a"},           "run.jsonl",  {"a"}},
      {{"a", "--log=run.jsonl"},              "run.jsonl",  {"a"}},
      {{"--log", "-r", "a"},                  "-r",         {"a"}},
      {{"--log", "one", "--log=two", "a"},    "two",        {"a"}},
      {{"-t", "--log", "x", "a"},             "x",          {"a"}},
      {{"--", "--log", "x"},                  std::nullopt, {"--log", "x"}},
  };
  // clang-format on
  for (const auto& row : rows) {
    ParsedCommandLine parsed = parseCommandLine(row.arguments);
    ASSERT_FALSE(parsed.mistake) << row.arguments[0] << ": " << *parsed.mistake;
    EXPECT_EQ(parsed.options.logFile, row.logFile) << row.arguments[0] << " " << row.arguments.back();
    EXPECT_EQ(parsed.options.masks, row.masks) << row.arguments[0] << " " << row.arguments.back();
  }
}

}  // namespace
}  // namespace quennix
