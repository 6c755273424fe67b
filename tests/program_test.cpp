// The real program, run in a temporary directory: console bytes, output
// files and exit status.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <ctime>
#include <functional>
#include <regex>

#include "fixtures.h"
#include "posix_program.h"

namespace quennix {
namespace {

using test::AifcFields;
using test::Bytes;
using test::kBannerLine;
using test::lines;
using test::RunOptions;
using test::RunResult;
using test::TempDir;

using test::kUsageLine;

using test::BurnFields;
using test::burnFieldsOf;
using test::kSampleSummary;
using test::sampleInput;

// The name of the effective user's passwd entry, or "" when that user has none, which is also what
// the program writes for an unknown user.
std::string loginName() {
  struct passwd* entry = ::getpwuid(::geteuid());
  return entry != nullptr ? entry->pw_name : "";
}

// The date stamps the clock can have given from one reading to another, in
// the C locale: the local time of the tests, or UTC shifted by `eastOfUtc`
// seconds.
std::vector<std::string> stampsBetween(std::time_t before, std::time_t after,
                                       std::optional<long> eastOfUtc = std::nullopt) {
  // One candidate per second from `before` to `after`, both included: a run that spans two clock
  // seconds gives three stamps.
  std::vector<std::string> stamps;
  for (std::time_t t = before; t <= after; ++t) {
    std::tm moment{};
    if (eastOfUtc) {
      // The offset is added before gmtime_r, so UTC shifted by 9 * 3600 seconds is formatted as if
      // it were the local time nine hours east.
      std::time_t shifted = t + *eastOfUtc;
      ::gmtime_r(&shifted, &moment);
    } else {
      ::localtime_r(&t, &moment);
    }
    char text[64];
    std::strftime(text, sizeof text, "%B %d, %Y, %I:%M:%S %p", &moment);
    std::string stamp = text;
    // The hour begins two bytes after the second ", ": in "March 05, 2024, 09:07:09 AM" that is
    // the "0" of "09", which is erased to give "9:07:09 AM", while the day stays "05".
    std::size_t hour = stamp.find(", ", stamp.find(", ") + 1) + 2;
    if (stamp[hour] == '0') stamp.erase(hour, 1);  // the hour has no leading zero
    stamps.push_back(stamp);
  }
  return stamps;
}

bool contains(const std::vector<std::string>& texts, const std::string& text) {
  return std::find(texts.begin(), texts.end(), text) != texts.end();
}

// The options are taken by value, so setting the directory leaves the caller's copy unchanged.
RunResult runIn(const TempDir& dir, const std::vector<std::string>& arguments, RunOptions options = {}) {
  options.directory = dir.path;
  return test::runQuennix(arguments, options);
}

TEST(Program, UsageHelpVersionAndMistakesEndWithTheirStatusAndTouchNothing) {
  // Each text is checked whole in-process (batch_test.cpp, tree_test.cpp);
  // here, what the process shows: the text reaches standard output, nothing
  // goes to standard error, the status, and the sound file beside it left
  // alone.
  TempDir dir;
  test::writeFile(dir.file("a.aifc"), sampleInput());
  const struct {
    std::vector<std::string> arguments;
    std::string text;
    bool whole;  // the output is the text, or starts with it (the help)
    int status;
    // clang-format off
  } rows[] = {
      {{},               kBannerLine + kUsageLine,                                    true,  0},
      {{"", ""},         kBannerLine + kUsageLine,                                    true,  0},
      {{"--version"},    kBannerLine,                                                 true,  0},
      {{"-h"},           kBannerLine + kUsageLine + "\r\n",                            false, 0},
      {{"--help"},       kBannerLine + kUsageLine + "\r\n",                            false, 0},
      {{"-x", "a.aifc"}, kBannerLine + "Unknown option \"-x\".\r\n" + kUsageLine, true,  2},
      {{"-j", "x", "a.aifc"}, kBannerLine + "Option -j needs a number.\r\n" + kUsageLine, true, 2},
  };
  // clang-format on
  for (const auto& row : rows) {
    // This label names the row in failure messages; the row of two empty arguments is labelled by
    // its first, empty, word.
    const std::string what = row.arguments.empty() ? "no argument" : row.arguments[0];
    RunResult run = runIn(dir, row.arguments);
    if (row.whole) {
      EXPECT_EQ(run.output, row.text) << what;
    } else {
      EXPECT_TRUE(run.output.starts_with(row.text)) << what << ": " << run.output;
      EXPECT_NE(run.output.find("man quennix"), std::string::npos) << what;
    }
    EXPECT_EQ(run.status, row.status) << what;
    EXPECT_EQ(run.errors, "") << what;
    // Every row checks that the folder still holds only the input, so no row has written anything.
    EXPECT_EQ(test::filesIn(dir.path), std::vector<std::string>{"a.aifc"}) << what << ": nothing converted";
  }
}

TEST(Program, MasksThatFindNoFileGiveACountOfZero) {
  // Folders without files, and no file in the folder above ("..").
  TempDir dir;
  ::mkdir(dir.file("work").c_str(), 0755);
  ::mkdir(dir.file("work/folder.aifc").c_str(), 0755);
  ::symlink("folder.aifc", dir.file("work/link.aifc").c_str());
  // Every mask here finds nothing: a folder whose name ends in .aifc, a link to that folder, a
  // missing name or folder, ".", "..", "*" over a folder that holds only those, and a mask ending
  // in "/".
  RunOptions inWork;
  inWork.directory = dir.file("work");
  for (const char* mask :
       {"*.aifc", "folder.aifc", "link.aifc", "nothing.aifc", "missing/*.aifc", ".", "..", "*", "folder.aifc/"}) {
    RunResult run = test::runQuennix({mask}, inWork);
    EXPECT_EQ(run.output, kBannerLine + lines({"Find 0 files"})) << mask;
    EXPECT_EQ(run.status, 0) << mask;
  }
}

TEST(Program, ConvertsOneFileIntoItsFdaFile) {
  TempDir dir;
  // Seven sound bytes, an odd count.
  const Bytes sound = {1, 2, 3, 4, 5, 6, 7};
  test::writeFile(dir.file("song.aifc"), sampleInput(sound));
  RunOptions cLocale;
  cLocale.environment = {{"LC_ALL", "C"}};
  // The clock is read just before and just after the run, so the stamp in the output must be one
  // of the seconds between.
  std::time_t before = std::time(nullptr);
  RunResult run = runIn(dir, {"song.aifc"}, cLocale);
  std::time_t after = std::time(nullptr);
  EXPECT_EQ(run.output, kBannerLine + lines({"Find 1 files", "[1/1] song.aifc " + kSampleSummary + "done"}));
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.errors, "");

