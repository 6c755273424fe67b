// The run's log (--log): JSON strings of any bytes and the time with its
// offset, exactly; and in-process, on the platform in memory, the records
// of runs: one for the run, each folder line and each file's line, and a
// last one, the same for any number of workers; where the log may not be
// made; a log that cannot be written whole; memory exhaustion and a stop
// request.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "fixtures.h"
#include "json_reader.h"
#include "log/json_text.h"
#include "platform/memory/memory_platform.h"
#include "run/batch.h"
#include "text/date_time.h"

namespace quennix {
namespace {

using memory::MemoryPlatform;
using test::Bytes;
using test::sampleInput;

// Appends the JSON string of the bytes, quotes included, to an empty string.
std::string jsonOf(std::string_view bytes) {
  std::string out;
  appendJsonString(out, bytes);
  return out;
}

// The bytes of a name in hexadecimal, two digits each.
std::string byteByByteHex(std::string_view name) {
  std::string hex;
  for (char c : name) {
    char digits[3];
    // The cast keeps bytes above 0x7F from widening to negative ints; three chars hold two digits
    // and the terminator.
    std::snprintf(digits, sizeof digits, "%02x", static_cast<unsigned char>(c));
    hex += digits;
  }
  return hex;
}

TEST(JsonText, WritesEveryByteAsAReaderGetsItBack) {
  const struct {
    std::string bytes;
    const char* json;
    // clang-format off
  } rows[] = {
      {"a.aifc",                       R"("a.aifc")"},
      {"",                             R"("")"},
      {"say \"hi\"\\",                 R"("say \"hi\"\\")"},
      {"\b\t\n\f\r",                   R"("\b\t\n\f\r")"},
      {std::string("\0\x01\x1f\x7f", 4), "\"\\u0000\\u0001\\u001f\x7f\""},
      {"caf\xC3\xA9",                  "\"caf\xC3\xA9\""},              // é as it stands
      {"\xE2\x82\xAC \xF0\x9F\x8E\xB5", "\"\xE2\x82\xAC \xF0\x9F\x8E\xB5\""},  // three and four bytes
      {"caf\xE9",                      R"("caf\udce9")"},              // Latin-1
      {"\xE2\x82" "A",                 R"("\udce2\udc82A")"},          // cut short
      {"\xC0\xAF",                     R"("\udcc0\udcaf")"},           // overlong
      {"\xE0\x80\xAF",                 R"("\udce0\udc80\udcaf")"},     // overlong, three bytes
      {"\xED\xA0\x80",                 R"("\udced\udca0\udc80")"},     // a surrogate
      {"\xF4\x90\x80\x80",             R"("\udcf4\udc90\udc80\udc80")"},  // past U+10FFFF
      {"\xF4\x8F\xBF\xBF",             "\"\xF4\x8F\xBF\xBF\""},         // U+10FFFF itself
      {"\x80\xFF",                     R"("\udc80\udcff")"},
  };
  // clang-format on
  for (const auto& row : rows) {
    // On failure the row is shown as hex, since its bytes may not print.
    EXPECT_EQ(jsonOf(row.bytes), row.json) << byteByByteHex(row.bytes);
    std::optional<test::JsonValue> back = test::parseJson(row.json);
    ASSERT_TRUE(back) << row.json;
    EXPECT_EQ(back->text, row.bytes) << row.json;
  }
}

// Every name of one or two bytes comes back as it was.
TEST(JsonText, EveryShortNameComesBackByteForByte) {
  // All 65,536 two-byte names, so every lead byte meets every following byte, valid UTF-8 or not.
  for (unsigned first = 0; first < 256; ++first) {
    for (unsigned second = 0; second < 256; ++second) {
      std::string bytes{static_cast<char>(first), static_cast<char>(second)};
      std::optional<test::JsonValue> back = test::parseJson(jsonOf(bytes));
      ASSERT_TRUE(back) << first << " " << second;
      ASSERT_EQ(back->text, bytes) << first << " " << second;
    }
  }
}

// A name given in pieces is written as one string; only the name that is not UTF-8 gets an extra
// "<key>_hex" member right after it, null and json go in as written, and the largest 64-bit number
// comes out in full.
TEST(JsonText, AddsTheHexOfANameThatIsNoUtf8) {
  std::string text;
  // JsonLine appends to the string it is given; finish adds the closing brace and the newline.
  JsonLine line(text);
  line.number("file", 1);
  line.name("input", {"ca", "f\xE9"});
  line.name("output", {"caf\xC3\xA9"});
  line.null("none");
  line.json("list", "[]");
  line.number("big", 18446744073709551615u);
  line.finish();
  EXPECT_EQ(text,
            "{\"file\":1,\"input\":\"caf\\udce9\",\"input_hex\":\"636166e9\",\"output\":\"caf\xC3\xA9\","
            "\"none\":null,\"list\":[],\"big\":18446744073709551615}\n");
}

// The JSON string of a name written byte by byte, for a name in which no
// two bytes make one character (no UTF-8 beyond ASCII).
std::string byteByByteJson(std::string_view name) {
  std::string json = "\"";
  for (char c : name) {
    auto byte = static_cast<unsigned char>(c);
    // Pairs each control byte with its letter; only reached for bytes below 0x20 or above 0x7F,
    // since printable bytes are handled before.
    const char* shortEscape = std::strchr("\bb\tt\nn\ff\rr", c);
    char escape[8];
    if (byte == '"' || byte == '\\') {
      json += '\\';
      json += c;
    } else if (byte >= 0x20 && byte < 0x80) {
      json += c;
    } else if (byte != 0 && shortEscape != nullptr) {
      json += '\\';
      json += shortEscape[1];
    } else {
      std::snprintf(escape, sizeof escape, "\\u%04x", byte < 0x80 ? byte : 0xDC00 + byte);
      json += escape;
    }
  }
  return json + '"';
}

// A line is put together in a room of its own before it reaches the
// string. With a lead of every length up to the room's, the members after
// it meet the room's end at one place after another; the last name's
// second piece is longer than the room and goes to the string at once.
TEST(JsonText, ALineLongerThanItsRoomComesOutWhole) {
  std::string everyByte;
  for (unsigned byte = 0; byte < 256; ++byte) everyByte += static_cast<char>(byte);
  // Every byte three times over (768 bytes in which each lead byte is followed by another lead
  // byte, never a continuation byte, so none is UTF-8 beyond ASCII), 300 quotes that double when
  // escaped, and 700 plain letters.
  const std::string names[] = {everyByte + everyByte + everyByte, std::string(300, '"'), std::string(700, 'a')};
  for (std::size_t leadSize = 0; leadSize <= 520; ++leadSize) {
    std::string lead(leadSize, 'x');
    // The line is appended after "kept", which must survive untouched.
    std::string text = "kept";
    JsonLine line(text);
    line.text("lead", lead);
    for (const std::string& name : names) {
      line.name("name", {name.substr(0, 100), name.substr(100)});  // cut between two ASCII bytes
      line.number("size", name.size());
    }
    line.finish();
    std::string expected = "kept{\"lead\":";
    expected += byteByByteJson(lead);
    for (const std::string& name : names) {
      expected += ",\"name\":";
      expected += byteByByteJson(name);
      // Only the first name has bytes that are not UTF-8, so only it gets name_hex.
      if (name == names[0]) {
        expected += ",\"name_hex\":\"";
        expected += byteByByteHex(name);
        expected += '"';
      }
      expected += ",\"size\":";
      expected += std::to_string(name.size());
    }
    expected += "}\n";
    ASSERT_EQ(text, expected) << "lead of " << leadSize;
  }
}

// The offset is in minutes east: 60 gives +01:00, -570 gives -09:30 and 345 gives +05:45; years
// below 1000 are padded to four digits.
TEST(IsoDateTime, GivesTheLocalTimeWithItsOffset) {
  const struct {
    ZonedDateTime moment;
    const char* text;
    // clang-format off
  } rows[] = {
      {{{2026, 12, 13, 10,  4,  5},    60}, "2026-12-13T10:04:05+01:00"},
      {{{2024,  3,  5,  0,  7,  9},  -570}, "2024-03-05T00:07:09-09:30"},
      {{{1999, 12, 31, 23, 59, 59},     0}, "1999-12-31T23:59:59+00:00"},
      {{{  987,  1,  1,  1,  1,  1},   345}, "0987-01-01T01:01:01+05:45"},
      {{{2038,  1, 19,  3, 14,  8},  -720}, "2038-01-19T03:14:08-12:00"},
      {{{2026,  6,  1, 12,  0,  0},   840}, "2026-06-01T12:00:00+14:00"},
  };
  // clang-format on
  for (const auto& row : rows) EXPECT_EQ(isoDateTime(row.moment), row.text) << row.text;
}

std::string logOf(MemoryPlatform& m, const std::string& path = "run.jsonl") {
  const memory::MemoryNode* node = m.files.find(path);
  // A missing log gives "(no log)", which no expected text equals, so the failure shows.
  return node == nullptr ? "(no log)" : std::string(node->bytes.begin(), node->bytes.end());
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find('\n', at);
    // A last line without '\n' is still returned; a final '\n' adds no empty line.
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return lines;
}

// The figures of the default sample input: two 16-bit channels at 44100 Hz with 4 bytes of sound.
const std::string kSampleFigures = R"("channels":2,"sample_size":16,"sample_rate":44100,"sound_bytes":4)";

TEST(RunLog, RecordsTheRunEachFolderLineAndEachFileAfterItsLine) {
  MemoryPlatform m;
  m.files.addFile("snd/a.aifc", sampleInput());
  m.files.addFile("snd/b.aifc", test::bytesOf("notes"));
  m.files.addFile("snd/caf\xE9.aifc", sampleInput());
  m.files.addFile("snd/locked/c.aifc", sampleInput());
  // The unreadable subfolder gives a folder line on the console and a "folder-read-failed" record;
  // the "Find 3 files" line gets no record.
  m.files.unreadableFolders.push_back("snd/locked");
  // Status 0 although a folder could not be read.
  EXPECT_EQ(runQuennix({"--log", "run.jsonl", "-r", "snd", "-o", "out"}, m.platform), 0);
  EXPECT_EQ(m.console.text(),
            test::kBannerLine + test::lines({"locked Error read folder.", "Find 3 files",
                                             test::entryPrefix(1, 3, "a.aifc") + test::kSampleSummary + "done",
                                             test::entryPrefix(2, 3, "b.aifc") + "Unknown file format.",
                                             test::entryPrefix(3, 3, "caf\xE9.aifc") + test::kSampleSummary + "done"}))
      << "the console as without a log";
  // The times come from the memory platform's clock. The Latin-1 name gets input_hex and
  // output_hex, and counts lists only the results that occurred.
  EXPECT_EQ(
      logOf(m),
      R"({"version":"1.0","arguments":["--log","run.jsonl","-r","snd","-o","out"],)"
      R"("started":"2026-12-13T10:04:05+01:00"})"
      "\n"
      R"({"folder":"locked","result":"folder-read-failed","ending":"Error read folder."})"
      "\n"
      R"({"file":1,"of":3,"input":"snd/a.aifc","output":"out/a.fda","result":"done","ending":"done",)" +
          kSampleFigures + "}\n" +
          R"({"file":2,"of":3,"input":"snd/b.aifc","output":"out/b.fda","result":"unknown-format",)"
          R"("ending":"Unknown file format."})"
          "\n"
          R"({"file":3,"of":3,"input":"snd/caf\udce9.aifc","input_hex":"736e642f636166e92e61696663",)"
          R"("output":"out/caf\udce9.fda","output_hex":"6f75742f636166e92e666461","result":"done","ending":"done",)" +
          kSampleFigures + "}\n" +
          R"({"ended":"2026-12-13T10:04:05+01:00","counts":{"done":2,"unknown-format":1},"status":0})"
          "\n");
}

using Arrange = std::function<void(MemoryPlatform&)>;

// A folder of files that end in most ways, some with an output standing.
void arrangeMixed(MemoryPlatform& m) {
  // Ends a to f as done, unknown-format, open-failed (a device), an output that exists (d),
  // unsupported-rate (a rate of 2^33) and create-failed (a folder where f's output goes).
  m.files.addFile("in/a.aifc", sampleInput());
  m.files.addFile("in/b.aifc", test::bytesOf("notes"));
  m.files.addDevice("in/c.aifc");
  m.files.addFile("in/d.aifc", sampleInput({1, 2, 3, 4, 5, 6}));
  test::AifcFields tooFast;
  tooFast.sampleRate = test::extendedBytes(std::uint64_t{1} << 33);  // no FDA file holds it
  m.files.addFile("in/e.aifc", test::aifcFile(tooFast));
  m.files.addFile("in/f.aifc", sampleInput());
  m.files.addDirectory("out/f.fda");
  // Converting d first leaves an output as new as its input, so -u reports up-to-date and -n
  // would-replace; the console is cleared afterwards.
  EXPECT_EQ(runQuennix({"-o", "out", "in/d.aifc"}, m.platform), 0);  // d's output is up to date
  m.console.writes.clear();
}

TEST(RunLog, TheRecordsAreThoseOfOneWorkerWithEveryOption) {
  const struct {
    std::vector<std::string> options;
    std::vector<std::string> results;  // of a to f
    // clang-format off
  } rows[] = {
      {{},           {"done",       "unknown-format", "open-failed", "done",          "unsupported-rate", "create-failed"}},
      {{"-u"},       {"done",       "unknown-format", "open-failed", "up-to-date",    "unsupported-rate", "create-failed"}},
      {{"-n"},       {"would-make", "unknown-format", "open-failed", "would-replace", "unsupported-rate", "create-failed"}},
      {{"-u", "-n"}, {"would-make", "unknown-format", "open-failed", "up-to-date",    "unsupported-rate", "create-failed"}},
  };
  // clang-format on
  for (const auto& row : rows) {
    std::string oneWorker;
    for (unsigned workers : {1u, 2u, 8u}) {
      MemoryPlatform m;
      // With a clock that does not advance every run writes the same times, so logs of different
      // worker counts can be compared whole.
      m.clock.secondsPerReading = 0;
      arrangeMixed(m);
      std::vector<std::string> arguments = {"--log", "run.jsonl", "-j", std::to_string(workers), "-o", "out", "in"};
      arguments.insert(arguments.end(), row.options.begin(), row.options.end());
      runQuennix(arguments, m.platform);
      std::string log = logOf(m);
      std::vector<std::string> results;
      for (const std::string& line : linesOf(log)) {
        std::optional<test::JsonValue> record = test::parseJson(line);
        ASSERT_TRUE(record) << line;
        // Only file records are compared, in the order the log holds them.
        if (record->find("file") != nullptr) results.push_back(record->find("result")->text);
      }
      EXPECT_EQ(results, row.results) << row.options.size() << " options, -j " << workers << "\n" << log;
      // The arguments differ in -j's number only.
      std::string records = log.substr(log.find('\n'));
      if (oneWorker.empty()) oneWorker = records;
      EXPECT_EQ(records, oneWorker) << "-j " << workers;
    }
  }
}

TEST(RunLog, DryRunRecordsTellWhatWouldBeMadeWhereAndWithWhichFigures) {
  MemoryPlatform m;
  arrangeMixed(m);
  // The --log=path form; header, three file records and the closing record make five lines.
  runQuennix({"-n", "--log=run.jsonl", "-o", "out", "in/a.aifc", "in/d.aifc", "in/e.aifc"}, m.platform);
  std::vector<std::string> lines = linesOf(logOf(m));
  ASSERT_EQ(lines.size(), 5u) << logOf(m);
  EXPECT_EQ(lines[1], R"({"file":1,"of":3,"input":"in/a.aifc","output":"out/a.fda","result":"would-make",)"
                      R"("ending":"would make",)" +
                          kSampleFigures + "}");
  // d's figures are its own input's, 6 sound bytes, while e, refused for its rate, has none.
  EXPECT_EQ(lines[2], R"({"file":2,"of":3,"input":"in/d.aifc","output":"out/d.fda","result":"would-replace",)"
                      R"("ending":"would replace","channels":2,"sample_size":16,"sample_rate":44100,)"
                      R"("sound_bytes":6})");
  EXPECT_EQ(lines[3], R"({"file":3,"of":3,"input":"in/e.aifc","output":"out/e.fda","result":"unsupported-rate",)"
                      R"("ending":"Unsupported sample rate."})");
  EXPECT_EQ(lines[4], R"({"ended":"2026-12-13T10:04:05+01:00","counts":{"would-make":1,"would-replace":1,)"
                      R"("unsupported-rate":1},"status":0})");
}

TEST(RunLog, ReadingRecordsHaveNoOutputAndADamagedFileItsReason) {
  MemoryPlatform m;
  m.files.addFile("in/a.aifc", sampleInput());
  // A valid output of the sample gives a.fda; b.fda is that output one byte short, c.fda is not an
  // FDA file.
  ASSERT_EQ(runQuennix({"-o", "fda", "in/a.aifc"}, m.platform), 0);
  Bytes cut = m.files.find("fda/a.fda")->bytes;
  cut.pop_back();
  m.files.addFile("fda/b.fda", cut);
  m.files.addFile("fda/c.fda", test::bytesOf("notes"));
  for (const char* mode : {"-t", "-l"}) {
    // Both -t and -l end with status 1; each run makes the log anew, so lines again counts five.
    EXPECT_EQ(runQuennix({mode, "--log", "run.jsonl", "fda"}, m.platform), 1) << mode;
    std::vector<std::string> lines = linesOf(logOf(m));
    ASSERT_EQ(lines.size(), 5u) << logOf(m);
    // Reading modes make no file, so output is null.
    EXPECT_EQ(lines[1], R"({"file":1,"of":3,"input":"fda/a.fda","output":null,"result":"ok","ending":"ok",)" +
                            kSampleFigures + "}")
        << mode;
    EXPECT_EQ(lines[2], R"({"file":2,"of":3,"input":"fda/b.fda","output":null,"result":"damaged",)"
                        R"("ending":"Damaged file.","reason":"the sound data is 1 byte shorter than its chunk says"})")
        << mode;
    EXPECT_EQ(lines[3], R"({"file":3,"of":3,"input":"fda/c.fda","output":null,"result":"unknown-format",)"
                        R"("ending":"Unknown file format."})")
        << mode;
    EXPECT_EQ(lines[4], R"({"ended":"2026-12-13T10:04:05+01:00","counts":{"unknown-format":1,"ok":1,"damaged":1},)"
                        R"("status":1})")
        << mode;
  }
}

// The log is never a file the run reads or writes: such a log, or one that
// cannot be made, ends the run before anything else is touched. (Other
// paths to the same names are the real file system's: tests/log_program_test.cpp.)
TEST(RunLog, AFileTheRunReadsOrWritesIsNeverMadeTheLog) {
  const struct {
    const char* what;
    std::vector<std::string> arguments;
    const char* log;
    // clang-format off
  } rows[] = {
      {"a listed file",                  {"in"},                     "in/a.aifc"},
      {"a link to a listed file",        {"in"},                     "link-to-a"},
      {"a second name of a listed file", {"in"},                     "hard-a"},
      {"a listed file that is no sound", {"in"},                     "in/notes.txt"},
      {"an output's name",               {"in"},                     "a.fda"},
      {"an output's name under -o",      {"-o", "out", "in"},        "out/a.fda"},
      {"an output's name beside",        {"-b", "in"},               "in/a.fda"},
      {"a name a dry run would take",    {"-n", "in"},               "a.fda"},
      {"a link to a file an output replaces", {"-o", "out", "in"},   "link-to-old"},
      {"a folder",                       {"in"},                     "out"},
      {"in no folder",                   {"in"},                     "none/run.jsonl"},
      {"a second name of an output's file", {"-n", "-o", "out", "in"}, "second-of-old"},
      {"a link that leads nowhere",      {"in"},                     "nowhere"},
      {"a folder the outputs need",      {"-o", "deep/er", "in"},    "deep"},
      {"the output folder itself",       {"-o", "deep", "in"},       "deep"},
  };
  // clang-format on
  for (const auto& row : rows) {
    // A fresh platform per row, so earlier rows leave nothing behind; before lists every path to
    // prove nothing was made or removed.
    MemoryPlatform m;
    m.files.addFile("in/a.aifc", sampleInput());
    m.files.addFile("in/notes.txt", test::bytesOf("notes"));
    m.files.addFile("out/a.fda", test::bytesOf("old"));
    m.files.addSymlink("link-to-a", "in/a.aifc");
    m.files.addLink("hard-a", "in/a.aifc");
    m.files.addSymlink("link-to-old", "out/a.fda");
    m.files.addLink("second-of-old", "out/a.fda");
    m.files.addSymlink("nowhere", "missing/run.jsonl");
    std::vector<std::string> before = m.files.paths();
    std::vector<std::string> arguments = {"--log", row.log};
    arguments.insert(arguments.end(), row.arguments.begin(), row.arguments.end());
    // Every row ends with status 2 and the same message and usage line.
    EXPECT_EQ(runQuennix(arguments, m.platform), 2) << row.what;
    EXPECT_EQ(m.console.text(),
              test::kBannerLine + "The log \"" + row.log + "\" cannot be written.\r\n" + test::kUsageLine)
        << row.what;
    // No path appears or vanishes, so the refusal comes before any folder or output is made.
    EXPECT_EQ(m.files.paths(), before) << row.what;
    EXPECT_EQ(test::bytesOf("old"), m.files.find("out/a.fda")->bytes) << row.what;
    EXPECT_EQ(m.files.find("in/a.aifc")->bytes, sampleInput()) << row.what;
  }
}

TEST(RunLog, OnANameThatIgnoresCaseTheOutputsNameInAnyCaseIsRefused) {
  MemoryPlatform m;
  // On a case-blind file system "A.FDA" names the output a.fda, so it is refused, while "A.JSONL"
  // clashes with nothing.
  m.files.caseBlind = true;
  m.files.addFile("in/a.aifc", sampleInput());
  EXPECT_EQ(runQuennix({"--log", "A.FDA", "in"}, m.platform), 2);
  EXPECT_EQ(runQuennix({"--log", "A.JSONL", "in"}, m.platform), 0);
  EXPECT_NE(logOf(m, "A.JSONL").find(R"("result":"done")"), std::string::npos) << logOf(m, "A.JSONL");
}

TEST(RunLog, AnEarlierLogIsMadeAnewAndAnotherNameIsKept) {
  MemoryPlatform m;
  m.files.addFile("in/a.aifc", sampleInput());
  // An earlier log of 5000 'x' bytes, longer than the new one, so any leftover would show.
  m.files.addFile("run.jsonl", test::bytesOf(std::string(5000, 'x')));
  m.files.addFile("other.fda", test::bytesOf("kept"));
  EXPECT_EQ(runQuennix({"--log", "run.jsonl", "in"}, m.platform), 0);
  // No 'x' left: the log is made anew, not appended to.
  EXPECT_EQ(logOf(m).find('x'), std::string::npos) << logOf(m);
  // Opening record, a's record and the closing record.
  EXPECT_EQ(linesOf(logOf(m)).size(), 3u);
  EXPECT_EQ(m.files.find("other.fda")->bytes, test::bytesOf("kept"));
}

// A write that fails ends the log; the run goes on, and with --strict (or
// -t, -l) the status tells.
TEST(RunLog, ALogThatCannotBeWrittenWholeEndsAndCountsLikeTheConsole) {
  for (bool strict : {false, true}) {
    for (unsigned workers : {1u, 2u}) {
      MemoryPlatform m;
      for (int k = 0; k < 4; ++k)
        m.files.addFile(std::string("in/").append(std::to_string(k)).append(".aifc"), sampleInput());
      m.files.logSpace = 300;  // the first record and one file's
      std::vector<std::string> arguments = {"--log", "run.jsonl", "-j", std::to_string(workers), "in"};
      if (strict) arguments.push_back("--strict");
      // Without --strict the failed log leaves the status 0; with it the status is 1.
      EXPECT_EQ(runQuennix(arguments, m.platform), strict ? 1 : 0) << strict << " " << workers;
      std::string log = logOf(m);
      // The log never exceeds its space and ends on a newline, so a record that did not fit left
      // no part behind, and no closing record was written.
      EXPECT_LE(log.size(), 300u);
      EXPECT_TRUE(log.ends_with("\n")) << "only whole records: " << log;
      EXPECT_EQ(log.find("\"ended\""), std::string::npos) << log;
      for (int k = 0; k < 4; ++k)
        EXPECT_TRUE(m.files.find(std::to_string(k) + ".fda")) << k << ": converted all the same";
    }
  }
}

TEST(RunLog, MemoryExhaustionGetsItsRecordAndTheLastOne) {
  for (unsigned workers : {1u, 2u}) {
    MemoryPlatform m;
    m.files.addFile("a.aifc", sampleInput());
    m.files.addFile("b.aifc", sampleInput(Bytes(500, 1)));
    m.files.addFile("c.aifc", sampleInput());
    // Sound memory limited to 100 bytes: the 4-byte samples fit, b's 500 bytes do not.
    m.soundMemory.limit = 100;
    EXPECT_EQ(runQuennix({"--log", "run.jsonl", "-j", std::to_string(workers), "*.aifc"}, m.platform), 1);
    // With two workers a.aifc may be stopped before it ends, and then has
    // no line and no record.
    std::vector<std::string> lines = linesOf(logOf(m));
    // One worker logs at least the opening record, a, b and the closing record; two may lose a's.
    ASSERT_GE(lines.size(), workers == 1 ? 4u : 3u) << logOf(m);
    // b's record is second to last, just before the closing one.
    EXPECT_EQ(
        lines[lines.size() - 2],
        R"({"file":2,"of":3,"input":"b.aifc","output":"b.fda","result":"out-of-memory","ending":"Out of memory.",)"
        R"("channels":2,"sample_size":16,"sample_rate":44100,"sound_bytes":500})")
        << workers;
    // The closing record carries status 1 and counts the out-of-memory once.
    EXPECT_TRUE(lines.back().ends_with(R"("status":1})")) << lines.back();
    EXPECT_NE(lines.back().find(R"("out-of-memory":1)"), std::string::npos) << lines.back();
  }
}

// "s10.aifc" to "s21.aifc", appended piece by piece: g++ 12 takes a literal
// put before a temporary string for an overlapping copy in optimised builds.
std::string soundName(int k) { return std::string("s").append(std::to_string(k + 10)).append(".aifc"); }

// A stop request in the middle of a parallel run: the log holds the
// records of exactly the lines printed.
TEST(RunLog, AStopRequestLeavesTheRecordsOfTheLinesPrinted) {
  // Stops at the first, fourth and ninth write, early to late in the run.
  for (int stopAt : {1, 4, 9}) {
    MemoryPlatform m;
    for (int k = 0; k < 12; ++k) m.files.addFile(soundName(k), sampleInput({1, 2}));
    // Atomic since three workers may write at once; the stop request is made from inside the
    // stopAt-th write the platform reports.
    std::atomic<int> writes{0};
    m.files.onWrite = [&] {
      if (++writes == stopAt) m.interruptions.stop();
    };
    runQuennix({"--log", "run.jsonl", "-j", "3", "*.aifc"}, m.platform);
    // endedByRequest confirms the run ended on the stop, not by finishing.
    ASSERT_TRUE(m.interruptions.endedByRequest);
    std::string console = m.console.text();
    std::vector<std::string> printed;
    for (int k = 0; k < 12; ++k) {
      std::string name = soundName(k);
      // A name counts as printed when it appears between spaces on the console, as in a file's
      // line.
      if (console.find(" " + name + " ") != std::string::npos) printed.push_back(name);
    }
    std::vector<std::string> recorded;
    for (const std::string& line : linesOf(logOf(m))) {
      std::optional<test::JsonValue> record = test::parseJson(line);
      ASSERT_TRUE(record) << line;
      if (const test::JsonValue* input = record->find("input")) recorded.push_back(input->text);
    }
    // The records must name exactly the printed files in the same order, so the log must follow
    // the name order of the printed lines.
    EXPECT_EQ(recorded, printed) << stopAt << "\n" << console;
    // Fewer than 12 printed shows the request cut the run short.
    EXPECT_LT(printed.size(), 12u) << stopAt;
  }
}

}  // namespace
}  // namespace quennix
