// --log through the real program on POSIX: a log read back with a JSON
// parser (and with Python's, where it is at hand) gives every name byte
// for byte; an interrupted run's log names exactly the outputs that exist;
// the log is never a file the run reads or writes, by whatever path; a log
// that cannot be written counts as the console does.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "fixtures.h"
#include "json_reader.h"
#include "posix_program.h"

namespace quennix {
namespace {

using test::Bytes;
using test::RunOptions;
using test::RunResult;
using test::TempDir;

// Parses the log line by line as JSON; a last line without its newline, or a line that does not
// parse, fails the test and is left out, so callers get only whole records.
std::vector<test::JsonValue> recordsIn(const std::string& path) {
  Bytes bytes = test::readFile(path);
  std::string text(bytes.begin(), bytes.end());
  std::vector<test::JsonValue> records;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find('\n', at);
    EXPECT_NE(end, std::string::npos) << "every record ends its line";
    if (end == std::string::npos) break;
    std::optional<test::JsonValue> record = test::parseJson(text.substr(at, end - at));
    EXPECT_TRUE(record) << text.substr(at, end - at);
    if (record) records.push_back(std::move(*record));
    at = end + 1;
  }
  return records;
}

// The é as one byte that no following byte completes, so the name is not UTF-8 and its record
// needs a hex copy.
const std::string kLatin1Name = "caf\xE9.aifc";  // no UTF-8

// Three copies of the sample sound, two differing only in how é is spelled, and a text file the
// run cannot convert; an ASSERT failure here returns from this helper only.
void makeInputs(const TempDir& dir) {
  ASSERT_EQ(::mkdir(dir.file("in").c_str(), 0755), 0);
  test::writeFile(dir.file("in/a.aifc"), test::sampleInput());
  test::writeFile(dir.file("in/" + kLatin1Name), test::sampleInput());
  test::writeFile(dir.file("in/caf\xC3\xA9.aifc"), test::sampleInput());
  test::writeFile(dir.file("in/notes.txt"), test::bytesOf("notes"));
}

TEST(LogProgram, AJsonReaderGetsEveryRecordAndNameBack) {
  for (const char* workers : {"1", "2"}) {
    TempDir dir;
    makeInputs(dir);
    RunOptions options;
    options.directory = dir.path;
    // The same run without --log, into another folder, gives the console text the logged run must
    // match.
    RunResult plain = test::runQuennix({"-j", workers, "-o", "plain", "in"}, options);
    RunResult logged = test::runQuennix({"-j", workers, "--log", "run.jsonl", "-o", "out", "in"}, options);
    EXPECT_EQ(logged.output, plain.output) << "the console as without a log";
    EXPECT_EQ(logged.status, 0);
    std::vector<test::JsonValue> records = recordsIn(dir.file("run.jsonl"));
    // One opening record, four file records (the text file included) and one closing record.
    ASSERT_EQ(records.size(), 6u);
    EXPECT_EQ(records[0].keys(), (std::vector<std::string>{"version", "arguments", "started"}));
    // The seven arguments after the program's name, from "-j" to "in".
    EXPECT_EQ(records[0].find("arguments")->items.size(), 7u);
    std::vector<std::string> inputs;
    for (std::size_t k = 1; k < 5; ++k) {
      const test::JsonValue& record = records[k];
      inputs.push_back(record.find("input")->text);
      const std::string& result = record.find("result")->text;
      if (result == "done") {
        EXPECT_TRUE(test::fileExists(dir.file(record.find("output")->text))) << record.find("output")->text;
      }
    }
    // Byte order puts the UTF-8 é, first byte 0xC3, before the single byte 0xE9, so the Latin-1
    // name's record is records[3].
    EXPECT_EQ(inputs,
              (std::vector<std::string>{"in/a.aifc", "in/caf\xC3\xA9.aifc", "in/" + kLatin1Name, "in/notes.txt"}))
        << "in byte order, every name as the folder holds it";
    EXPECT_EQ(records[3].find("input_hex")->text, "696e2f636166e92e61696663");
    EXPECT_EQ(records[2].find("input_hex"), nullptr) << "a UTF-8 name has no hex";
    EXPECT_EQ(records[5].keys(), (std::vector<std::string>{"ended", "counts", "status"}));
    // Three sounds convert and notes.txt does not, so the done count is 3.
    EXPECT_EQ(records[5].find("counts")->find("done")->text, "3");
  }
}

// Python's own reader, with "surrogateescape", gets each name's bytes back.
TEST(LogProgram, PythonReadsTheNamesBackWithSurrogateEscape) {
  if (std::system("python3 -c pass >/dev/null 2>&1") != 0) GTEST_SKIP() << "no python3 here";
  TempDir dir;
  makeInputs(dir);
  RunOptions options;
  options.directory = dir.path;
  ASSERT_EQ(test::runQuennix({"--log", "run.jsonl", "-o", "out", "in"}, options).status, 0);
  std::string script =
      "import json,os,sys\n"
      "names=[]\n"
      "for line in open(sys.argv[1],encoding='utf-8'):\n"
      "  r=json.loads(line)\n"
      "  if 'input' in r: names.append(os.fsencode(r['input']).hex())\n"
      "print(' '.join(names))\n";
  test::writeFile(dir.file("read.py"), test::bytesOf(script));
  // LC_ALL=C.UTF-8 gives Python UTF-8 as its file system encoding, which fsencode needs to give
  // these bytes back.
  std::string command = "cd '" + dir.path + "' && LC_ALL=C.UTF-8 python3 read.py run.jsonl > names.txt";
  ASSERT_EQ(std::system(command.c_str()), 0);
  Bytes names = test::readFile(dir.file("names.txt"));
  EXPECT_EQ(std::string(names.begin(), names.end()),
            "696e2f612e61696663 696e2f636166c3a92e61696663 696e2f636166e92e61696663 696e2f6e6f7465732e747874\n");
}

// Stopped while its sixth output is open, then asked to stop: the log holds
// the records of exactly the lines printed, each "done" naming an output
// that exists, and no last record. With several workers the others may end
// every file before the request reaches the run (under an emulator, say):
// such a round proves nothing of the middle, and the next is taken, up to
// five.
TEST(LogProgram, AnInterruptedRunsLogNamesExactlyTheOutputsThatExist) {
  for (const char* workers : {"1", "2"}) {
    bool caught = false;  // a round ended with some files left
    for (int round = 0; round < 5 && !caught; ++round) {
      TempDir dir;
      ASSERT_EQ(::mkdir(dir.file("in").c_str(), 0755), 0);
      // Twenty inputs t00 to t19; even ones carry 2,000,000 sound bytes and odd ones 2,000, so the
      // run spends long in some files and the stop can fall mid-run.
      for (int k = 0; k < 20; ++k) {
        char name[32];
        std::snprintf(name, sizeof name, "in/t%02d.aifc", k);
        test::writeFile(dir.file(name), test::sampleInput(Bytes(k % 2 == 0 ? 2000000 : 2000, 1)));
      }
      RunOptions options;
      options.directory = dir.path;
      options.stopAfterCreate = 6;
      test::RunningQuennix running =
          test::startQuennix({"-j", workers, "--log", "run.jsonl", "-o", "out", "in"}, options);
      ASSERT_TRUE(test::waitUntilStopped(running)) << workers;
      ::kill(running.pid, SIGTERM);
      ::kill(running.pid, SIGCONT);
      // SIGTERM reached the stopped child before SIGCONT, so it is already pending when the child
      // goes on.
      RunResult result = test::finishQuennix(running);
      // 128 plus the signal's number is the status of a run ended by the stop request.
      EXPECT_EQ(result.status, 128 + SIGTERM) << workers;
      std::set<std::string> recorded;
      std::size_t fileRecords = 0;
      for (const test::JsonValue& record : recordsIn(dir.file("run.jsonl"))) {
        EXPECT_EQ(record.find("ended"), nullptr) << "no last record";
        if (record.find("file") == nullptr) continue;
        ++fileRecords;
        // Dropping "out/" leaves the names as filesIn lists them inside "out".
        if (record.find("result")->text == "done") recorded.insert(record.find("output")->text.substr(4));
      }
      std::vector<std::string> made = test::filesIn(dir.file("out"));
      // Each existing output must have a "done" record and each "done" record an existing output.
      EXPECT_EQ(std::set<std::string>(made.begin(), made.end()), recorded) << workers;
      std::size_t lines = 0;
      // Counts the console's file lines by the "] t" before each name.
      for (std::size_t at = result.output.find("] t"); at != std::string::npos;
           at = result.output.find("] t", at + 1)) {
        ++lines;
      }
      EXPECT_EQ(fileRecords, lines) << workers << "\n" << result.output;
      // With all 20 lines the stop came after every file, so the round proves nothing and another
      // is run.
      caught = lines < 20;
    }
    EXPECT_TRUE(caught) << workers << ": in five rounds the run always ended every file before the request";
  }
}

TEST(LogProgram, TheLogIsNeverAFileTheRunReadsOrWritesByAnyPath) {
  TempDir dir;
  makeInputs(dir);
  ASSERT_EQ(::mkdir(dir.file("out").c_str(), 0755), 0);
  test::writeFile(dir.file("out/a.fda"), test::bytesOf("old"));
  // Relative link targets resolve from dir, where the link lies, so each alias reaches the same
  // file as a plain path.
  ASSERT_EQ(::symlink("in/a.aifc", dir.file("link").c_str()), 0);
  ASSERT_EQ(::link(dir.file("in/a.aifc").c_str(), dir.file("second").c_str()), 0);
  ASSERT_EQ(::symlink("out/a.fda", dir.file("to-old").c_str()), 0);
  RunOptions options;
  options.directory = dir.path;
  for (const char* log : {"in/a.aifc", "./in/../in/a.aifc", "link", "second", "in/notes.txt", "out/a.fda",
                          "out/../out/a.fda", "to-old", "out", "none/run.jsonl"}) {
    // Every alias of a file the run reads or writes, the folder "out" and a path in a missing
    // folder get status 2 and the same message, with input and old output left as they were.
    RunResult refused = test::runQuennix({"--log", log, "-o", "out", "in"}, options);
    EXPECT_EQ(refused.status, 2) << log;
    EXPECT_EQ(refused.output, test::kBannerLine + "The log \"" + log + "\" cannot be written.\r\n" + test::kUsageLine)
        << log;
    EXPECT_EQ(test::readFile(dir.file("in/a.aifc")), test::sampleInput()) << log;
    EXPECT_EQ(test::readFile(dir.file("out/a.fda")), test::bytesOf("old")) << log;
  }
  // "-r" right after --log is the log's name, not the option; six records mean the run went
  // through.
  EXPECT_EQ(test::runQuennix({"--log", "-r", "-o", "out", "in"}, options).status, 0) << "a log named -r";
  EXPECT_EQ(recordsIn(dir.file("-r")).size(), 6u);
}

TEST(LogProgram, ALogThatCannotBeWrittenCountsAsTheConsoleDoes) {
  // Writes to /dev/full fail for lack of space while opening it succeeds.
  if (!test::fileExists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
  TempDir dir;
  makeInputs(dir);
  RunOptions options;
  options.directory = dir.path;
  RunResult plain = test::runQuennix({"--log", "/dev/full", "-o", "out", "in/*.aifc"}, options);
  EXPECT_EQ(plain.status, 0);
  // The unwritable log changes neither the status nor the conversions of the three .aifc inputs.
  EXPECT_EQ(test::filesIn(dir.file("out")).size(), 3u) << "converted all the same";
  RunResult strict = test::runQuennix({"--strict", "--log", "/dev/full", "-o", "again", "in/*.aifc"}, options);
  // --strict turns the failed log into status 1 and leaves the console text unchanged.
  EXPECT_EQ(strict.status, 1);
  EXPECT_EQ(strict.output, plain.output);
}

}  // namespace
}  // namespace quennix