  Bytes fda = test::readFile(dir.file("song.fda"));
  BurnFields burn = burnFieldsOf(fda);
  EXPECT_EQ(burn.user, loginName());
  EXPECT_TRUE(contains(stampsBetween(before, after), burn.stamp)) << burn.stamp << " is no time of the run";
  // Here the expected info bytes are written out literally, where the later tests build them with
  // infoBytes.
  Bytes info28 = test::hexBytes("02 00 00 00 10 00 00 00 74 01 00 00 44 AC 00 00 00 00 00 00 FF FF FF FF 00 00 00 00");
  EXPECT_EQ(fda, test::expectedFda(burn.user, burn.stamp, info28, sound));
}

using test::infoBytes;

// Each row makes one input (and what stands around it) in the folder of one
// run of the real program over "*.aifc"; its line and what it leaves follow.
TEST(Program, EveryOutcomeOfOneFile) {
  using Make = std::function<void(const TempDir&, const std::string& name)>;
  struct Row {
    const char* name;
    Make make;
    std::string ending;             // after the prefix
    std::vector<std::string> left;  // the output names that exist afterwards
  };
  const Bytes valid = sampleInput({5, 6, 7, 8});
  // Makes a Make that writes the given bytes under the row's name.
  auto file = [](Bytes bytes) {
    return [bytes](const TempDir& dir, const std::string& name) { test::writeFile(dir.file(name), bytes); };
  };
  // Builds an input from AifcFields whose leadWord is 372, with one change applied.
  auto withFields = [](const std::function<void(AifcFields&)>& change) {
    AifcFields fields;
    fields.leadWord = 372;
    change(fields);
    return aifcFile(fields);
  };
  Bytes unknownLength = valid;  // a streaming writer's placeholder size
  std::fill(unknownLength.begin() + 60, unknownLength.begin() + 64, 0xFF);
  Bytes noSound =
      withFields([](AifcFields& f) { f.afterCommon = test::chunk("ANNO", test::bytesOf("text that is no sound")); });
  noSound.resize(noSound.size() - 18);  // the Sound Data chunk removed, the annotation last
  Bytes unpadded = valid;               // the Common chunk of size 23 without its pad byte
  unpadded.erase(unpadded.begin() + 55);
  Bytes cut = valid;  // the last two sound bytes are missing: zero-filled
  cut.resize(cut.size() - 2);
  const std::string summary = kSampleSummary;
  // clang-format off
  const Row rows[] = {
      {"dangling.aifc", [](const TempDir& d, const std::string& n) { ::symlink("nowhere", d.file(n).c_str()); },
       "Error open file.", {}},
      {"fifo.aifc",     [](const TempDir& d, const std::string& n) { ::mkfifo(d.file(n).c_str(), 0644); },
       "Error open file.", {}},
      {"zero.aifc",     [](const TempDir& d, const std::string& n) { ::symlink("/dev/zero", d.file(n).c_str()); },
       "Error open file.", {}},
      {"riff.aifc",     file(test::bytesOf("RIFF....WAVEfmt ")), "Unknown file format.", {}},
      {"nosound.aifc",  file(noSound),       "Unknown file format.", {}},
      {"unpadded.aifc", file(unpadded),      "Unknown file format.", {}},
      {"streamed.aifc", file(unknownLength), "Unknown file format.", {}},
      {"folder.aifc",   [&](const TempDir& d, const std::string& n) { test::writeFile(d.file(n), valid); ::mkdir(d.file("folder.fda").c_str(), 0755); },
       summary + "Error create file.", {"folder.fda"}},
      {"hard.aifc",     [&](const TempDir& d, const std::string& n) { test::writeFile(d.file(n), valid); ::link(d.file(n).c_str(), d.file("hard.fda").c_str()); },
       summary + "Error create file.", {"hard.fda"}},
      {"soft.aifc",     [&](const TempDir& d, const std::string& n) { test::writeFile(d.file(n), valid); ::symlink(n.c_str(), d.file("soft.fda").c_str()); },
       summary + "Error create file.", {"soft.fda"}},
      {"take.fda",      file(valid), summary + "Error create file.", {"take.fda"}},
      {"short.aifc",    file(cut),   summary + "done", {"short.fda"}},
      {"dir.old\\song",  file(valid), summary + "done", {"dir.fda"}},
      {"song",          file(valid), summary + "done", {"song.fda"}},
  };
  // clang-format on
  for (const Row& row : rows) {
    // Each row gets a folder of its own, so no row's outputs or leftovers can change another row's
    // result.
    TempDir dir;
    row.make(dir, row.name);
    RunResult run = runIn(dir, {row.name});
    // Each row is a run of its own over one name, so every line is "[1/1]".
    EXPECT_EQ(run.output, kBannerLine + lines({"Find 1 files", std::string("[1/1] ") + row.name + " " + row.ending}))
        << row.name;
    // Every row expects status 0, so the errors of a single file do not change the exit status
    // here.
    EXPECT_EQ(run.status, 0);
    std::vector<std::string> outputs;
    for (const std::string& name : test::filesIn(dir.path)) {
      if (name.ends_with(".fda")) outputs.push_back(name);
    }
    EXPECT_EQ(outputs, row.left) << row.name;
    // For create errors the input must be unchanged; in the hard row the output name is a hard
    // link to the input itself, so writing through that name would change the input.
    if (row.ending.ends_with("Error create file.")) {
      EXPECT_EQ(test::readFile(dir.file(row.name)), valid) << row.name << ": the input is left as it was";
    }
  }
  // A run of its own checks the zero fill: the input declares {5, 6, 7, 8} but holds {5, 6}, so
  // the output ends in {5, 6, 0, 0}.
  TempDir dir;
  test::writeFile(dir.file("short.aifc"), cut);
  runIn(dir, {"short.aifc"});
  Bytes fda = test::readFile(dir.file("short.fda"));
  EXPECT_EQ(Bytes(fda.end() - 4, fda.end()), (Bytes{5, 6, 0, 0}));
}

TEST(Program, WholeOutputFilesFollowTheFormat) {
  struct Row {
    const char* name;
    std::uint16_t leadWord, channels, sampleSize;
    Bytes sound;          // in the input
    std::size_t missing;  // declared sound bytes the input lacks, zero-filled
    const char* summary;
  };
  // clang-format off
  const Row rows[] = {
      {"r1.aifc", 372,   2,     16, {1, 2, 3, 4, 5, 6, 7}, 0, "(64.1kbps, 44.1kHz, 2ch)..."},
      {"r2.aifc", 743,   2,     16, {},                    0, "(128.0kbps, 44.1kHz, 2ch)..."},
      {"r3.aifc", 0,     1,     8,  {5, 6},                2, "(0.0kbps, 44.1kHz, 1ch)..."},
      {"r4.aifc", 500,   0,     16, {9},                   0, "(0.0kbps, 44.1kHz, 0ch)..."},
      {"r5.aifc", 65535, 65535, 24, {1, 2},                0, "(369926323.3kbps, 44.1kHz, 65535ch)..."},
      {"r6.aifc", 256,   1,     16, {},                    3, "(22.1kbps, 44.1kHz, 1ch)..."},
  };
  // clang-format on
  TempDir dir;
  // All six rows go into one folder and one run, so the lines follow the sorted names r1 to r6.
  std::vector<std::string> expectedLines = {"Find 6 files"};
  std::size_t position = 0;
  for (const Row& row : rows) {
    AifcFields fields;
    fields.leadWord = row.leadWord;
    fields.channels = row.channels;
    fields.sampleSize = row.sampleSize;
    fields.sound = row.sound;
    // The sound is first padded with the missing number of zero bytes, so aifcFile declares the
    // full size; then the input is cut by that many bytes. The r3 row declares four bytes and
    // holds two.
    fields.sound.resize(row.sound.size() + row.missing);
    Bytes input = aifcFile(fields);
    input.resize(input.size() - row.missing);
    test::writeFile(dir.file(row.name), input);
    expectedLines.push_back(test::entryPrefix(++position, 6, row.name) + row.summary + "done");
  }
  RunResult run = runIn(dir, {"*.aifc"});
  EXPECT_EQ(run.output, kBannerLine + lines(expectedLines));
  for (const Row& row : rows) {
    // The first two bytes of the name, such as "r1", give the output name "r1.fda".
    Bytes fda = test::readFile(dir.file(std::string(row.name).substr(0, 2) + ".fda"));
    BurnFields burn = burnFieldsOf(fda);
    EXPECT_EQ(burn.user, loginName());
    Bytes info28 = infoBytes(row.channels, row.sampleSize, row.leadWord, 44100);
    // expectedFda is given the count of missing bytes as well, which the output carries as zeros.
    EXPECT_EQ(fda, test::expectedFda(burn.user, burn.stamp, info28, row.sound, static_cast<std::uint32_t>(row.missing)))
        << row.name;
  }
}

TEST(Program, EverySampleRateIsStoredOrRefused) {
  TempDir dir;
  // Every rate row becomes one file in one run, so the count line covers all of them.
  std::vector<std::string> expectedLines = {"Find " + std::to_string(test::kSampleRateRows.size()) + " files"};
  auto nameOf = [](std::size_t i, const char* extension) {
    // The index is padded to two digits so that byte order matches row order: "rate-09" sorts
    // before "rate-10", while "rate-9" would sort after it.
    return std::string(i < 10 ? "rate-0" : "rate-") + std::to_string(i) + extension;
  };
  for (std::size_t i = 0; i < test::kSampleRateRows.size(); ++i) {
    const test::SampleRateRow& row = test::kSampleRateRows[i];
    std::string name = nameOf(i, ".aifc");
    AifcFields fields;
    fields.leadWord = 372;
    fields.sampleRate = row.bytes();
    fields.sound = {7};
    test::writeFile(dir.file(name), aifcFile(fields));
    expectedLines.push_back(test::entryPrefix(i + 1, test::kSampleRateRows.size(), name) + "(64.1kbps, " +
                            row.kilohertz + "kHz, 2ch)..." + (row.stored ? "done" : "Unsupported sample rate."));
  }
  RunResult run = runIn(dir, {"rate-*.aifc"});
  EXPECT_EQ(run.output, kBannerLine + lines(expectedLines));
  for (std::size_t i = 0; i < test::kSampleRateRows.size(); ++i) {
    const test::SampleRateRow& row = test::kSampleRateRows[i];
    std::string name = nameOf(i, ".fda");
    // A refused rate leaves no output behind.
    if (!row.stored) {
      EXPECT_FALSE(test::fileExists(dir.file(name))) << row.what;
      continue;
    }
    Bytes fda = test::readFile(dir.file(name));
    BurnFields burn = burnFieldsOf(fda);
    // The value in `stored` is the rate the output records, which infoBytes places among the
    // expected info bytes.
    EXPECT_EQ(fda, test::expectedFda(burn.user, burn.stamp, infoBytes(2, 16, 372, *row.stored), {7})) << row.what;
  }
}

// libfaketime moves the clock on by two seconds at every reading, so that
// each file's stamp is known in advance.
std::string fakeTimeLibrary() {
#if defined(__x86_64__)
  // The library's path for each supported architecture; on any other architecture the path is
  // empty and the test skips.
  const std::string path = "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1";
#elif defined(__aarch64__)
  const std::string path = "/usr/lib/aarch64-linux-gnu/faketime/libfaketime.so.1";
#else
  const std::string path;
#endif
  return !path.empty() && test::fileExists(path) ? path : "";
}

TEST(Program, EveryFileCarriesTheStampOfItsOwnConversion) {
  if (fakeTimeLibrary().empty()) GTEST_SKIP() << "libfaketime is not installed (.ci/run installs it)";
  if (test::underAddressSanitizer()) GTEST_SKIP() << "AddressSanitizer must be the first library loaded";
  if (!test::emulatorCommand().empty()) GTEST_SKIP() << "the emulator would take the preloaded library";
  TempDir dir;
  test::writeFile(dir.file("one.aifc"), sampleInput({1}));
  test::writeFile(dir.file("two.aifc"), sampleInput({2, 2}));
  RunOptions options;
  // The clock starts at a fixed moment and steps forward at each reading, and the time zone and
  // locale are fixed too, so each output's exact stamp can be written below; the two stamps differ
  // by one two-second step.
  options.environment = {{"LD_PRELOAD", fakeTimeLibrary()},
                         {"FAKETIME", "@2024-03-05 00:07:09 i2.0"},
                         {"FAKETIME_DONT_RESET", "1"},
                         {"TZ", "UTC0"},
                         {"LC_ALL", "C"}};
  RunResult run = runIn(dir, {"*.aifc"}, options);
  EXPECT_EQ(run.output, kBannerLine + lines({"Find 2 files", "[1/2] one.aifc " + kSampleSummary + "done",
                                             "[2/2] two.aifc " + kSampleSummary + "done"}));
  const struct {
    const char* name;
    const char* stamp;
    Bytes sound;
  } files[] = {{"one.fda", "March 05, 2024, 12:07:09 AM", {1}}, {"two.fda", "March 05, 2024, 12:07:11 AM", {2, 2}}};
  for (const auto& file : files) {
    EXPECT_EQ(test::readFile(dir.file(file.name)),
              test::expectedFda(loginName(), file.stamp, infoBytes(2, 16, 372, 44100), file.sound))
        << file.name << " should carry " << file.stamp;
  }
}

TEST(Program, WithoutALoginNameTheNameIsEmpty) {
  // An id that is checked below to have no passwd entry, so the run has no login name.
  constexpr int kUnknownUser = 54321;
  if (::geteuid() != 0) GTEST_SKIP() << "running as another user needs root";
  if (::getpwuid(kUnknownUser) != nullptr) GTEST_SKIP() << "user id " << kUnknownUser << " exists here";
  TempDir dir;
  ::chmod(dir.path.c_str(), 0777);
  test::writeFile(dir.file("song.aifc"), sampleInput({4, 3}));
  ::chmod(dir.file("song.aifc").c_str(), 0644);
  RunOptions options;
  options.userId = kUnknownUser;
  RunResult run = runIn(dir, {"song.aifc"}, options);
  EXPECT_EQ(run.output, kBannerLine + lines({"Find 1 files", "[1/1] song.aifc " + kSampleSummary + "done"}));
  Bytes fda = test::readFile(dir.file("song.fda"));
  BurnFields burn = burnFieldsOf(fda);
  EXPECT_EQ(burn.user, "");
  EXPECT_EQ(fda, test::expectedFda("", burn.stamp, infoBytes(2, 16, 372, 44100), {4, 3}));
}

TEST(Program, AConsoleThatCannotBeWrittenDoesNotStopTheRun) {
  TempDir dir;
  test::writeFile(dir.file("a.aifc"), sampleInput());
  test::writeFile(dir.file("b.aifc"), sampleInput());
  RunOptions options;
  // Standard output is a pipe with no reader; the run must still convert both files and end with
  // status 0.
  options.closedConsole = true;
  RunResult run = runIn(dir, {"*.aifc"}, options);
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(test::fileExists(dir.file("a.fda")));
  EXPECT_TRUE(test::fileExists(dir.file("b.fda")));
}

TEST(Program, ListsHiddenFilesAndSortsByByteValue) {
  // A name's control bytes sort by their value too; its line shows them as
  // "?" (the rule byte by byte: batch_test.cpp), its output has them.
  TempDir dir;
  // The name holds escape, carriage return, line feed and DEL bytes besides a two-byte UTF-8
  // letter; its line shows each of the four control bytes as "?" and keeps the UTF-8 bytes, while
  // the output name keeps every byte.
  const std::string control = "\x1B[2Jd\rb\nc\x7F\xC3\xA9.aifc";
  for (const std::string& name : {std::string("b.aifc"), std::string("B.aifc"), std::string(".h.aifc"),
                                  std::string("a.aifc"), std::string("a.aifcx"), std::string("100%d %s.aifc"), control})
    test::writeFile(dir.file(name), sampleInput());
  RunResult run = runIn(dir, {"*.aifc"});
  // Byte order sorts the control name (0x1B) first, then ".h" (0x2E), "100%d" (0x31), "B" (0x42),
  // "a" and "b"; "a.aifcx" does not end in .aifc, which leaves six files. The "%d %s" name is
  // shown as it is.
  EXPECT_EQ(
      run.output,
      kBannerLine + lines({"Find 6 files", "[1/6] ?[2Jd?b?c?\xC3\xA9.aifc " + kSampleSummary + "done",
                           "[2/6] .h.aifc " + kSampleSummary + "done", "[3/6] 100%d %s.aifc " + kSampleSummary + "done",
                           "[4/6] B.aifc " + kSampleSummary + "done", "[5/6] a.aifc " + kSampleSummary + "done",
                           "[6/6] b.aifc " + kSampleSummary + "done"}));
  EXPECT_TRUE(test::fileExists(dir.file(".h.fda")));
  EXPECT_TRUE(test::fileExists(dir.file("100%d %s.fda")));
  EXPECT_TRUE(test::fileExists(dir.file("\x1B[2Jd\rb\nc\x7F\xC3\xA9.fda")));
}

TEST(Program, WildcardsAndLiteralBytesOfAMask) {
  TempDir dir;
  // None of the five files is a sound, so only the count line after the banner is checked.
  for (const char* name : {"a1.aifc", "a22.aifc", "[ab].aifc", "a\\b.aifc", "x.AIFC"})
    test::writeFile(dir.file(name), test::bytesOf("not a sound file"));
  const struct {
    const char* mask;
    int count;
  } rows[] = {{"a?.aifc", 1}, {"a*.aifc", 3}, {"[ab].aifc", 1}, {"a\\b.aifc", 1}, {"*.aifc", 4},
              {"*", 5},       {"*.AIFC", 1},  {"?", 0},         {"**a*?*", 4}};
  for (const auto& row : rows) {
    RunResult run = runIn(dir, {row.mask});
    // The count line must start right after the banner; only the next 16 bytes are searched.
    EXPECT_EQ(run.output.substr(kBannerLine.size(), 16).find("Find " + std::to_string(row.count) + " files"), 0u)
        << row.mask << ": " << run.output;
  }
}

// The rule's cases are checked in-process (batch_test.cpp); here, that a
// real output file, made hidden or under a temporary name, is known again at
// its name by its identity on the system.
void expectTheRunKnowsItsOwnOutputByItsIdentity(bool withoutProc) {
  // Both inputs are named a.aifc and both map to ./a.fda, so the second entry meets the output the
  // run itself has just made.
  TempDir dir;
  ::mkdir(dir.file("d1").c_str(), 0755);
  ::mkdir(dir.file("d2").c_str(), 0755);
  test::writeFile(dir.file("d1/a.aifc"), sampleInput({3}));
  test::writeFile(dir.file("d2/a.aifc"), sampleInput({4, 4}));
  RunOptions options;
  options.withoutProc = withoutProc;
  RunResult run = runIn(dir, {"d1/a.aifc", "d2/a.aifc"}, options);
  EXPECT_EQ(run.output, kBannerLine + lines({"Find 2 files", "[1/2] a.aifc " + kSampleSummary + "done",
                                             "[2/2] a.aifc " + kSampleSummary + "Error create file."}));
  // A last byte of 3 is the first input's sound, so the second entry did not replace the first
  // entry's output.
  EXPECT_EQ(test::readFile(dir.file("a.fda")).back(), 3) << "the first entry's output stays";
  EXPECT_EQ(test::filesIn(dir.path), (std::vector<std::string>{"a.fda", "d1", "d2"}));
}

TEST(Program, TheRunKnowsItsOwnHiddenOutputByTheIdentityTheSystemGivesIt) {
  expectTheRunKnowsItsOwnOutputByItsIdentity(false);
}

TEST(Program, TheRunKnowsItsOwnNamedTemporaryOutputByTheIdentityTheSystemGivesIt) {
  if (::geteuid() != 0) GTEST_SKIP() << "hiding /proc needs root";
  if (!test::emulatorCommand().empty()) GTEST_SKIP() << "the emulator needs /proc to start";
  expectTheRunKnowsItsOwnOutputByItsIdentity(true);
}

TEST(Program, EachFileIsListedOnceWhateverThePathThatFindsIt) {
  TempDir dir;
  test::writeFile(dir.file("a.aifc"), sampleInput());
  test::writeFile(dir.file("b.aifc"), sampleInput());
  ::link(dir.file("b.aifc").c_str(), dir.file("c.aifc").c_str());
  ::symlink("a.aifc", dir.file("link.aifc").c_str());
  // a.aifc is reached as a name, as ./a.aifc and through a link, and b.aifc by its absolute path
  // and through a hard link named c.aifc; each file is still listed once, under the name shown
  // here.
  RunResult run = runIn(dir, {"a.aifc", "./a.aifc", "*.aifc", dir.file("b.aifc")});
  EXPECT_EQ(run.output, kBannerLine + lines({"Find 2 files", "[1/2] a.aifc " + kSampleSummary + "done",
                                             "[2/2] b.aifc " + kSampleSummary + "done"}));
}

TEST(Program, AMaskWithADirectoryReadsThereAndWritesHere) {
  TempDir dir;
  ::mkdir(dir.file("in").c_str(), 0755);
  ::mkdir(dir.file("in/deeper.aifc").c_str(), 0755);
  test::writeFile(dir.file("in/song.aifc"), sampleInput());
  RunResult run = runIn(dir, {"in/*.aifc"});
  EXPECT_EQ(run.output, kBannerLine + lines({"Find 1 files", "[1/1] song.aifc " + kSampleSummary + "done"}));
  EXPECT_TRUE(test::fileExists(dir.file("song.fda")));
  EXPECT_FALSE(test::fileExists(dir.file("in/song.fda")));
  // The absolute path of the same input gives the same lines, and the output still goes to the
  // working folder.
  RunResult absolute = runIn(dir, {dir.file("in/song.aifc")});
  EXPECT_EQ(absolute.output, run.output);
}

bool isRegularFile(const std::string& path) {
  struct stat st;
  // lstat does not follow links, so a link counts as no regular file even when it leads to one.
  return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

TEST(Program, OptionsStandAnywhereBeforeTwoDashes) {
  // a.aifc and sub/a.aifc, and files named -r and -.
  const struct {
    std::vector<std::string> arguments;
    std::vector<std::string> shown;
    std::vector<std::string> outputs;
    // clang-format off
  } rows[] = {
      {{"a.aifc", "-r"},                 {"a.aifc", "sub/a.aifc"}, {"a.fda", "sub/a.fda"}},
      {{"-r", "a.aifc"},                 {"a.aifc", "sub/a.aifc"}, {"a.fda", "sub/a.fda"}},
      {{"sub", "-r", "-o", "out"},       {"a.aifc"},               {"out/a.fda"}},
      {{"-r", "-o", "out", "sub"},       {"a.aifc"},               {"out/a.fda"}},
      {{"-o", "out", "--", "-r"},        {"-r"},                   {"out/-r.fda"}},
      {{"--", "-r", "-o", "out"},        {"-r"},                   {"-r.fda"}},
      {{"-", "-o", "out"},               {"-"},                    {"out/-.fda"}},
      {{"a.aifc", "--", "-", "--"},      {"a.aifc", "-"},          {"-.fda", "a.fda"}},
  };
  // clang-format on
  for (const auto& row : rows) {
    TempDir dir;
    ::mkdir(dir.file("sub").c_str(), 0755);
    // Every row starts from the same four files: a.aifc, sub/a.aifc, and files named "-r" and "-".
    for (const char* name : {"a.aifc", "sub/a.aifc", "-r", "-"}) test::writeFile(dir.file(name), sampleInput());
    std::string what;
    for (const std::string& argument : row.arguments) what += argument + " ";
    RunResult run = runIn(dir, row.arguments);
    std::vector<std::string> expected = {"Find " + std::to_string(row.shown.size()) + " files"};
    for (std::size_t i = 0; i < row.shown.size(); ++i) {
      // After "--" every word names a file: in {"--", "-r", "-o", "out"} only "-r" exists, so its
      // output goes beside it, and a second "--" names a missing file.
      expected.push_back(test::entryPrefix(i + 1, row.shown.size(), row.shown[i]) + kSampleSummary + "done");
    }
    EXPECT_EQ(run.output, kBannerLine + lines(expected)) << what;
    EXPECT_EQ(run.status, 0) << what;
    std::vector<std::string> outputs;
    for (const std::string& path : test::filesBelow(dir.path)) {
      // filesBelow sorts the paths, which is why "-.fda" comes before "a.fda".
      if (path.ends_with(".fda")) outputs.push_back(path);
    }
    EXPECT_EQ(outputs, row.outputs) << what;
  }
}

TEST(Program, NamesHoldingAStarAreFoundByTheMasksThatMatchThem) {
  const std::vector<std::string> inputs = {"*.aifc", "a*b.aifc", "plain.aifc", "x*.aifc"};
  const struct {
    const char* mask;
    std::vector<std::string> shown;
    // clang-format off
  } rows[] = {
      {"*",        {"*.aifc", "a*b.aifc", "plain.aifc", "x*.aifc"}},
      {"a*",       {"a*b.aifc"}},
      {"x*",       {"x*.aifc"}},
      {"*.aifc",   {"*.aifc", "a*b.aifc", "plain.aifc", "x*.aifc"}},
      {"**.aifc",  {"*.aifc", "a*b.aifc", "plain.aifc", "x*.aifc"}},
      {"a*b.aifc", {"a*b.aifc"}},
      {"?.aifc",   {"*.aifc"}},
  };
  // clang-format on
  for (const auto& row : rows) {
    TempDir dir;
    for (const std::string& name : inputs) test::writeFile(dir.file(name), sampleInput());
    RunResult run = runIn(dir, {row.mask});
    std::vector<std::string> expected = {"Find " + std::to_string(row.shown.size()) + " files"};
    std::vector<std::string> files = inputs;
    for (std::size_t i = 0; i < row.shown.size(); ++i) {
      expected.push_back(test::entryPrefix(i + 1, row.shown.size(), row.shown[i]) + kSampleSummary + "done");
      // The 5 bytes of ".aifc" are dropped and ".fda" added, so each input shown is expected to
      // gain its output in the folder.
      files.push_back(row.shown[i].substr(0, row.shown[i].size() - 5) + ".fda");
    }
    std::sort(files.begin(), files.end());
    EXPECT_EQ(run.output, kBannerLine + lines(expected)) << row.mask;
    EXPECT_EQ(test::filesIn(dir.path), files) << row.mask;
  }
}

TEST(Program, ALinkNamedLikeAnOutputCountsOnceAtItsFilesOwnPlace) {
  // a.fda is a link to b.aifc: '*' finds b.aifc twice, and a.aifc's output
  // replaces the link.
  TempDir dir;
  const Bytes a = sampleInput({1});
  const Bytes b = sampleInput({2, 2});
  test::writeFile(dir.file("a.aifc"), a);
  test::writeFile(dir.file("b.aifc"), b);
  ::symlink("b.aifc", dir.file("a.fda").c_str());
  // The mask "*" also matches a.fda, a link to b.aifc; b.aifc is still listed once, under its own
  // name.
  RunResult run = runIn(dir, {"*"});
  EXPECT_EQ(run.output, kBannerLine + lines({"Find 2 files", "[1/2] a.aifc " + kSampleSummary + "done",
                                             "[2/2] b.aifc " + kSampleSummary + "done"}));
  EXPECT_EQ(test::filesIn(dir.path), (std::vector<std::string>{"a.aifc", "a.fda", "b.aifc", "b.fda"}));
  // a.aifc's output replaced the link with a regular file, while b.aifc itself (line below) is
  // untouched.
  EXPECT_TRUE(isRegularFile(dir.file("a.fda")));
  Bytes aFda = test::readFile(dir.file("a.fda"));
  Bytes bFda = test::readFile(dir.file("b.fda"));
  BurnFields burn = burnFieldsOf(aFda);
  EXPECT_EQ(aFda, test::expectedFda(burn.user, burn.stamp, infoBytes(2, 16, 372, 44100), {1}));
  burn = burnFieldsOf(bFda);
  EXPECT_EQ(bFda, test::expectedFda(burn.user, burn.stamp, infoBytes(2, 16, 372, 44100), {2, 2}));
  EXPECT_EQ(test::readFile(dir.file("a.aifc")), a);
  EXPECT_EQ(test::readFile(dir.file("b.aifc")), b);
}

TEST(Program, WhatStandsAtTheOutputNameIsReplacedNeverWrittenThrough) {
  TempDir dir;
  TempDir elsewhere;
  const Bytes target = test::bytesOf("a file the link points to");
  test::writeFile(elsewhere.file("target"), target);
  test::writeFile(dir.file("d.aifc"), sampleInput());
  ::mkdir(dir.file("d.fda").c_str(), 0755);
  test::writeFile(dir.file("full.aifc"), sampleInput());
  ::symlink("/dev/full", dir.file("full.fda").c_str());
  test::writeFile(dir.file("link.aifc"), sampleInput());
  ::symlink(elsewhere.file("target").c_str(), dir.file("link.fda").c_str());
  test::writeFile(dir.file("pipe.aifc"), sampleInput());
  ::mkfifo(dir.file("pipe.fda").c_str(), 0644);  // no reader: must not hang
  // d.fda is a folder, full.fda a link to /dev/full, link.fda a link to a file in another folder,
  // and pipe.fda a FIFO with no reader; only the folder gives an error.
  RunResult run = runIn(dir, {"*.aifc"});
  EXPECT_EQ(run.output, kBannerLine + lines({"Find 4 files", "[1/4] d.aifc " + kSampleSummary + "Error create file.",
                                             "[2/4] full.aifc " + kSampleSummary + "done",
                                             "[3/4] link.aifc " + kSampleSummary + "done",
                                             "[4/4] pipe.aifc " + kSampleSummary + "done"}));
  EXPECT_EQ(run.status, 0);
  for (const char* name : {"full.fda", "link.fda", "pipe.fda"}) EXPECT_TRUE(isRegularFile(dir.file(name))) << name;
  // The file the link led to still holds its bytes, so the output replaced the link and did not
  // write through it.
  EXPECT_EQ(test::readFile(elsewhere.file("target")), target);
  EXPECT_EQ(test::filesIn(dir.path), (std::vector<std::string>{"d.aifc", "d.fda", "full.aifc", "full.fda", "link.aifc",
                                                               "link.fda", "pipe.aifc", "pipe.fda"}));
}

mode_t modeOf(const std::string& path) {
  struct stat st;
  // stat follows links; the permission and special bits are returned, or 0 when the path cannot be
  // read.
  return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

TEST(Program, ANewOutputTakesTheUmaskAReplacedOneKeepsItsMode) {
  TempDir dir;
  test::writeFile(dir.file("new.aifc"), sampleInput());
  test::writeFile(dir.file("private.aifc"), sampleInput());
  test::writeFile(dir.file("private.fda"), test::bytesOf("an earlier output"));
  ::chmod(dir.file("private.fda").c_str(), 0600);
  // The umask is set in the test process because the child inherits it across fork and exec; it is
  // restored right after the run.
  mode_t previous = ::umask(027);  // inherited by the run
  RunResult run = runIn(dir, {"*.aifc"});
  ::umask(previous);
  EXPECT_EQ(run.output, kBannerLine + lines({"Find 2 files", "[1/2] new.aifc " + kSampleSummary + "done",
                                             "[2/2] private.aifc " + kSampleSummary + "done"}));
  EXPECT_EQ(modeOf(dir.file("new.fda")), 0640u);
  // An output that replaces an earlier file keeps that file's 0600, whatever the umask.
  EXPECT_EQ(modeOf(dir.file("private.fda")), 0600u);
}

constexpr int kOtherUser = 54321;

// A run over kept.aifc whose output name holds a file of `mode`, as
// `userId` (-1: the tests' own user): the name keeps it.
void expectAKeptOutput(mode_t mode, int userId) {
  // The folder is open to every user, so only the file's own mode can keep the name from being
  // replaced.
  TempDir dir;
  ::chmod(dir.path.c_str(), 0777);
  test::writeFile(dir.file("kept.aifc"), sampleInput());
  ::chmod(dir.file("kept.aifc").c_str(), 0644);
  test::writeFile(dir.file("kept.fda"), test::bytesOf("read-only"));
  ::chmod(dir.file("kept.fda").c_str(), mode);
  RunOptions options;
  options.userId = userId;
  RunResult run = runIn(dir, {"kept.aifc"}, options);
  EXPECT_EQ(run.output,
            kBannerLine + lines({"Find 1 files", "[1/1] kept.aifc " + kSampleSummary + "Error create file."}))
      << std::oct << mode;
  // The file kept its bytes, and with them the name.
  EXPECT_EQ(test::readFile(dir.file("kept.fda")), test::bytesOf("read-only")) << std::oct << mode;
}

TEST(Program, AnOutputNameWithoutAnyWritePermissionIsKept) {
  // No write permission for anyone: kept for every user, root included.
  expectAKeptOutput(0444, -1);
}

TEST(Program, AnotherUsersOutputIsKeptFromAUserWhoMayNotWriteItAndKeepsItsOwnerWhenRootReplacesIt) {
  if (::geteuid() != 0) GTEST_SKIP() << "running as another user, and replacing another user's file, need root";
  // Writable by its owner alone: kept for any other user but root.
  expectAKeptOutput(0555, kOtherUser);
  expectAKeptOutput(0644, kOtherUser);

  TempDir dir;
  test::writeFile(dir.file("owned.aifc"), sampleInput());
  test::writeFile(dir.file("owned.fda"), test::bytesOf("another user's output"));
  // The earlier output belongs to the other user, with mode 0640, before a run as root replaces
  // it.
  ASSERT_EQ(::chown(dir.file("owned.fda").c_str(), kOtherUser, kOtherUser), 0);
  ::chmod(dir.file("owned.fda").c_str(), 0640);
  RunResult run = runIn(dir, {"owned.aifc"});
  EXPECT_EQ(run.output, kBannerLine + lines({"Find 1 files", "[1/1] owned.aifc " + kSampleSummary + "done"}));
  struct stat st;
  ASSERT_EQ(::stat(dir.file("owned.fda").c_str(), &st), 0);
  // The replaced file still belongs to the other user and keeps its mode.
  EXPECT_EQ(st.st_uid, static_cast<uid_t>(kOtherUser));
  EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST(Program, AFailedRewriteKeepsTheEarlierOutputAndLeavesNoTemporaryFile) {
  TempDir dir;
  const Bytes earlier = test::bytesOf("the output of an earlier run");
  test::writeFile(dir.file("big.aifc"), sampleInput(Bytes(5000, 7)));
  test::writeFile(dir.file("big.fda"), earlier);
  test::writeFile(dir.file("new.aifc"), sampleInput(Bytes(5000, 8)));
  test::writeFile(dir.file("small.aifc"), sampleInput({1}));
  RunOptions options;
  // 4096 bytes: the 5000 sound bytes of big.aifc and new.aifc exceed it, the single byte of
  // small.aifc does not.
  options.fileSizeLimit = 4096;  // the head fits, the sound bytes do not
  RunResult run = runIn(dir, {"*.aifc"}, options);
  EXPECT_EQ(run.output, kBannerLine + lines({"Find 3 files", "[1/3] big.aifc " + kSampleSummary + "Error write file.",
                                             "[2/3] new.aifc " + kSampleSummary + "Error write file.",
                                             "[3/3] small.aifc " + kSampleSummary + "done"}));
  EXPECT_EQ(test::readFile(dir.file("big.fda")), earlier);
  // new.aifc leaves no file at all, and nothing else is left beside the outputs.
  EXPECT_EQ(test::filesIn(dir.path),
            (std::vector<std::string>{"big.aifc", "big.fda", "new.aifc", "small.aifc", "small.fda"}));
}

// A folder on a file system of 256 KiB, mounted in this test's own mount
// namespace (so that nothing outside sees it, and it goes with the test).
struct SmallDisk {
  explicit SmallDisk(const std::string& folder) : path(folder) {
    ::mkdir(path.c_str(), 0755);
    // unshare changes the mount namespace of the test process itself, for the rest of its life;
    // making "/" recursively private keeps the tmpfs from showing outside that namespace.
    mounted = ::unshare(CLONE_NEWNS) == 0 && ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
              ::mount("tmpfs", path.c_str(), "tmpfs", 0, "size=256k") == 0;
  }
  ~SmallDisk() {
    // A detached unmount succeeds even while something in the folder is still open.
    if (mounted) ::umount2(path.c_str(), MNT_DETACH);
  }
  std::string path;
  bool mounted = false;
};

TEST(Program, AFullDiskKeepsTheEarlierOutputAndLeavesNoTemporaryFile) {
  if (::geteuid() != 0) GTEST_SKIP() << "mounting a small file system needs root";
  TempDir dir;
  SmallDisk disk(dir.file("disk"));
  if (!disk.mounted) GTEST_SKIP() << "cannot mount a tmpfs here";
  const Bytes earlier = test::bytesOf("the output of an earlier run");
  test::writeFile(dir.file("disk/big.fda"), earlier);
  // 400 KiB of sound on a disk of 256 KiB, so the write must fail before the output is whole.
  test::writeFile(dir.file("big.aifc"), sampleInput(Bytes(400 << 10, 7)));  // more than the disk holds
  test::writeFile(dir.file("small.aifc"), sampleInput({1}));
  RunOptions options;
  options.directory = dir.file("disk");
  // The run works in the small disk, where its outputs go, and reads its inputs from the folder
  // above.
  RunResult run = test::runQuennix({"../*.aifc"}, options);
  EXPECT_EQ(run.output, kBannerLine + lines({"Find 2 files", "[1/2] big.aifc " + kSampleSummary + "Error write file.",
                                             "[2/2] small.aifc " + kSampleSummary + "done"}));
  EXPECT_EQ(test::readFile(dir.file("disk/big.fda")), earlier);
  EXPECT_EQ(test::filesIn(dir.file("disk")), (std::vector<std::string>{"big.fda", "small.fda"}));
}

TEST(Program, TwoRunsWritingTheSameOutputLeaveOneWholeFile) {
  // A conversion starts first; another one of the same output name starts
  // while the first one's output is open, and ends before it.
  struct Source {
    const char* path;
    std::uint16_t channels;
    std::size_t soundSize;
    std::uint8_t fill;
  };
  // The two inputs differ in channels, size and fill byte, so the output's last byte tells which
  // run's file stands.
  const Source sources[] = {{"one/take.aifc", 2, 64 << 10, 1}, {"two/take.aifc", 1, 16 << 10, 2}};
  TempDir dir;
  for (const char* folder : {"one", "two", "out"}) ::mkdir(dir.file(folder).c_str(), 0755);
  for (const Source& source : sources) {
    AifcFields fields;
    fields.leadWord = 372;
    fields.channels = source.channels;
    fields.sound = Bytes(source.soundSize, source.fill);
    test::writeFile(dir.file(source.path), aifcFile(fields));
  }
  RunOptions options;
  options.directory = dir.file("out");
  RunOptions held = options;
  held.stopAfterCreate = 1;  // held while its output is open
  test::RunningQuennix first = test::startQuennix({std::string("../") + sources[0].path}, held);
  // The first run must be stopped with its output open before the second starts; otherwise the
  // overlap never happens.
  ASSERT_TRUE(test::waitUntilStopped(first));
  test::RunningQuennix second = test::startQuennix({std::string("../") + sources[1].path}, options);
  EXPECT_EQ(test::finishQuennix(second).status, 0);
  ::kill(first.pid, SIGCONT);
  EXPECT_EQ(test::finishQuennix(first).status, 0);

  Bytes fda = test::readFile(dir.file("out/take.fda"));
  ASSERT_FALSE(fda.empty());
  // Either run may win, as long as the file it left is whole.
  const Source* source = fda.back() == sources[0].fill ? &sources[0] : &sources[1];
  BurnFields burn = burnFieldsOf(fda);
  Bytes expected = test::expectedFda(burn.user, burn.stamp, infoBytes(source->channels, 16, 372, 44100),
                                     Bytes(source->soundSize, source->fill));
  EXPECT_TRUE(fda == expected) << "not the whole file of " << source->path << ": " << fda.size() << " bytes";
  // Only the output's name is left, with no temporary file from either run.
  EXPECT_EQ(test::filesIn(dir.file("out")), std::vector<std::string>{"take.fda"});
}

// Whether the program can be run with named temporary files: hiding /proc
// needs root, and the emulator needs /proc to start.
bool namedTemporaryFilesCanBeForced() { return ::geteuid() == 0 && test::emulatorCommand().empty(); }

struct SignalDuringTheCopy {
  int signal;
  bool replacing;    // an earlier output stands at the name
  bool ignored;      // the parent set the signal to be ignored: the run goes on
  bool withoutProc;  // named temporary files, which the signal handler removes
};

// A signal comes while the second file's output is open (the run stops
// itself there): nothing of that output stays, and its name keeps what it
// held.
void expectASignalDuringTheCopyLeavesNothing(const SignalDuringTheCopy& row) {
  const Bytes earlier = test::bytesOf("the output of an earlier run");
  std::string what = std::string(strsignal(row.signal)) + (row.replacing ? ", replacing" : ", fresh") +
                     (row.ignored ? ", ignored" : "") + (row.withoutProc ? ", without /proc" : "");
  TempDir dir;
  ::mkdir(dir.file("out").c_str(), 0755);
  test::writeFile(dir.file("a.aifc"), sampleInput());
  test::writeFile(dir.file("long.aifc"), sampleInput(Bytes(100000, 5)));
  if (row.replacing) test::writeFile(dir.file("out/long.fda"), earlier);
  RunOptions options;
  options.directory = dir.file("out");
  if (row.ignored) options.ignoredSignals = {row.signal};
  options.withoutProc = row.withoutProc;
  // 2 stops the run at long.aifc's output, after a.aifc's output is done.
  options.stopAfterCreate = 2;
  test::RunningQuennix running = test::startQuennix({"../a.aifc", "../long.aifc"}, options);
  ASSERT_TRUE(test::waitUntilStopped(running)) << what << ": the run never started its output";
  ::kill(running.pid, row.signal);
  ::kill(running.pid, SIGCONT);
  RunResult run = test::finishQuennix(running);
  const std::string firstLine = "[1/2] a.aifc " + kSampleSummary + "done\r\n";
  if (row.ignored) {
    EXPECT_EQ(run.status, 0) << what;
    EXPECT_TRUE(run.output.ends_with("...done\r\n")) << what << ": " << run.output;
    EXPECT_EQ(test::filesIn(dir.file("out")), (std::vector<std::string>{"a.fda", "long.fda"})) << what;
    return;
  }
  // A run ended by the signal reports 128 plus its number.
  EXPECT_EQ(run.status, 128 + row.signal) << what << ": the run should still have been copying";
  // The output ends after a.aifc's line; no part of long.aifc's line is written.
  EXPECT_EQ(run.output, kBannerLine + "Find 2 files\r\n" + firstLine) << what << ": every ended line, and no more";
  std::vector<std::string> left = {"a.fda"};
  if (row.replacing) left.push_back("long.fda");
  EXPECT_EQ(test::filesIn(dir.file("out")), left) << what;
  if (row.replacing) {
    EXPECT_EQ(test::readFile(dir.file("out/long.fda")), earlier) << what;
  }
}

TEST(Program, ASignalOrAKillDuringTheCopyLeavesNothingAndTheNameAsItWas) {
  // Each row gives the signal, whether an earlier output stands, whether the signal is ignored,
  // and whether /proc is present; SIGKILL leaves no chance to clean up, yet must still leave
  // nothing behind.
  const SignalDuringTheCopy rows[] = {
      {SIGTERM, false, false, false}, {SIGINT, true, false, false},   {SIGHUP, false, false, false},
      {SIGUSR1, true, false, false},  {SIGKILL, false, false, false}, {SIGKILL, true, false, false},
      {SIGTERM, true, true, false},
  };
  for (const auto& row : rows) expectASignalDuringTheCopyLeavesNothing(row);
}

TEST(Program, ASignalDuringTheCopyToANamedTemporaryFileLeavesNothingAndTheNameAsItWas) {
  if (!namedTemporaryFilesCanBeForced()) GTEST_SKIP() << "hiding /proc needs root, and the emulator needs /proc";
  for (const SignalDuringTheCopy& row :
       {SignalDuringTheCopy{SIGTERM, false, false, true}, {SIGINT, true, false, true}}) {
    expectASignalDuringTheCopyLeavesNothing(row);
  }
}

// The temporary files left below `root`.
std::vector<std::string> temporaryFilesBelow(const std::string& root) {
  std::vector<std::string> left;
  for (const std::string& path : test::pathsBelow(root)) {
    // With no '/' in the path, rfind gives npos, and npos + 1 wraps to 0, so the whole path is the
    // name.
    std::string name = path.substr(path.rfind('/') + 1);
    if (name.starts_with(".quennix-") && name.ends_with(".tmp")) left.push_back(path);
  }
  return left;
}

TEST(Program, EverySignalThatEndsTheRunRemovesItsTemporaryFileAndTheFoldersMadeForIt) {
  if (!namedTemporaryFilesCanBeForced()) GTEST_SKIP() << "hiding /proc needs root and no emulator";
  const Bytes earlier = test::bytesOf("the output of an earlier run");
  // Less common and real-time signals beside SIGTERM, so that every signal that ends the run is
  // handled, not only the usual ones.
  const int signals[] = {SIGPWR, SIGIO, SIGSTKFLT, SIGRTMIN, SIGRTMIN + 5, SIGRTMAX, SIGTERM};
  for (int signal : signals) {
    const std::string what = std::to_string(signal) + " (" + strsignal(signal) + ")";
    // One output replacing an earlier one in a folder that stands, and one
    // of a tree for which -o makes out/a/b/sub, in a folder out that stands.
    TempDir dir;
    for (const char* folder : {"flat", "in", "in/sub", "out"}) ::mkdir(dir.file(folder).c_str(), 0755);
    test::writeFile(dir.file("long.aifc"), sampleInput());
    test::writeFile(dir.file("flat/long.fda"), earlier);
    test::writeFile(dir.file("in/sub/long.aifc"), sampleInput());
    const struct {
      std::vector<std::string> arguments;
      const char* writingIn;  // the output's folder
    } runs[] = {{{"-o", "flat", "long.aifc"}, "flat"}, {{"-r", "-o", "out/a/b", "in"}, "out/a/b/sub"}};
    for (const auto& each : runs) {
      RunOptions options;
      options.directory = dir.path;
      options.withoutProc = true;
      options.stopAfterCreate = 1;
      test::RunningQuennix running = test::startQuennix(each.arguments, options);
      ASSERT_TRUE(test::waitUntilStopped(running)) << what << ": " << each.writingIn;
      // A temporary file must stand before the signal is sent; otherwise its absence afterwards
      // would prove nothing.
      ASSERT_NE(temporaryFilesBelow(dir.file(each.writingIn)), std::vector<std::string>{}) << what;
      ::kill(running.pid, signal);
      ::kill(running.pid, SIGCONT);
      RunResult run = test::finishQuennix(running);
      EXPECT_EQ(run.status, 128 + signal) << what << ", " << each.writingIn << ": ended by the signal";
    }
    EXPECT_EQ(temporaryFilesBelow(dir.path), std::vector<std::string>{}) << what;
    EXPECT_EQ(test::filesIn(dir.file("flat")), std::vector<std::string>{"long.fda"}) << what;
    EXPECT_TRUE(test::readFile(dir.file("flat/long.fda")) == earlier) << what << ": the name keeps what it held";
    EXPECT_TRUE(test::fileExists(dir.file("out"))) << what << ": a folder from before the run stays";
    // Nothing remains under out: the folders made for the output went together with the temporary
    // file.
    EXPECT_EQ(test::pathsBelow(dir.file("out")), std::vector<std::string>{}) << what << ": out/a/b/sub and above go";
  }
}

// A read-only file appears at the output name while the output is written:
// the name keeps it, and nothing of the output stays.
void expectANameTakenWhileTheOutputIsWrittenIsJudgedAgain(bool withoutProc) {
  const Bytes another = test::bytesOf("another program's read-only file");
  TempDir dir;
  ::mkdir(dir.file("out").c_str(), 0755);
  test::writeFile(dir.file("long.aifc"), sampleInput());
  RunOptions options;
  options.directory = dir.file("out");
  options.withoutProc = withoutProc;
  options.stopAfterCreate = 1;
  test::RunningQuennix running = test::startQuennix({"../long.aifc"}, options);
  ASSERT_TRUE(test::waitUntilStopped(running));
  // While the run is stopped, another file is placed at the output name and made read-only, so the
  // run must judge the name again before it puts its output there.
  test::writeFile(dir.file("out/long.fda"), another);
  ::chmod(dir.file("out/long.fda").c_str(), 0444);
  ::kill(running.pid, SIGCONT);
  RunResult run = test::finishQuennix(running);
  EXPECT_EQ(run.output,
            kBannerLine + lines({"Find 1 files", "[1/1] long.aifc " + kSampleSummary + "Error create file."}));
  // The status cannot be seen for a run without /proc under AddressSanitizer, so it is checked
  // only where statusSeen allows.
  if (test::statusSeen(options)) {
    EXPECT_EQ(run.status, 0);
  }
  EXPECT_EQ(test::filesIn(dir.file("out")), std::vector<std::string>{"long.fda"});
  EXPECT_TRUE(test::readFile(dir.file("out/long.fda")) == another) << "the other program's file is kept";
}

TEST(Program, ANameTakenWhileTheHiddenOutputIsWrittenIsJudgedAgain) {
  expectANameTakenWhileTheOutputIsWrittenIsJudgedAgain(false);
}

TEST(Program, ANameTakenWhileTheNamedTemporaryOutputIsWrittenIsJudgedAgain) {
  if (!namedTemporaryFilesCanBeForced()) GTEST_SKIP() << "hiding /proc needs root, and the emulator needs /proc";
  expectANameTakenWhileTheOutputIsWrittenIsJudgedAgain(true);
}

TEST(Program, WithoutHiddenFilesOutputsGoThroughNamedTemporaryFiles) {
  if (::geteuid() != 0) GTEST_SKIP() << "hiding /proc needs root";
  if (!test::emulatorCommand().empty()) GTEST_SKIP() << "the emulator needs /proc to start";
  TempDir dir;
  test::writeFile(dir.file("a.aifc"), sampleInput({1}));
  test::writeFile(dir.file("b.aifc"), sampleInput({2}));
  // An earlier b.fda with mode 0600; its replacement must keep that mode and hold the new sound,
  // whose last byte is 2.
  test::writeFile(dir.file("b.fda"), test::bytesOf("earlier"));
  ::chmod(dir.file("b.fda").c_str(), 0600);
  RunOptions options;
  options.withoutProc = true;
  RunResult run = runIn(dir, {"*.aifc"}, options);
  EXPECT_EQ(run.output, kBannerLine + lines({"Find 2 files", "[1/2] a.aifc " + kSampleSummary + "done",
                                             "[2/2] b.aifc " + kSampleSummary + "done"}));
  // No named temporary file is left beside the outputs.
  EXPECT_EQ(test::filesIn(dir.path), (std::vector<std::string>{"a.aifc", "a.fda", "b.aifc", "b.fda"}));
  EXPECT_EQ(test::readFile(dir.file("b.fda")).back(), 2);
  EXPECT_EQ(modeOf(dir.file("b.fda")), 0600u);
}

TEST(Program, MemoryExhaustionEndsTheRunWithTheFailureReport) {
  if (test::underAddressSanitizer())
    GTEST_SKIP() << "AddressSanitizer's shadow memory needs an unlimited address space";
  if (!test::emulatorCommand().empty()) GTEST_SKIP() << "the emulator reserves more address space than the limit";
  TempDir dir;
  test::writeFile(dir.file("a.aifc"), sampleInput());
  // The input declares a gigabyte of sound but holds three bytes.
  test::writeFile(dir.file("b.aifc"), test::declaringSoundBytes(1u << 30, {1, 2, 3}));  // a gigabyte, declared only
  test::writeFile(dir.file("b.fda"), test::bytesOf("earlier"));
  test::writeFile(dir.file("c.aifc"), sampleInput());
  RunOptions options;
  // 512 MiB of address space.
  options.addressSpaceLimit = std::uint64_t{512} << 20;
  RunResult run = runIn(dir, {"*.aifc"}, options);
  EXPECT_EQ(run.status, 1);
  std::regex report(
      "Find 3 files\r\n\\[1/3\\] a\\.aifc \\(64\\.1kbps, 44\\.1kHz, 2ch\\)\\.\\.\\.done\r\n"
      "\\[2/3\\] b\\.aifc \\(64\\.1kbps, 44\\.1kHz, 2ch\\)\\.\\.\\." +
      test::failureReportPattern("quennix"));
  // After the banner, a.aifc's line ends in "done", b.aifc's line ends in the failure report, and
  // c.aifc never gets a line.
  EXPECT_TRUE(std::regex_match(run.output.substr(kBannerLine.size()), report)) << run.output;
  EXPECT_EQ(test::readFile(dir.file("b.fda")), test::bytesOf("earlier")) << "no partial output replaces it";
  // The run ended at b.aifc, so c.aifc has no output, and b.fda keeps its earlier bytes.
  EXPECT_EQ(test::filesIn(dir.path), (std::vector<std::string>{"a.aifc", "a.fda", "b.aifc", "b.fda", "c.aifc"}));
}

bool localeAvailable(const char* name) {
  // A locale counts as installed when newlocale can load it; the loaded locale is freed again at
  // once.
  locale_t locale = ::newlocale(LC_ALL_MASK, name, nullptr);
  if (locale == nullptr) return false;
  ::freelocale(locale);
  return true;
}

TEST(Program, FollowsTheLocaleOfTheEnvironment) {
  for (const char* name : {"de_DE.UTF-8", "fi_FI.UTF-8"}) {
    // The test skips when either locale is missing, so both parts always run together.
    if (!localeAvailable(name)) GTEST_SKIP() << name << " is not installed (.ci/run installs it with localedef)";
  }
  TempDir dir;
  test::writeFile(dir.file("song.aifc"), sampleInput());
  RunOptions german;
  german.environment = {{"LC_ALL", "de_DE.UTF-8"}, {"TZ", "UTC0"}};
  RunResult run = runIn(dir, {"song.aifc"}, german);
  // The German locale writes a decimal comma in the summary.
  EXPECT_EQ(run.output, kBannerLine + lines({"Find 1 files", "[1/1] song.aifc (64,1kbps, 44,1kHz, 2ch)...done"}));
  std::string stamp = burnFieldsOf(test::readFile(dir.file("song.fda"))).stamp;
  // The month is named in German, while the AM or PM marks stay.
  EXPECT_TRUE(std::regex_match(stamp, std::regex("(Januar|Februar|M\xC3\xA4rz|April|Mai|Juni|Juli|August|September|"
                                                 "Oktober|November|Dezember) .*[0-9]:[0-9]{2}:[0-9]{2} (AM|PM)")))
      << stamp;

  RunOptions finnish;
  finnish.environment = {{"LC_ALL", "fi_FI.UTF-8"}};
  run = runIn(dir, {"song.aifc"}, finnish);
  EXPECT_EQ(run.output, kBannerLine + lines({"Find 1 files", "[1/1] song.aifc (64,1kbps, 44,1kHz, 2ch)...done"}));
  stamp = burnFieldsOf(test::readFile(dir.file("song.fda"))).stamp;
  // In the Finnish locale the parts of the time are separated by dots.
  EXPECT_TRUE(std::regex_match(stamp, std::regex(".* [0-9]{1,2}\\.[0-9]{2}\\.[0-9]{2} (AM|PM)"))) << stamp;
}

TEST(Program, TheStampFollowsTheTimeZone) {
  TempDir dir;
  test::writeFile(dir.file("song.aifc"), sampleInput());
  // The clock is read around each run, as in stampsBetween's other callers, so the stamp must fall
  // between the two readings in the given zone.
  auto stampUnder = [&](const char* zone, std::time_t& before, std::time_t& after) {
    RunOptions options;
    options.environment = {{"TZ", zone}, {"LC_ALL", "C"}};
    before = std::time(nullptr);
    runIn(dir, {"song.aifc"}, options);
    after = std::time(nullptr);
    return burnFieldsOf(test::readFile(dir.file("song.fda"))).stamp;
  };
  // In a POSIX TZ string a negative offset lies east of UTC: "XYZ-9" is nine hours ahead and
  // "ABC+5" five hours behind.
  for (const auto& [zone, offsetHours] : {std::pair{"UTC0", 0}, std::pair{"XYZ-9", 9}, std::pair{"ABC+5", -5}}) {
    std::time_t before = 0;
    std::time_t after = 0;
    std::string stamp = stampUnder(zone, before, after);
    bool matched = contains(stampsBetween(before, after, offsetHours * 3600L), stamp);
    EXPECT_TRUE(matched) << zone << ": " << stamp;
  }
}

// -t and -l through the real program: a tree of whole, damaged and foreign
// files, the status, and -l's table as a person reads it.
TEST(Program, ReadsFdaFilesBackWithoutWritingAnything) {
  TempDir dir;
  test::ReadBackFiles files;
  ::mkdir(dir.file("lib").c_str(), 0777);
  ::mkdir(dir.file("lib/deep").c_str(), 0777);
  test::writeFile(dir.file("lib/a.fda"), files.whole);
  test::writeFile(dir.file("lib/b.fda"), files.cut());
  test::writeFile(dir.file("lib/notes.txt"), test::bytesOf("notes"));
  test::writeFile(dir.file("lib/deep/c.fda"), files.shorter);
  test::writeFile(dir.file("lib/deep/d.fda"), files.trailing());
  RunOptions inDir;
  inDir.directory = dir.path;
  // A snapshot of every path before the runs, compared at the end to show that -t and -l wrote
  // nothing.
  std::vector<std::string> before = test::pathsBelow(dir.path);
  // The lines are the same with one worker or two, in the order of the sorted paths.
  for (const char* workers : {"1", "2"}) {
    RunResult tested = test::runQuennix({"-j", workers, "-t", "-r", "lib"}, inDir);
    EXPECT_EQ(tested.output,
              kBannerLine + lines({"Find 5 files", "[1/5] a.fda " + kSampleSummary + "ok", "[2/5] b.fda Damaged file.",
                                   "[3/5] notes.txt Unknown file format.",
                                   "[4/5] deep/c.fda (0.0kbps, 8.0kHz, 1ch)...ok", "[5/5] deep/d.fda Damaged file."}))
        << workers;
    // A damaged or foreign file makes the status 1, while the run over whole files alone (below)
    // gives 0.
    EXPECT_EQ(tested.status, 1) << workers;
    EXPECT_EQ(test::runQuennix({"-j", workers, "--test", "lib/a.fda", "lib/deep/c.fda"}, inDir).status, 0);
  }
  // The table lists c.fda with an empty login and d.fda as damaged, and its last line totals only
  // the two whole files.
  RunResult listed = test::runQuennix({"-l", "lib/a.fda", "lib/deep"}, inDir);
  EXPECT_EQ(
      listed.output,
      kBannerLine + lines({"Find 3 files",
                           " ch bits      Hz  seconds      bytes  date                            login        name",
                           "  2   16   44100      1.0     176400  March 05, 2024, 12:07:09 AM     tester       a.fda",
                           "  1    8    8000      0.5       4000  May 31, 2025, 11:59:58 PM                    c.fda",
                           "Damaged file.                                                                      d.fda",
                           "2 files               1.5     180400"}));
  EXPECT_EQ(listed.status, 1);
  // Neither -t nor -l has added or removed a path.
  EXPECT_EQ(test::pathsBelow(dir.path), before) << "nothing written";
}

}  // namespace
}  // namespace quennix
