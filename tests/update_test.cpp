// -u and -n in-process, on the platform in memory: an output that stands
// as this run would make it is left as it is and its line ends with "up to
// date"; every other is converted as without -u, with the same lines for
// any number of workers. With -n nothing changes, and each line tells what
// the run would do.
#include <gtest/gtest.h>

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

using Arrange = std::function<void(MemoryPlatform&)>;

// A run of the converter over what is arranged, as an earlier run would have
// left its outputs.
void convert(MemoryPlatform& m, std::vector<std::string> arguments) {
  // Clearing this run's console writes leaves only the run under test in m.console, so endingOf
  // and the whole-text checks never meet a line of the arranging run.
  ASSERT_EQ(runQuennix(arguments, m.platform), 0);
  m.console.writes.clear();
}

// The ending of the line of `name`: what follows its summary's "...", or
// the name where it has no summary.
std::string endingOf(const std::string& console, const std::string& name) {
  // Spaces on both sides keep one name from matching inside another: " a.aif " does not match a "
  // a.aifc " line, which lets the last test read both entries apart.
  std::size_t at = console.find(" " + name + " ");
  if (at == std::string::npos) return "(no line)";
  // Steps past the name and both spaces. Where no "\r\n" follows, the count is huge and substr
  // stops at the text's end.
  at += name.size() + 2;
  std::string line = console.substr(at, console.find("\r\n", at) - at);
  // rfind takes the last "...", so earlier dots in the line stay out of the ending. A line with no
  // "..." comes back whole.
  std::size_t dots = line.rfind("...");
  return dots == std::string::npos ? line : line.substr(dots + 3);
}

// What one -u run leaves behind: its status, the console text, and the bytes at a.fda, which stay
// empty where a.fda is gone afterwards.
struct Result {
  int status = 0;
  std::string console;
  Bytes output;  // what stands at a.fda afterwards
  // True only where a.fda stood both before and after the run as the same file with the same
  // bytes.
  bool outputKept = false;
};

// Each call builds and arranges its own platform, so the runs for 1, 2 and 8 workers start from
// equal states and never see each other's outputs.
Result runUpdate(const Arrange& arrange, unsigned workers) {
  MemoryPlatform m;
  arrange(m);
  // The bytes and identity are copied here because the run may change what stands at a.fda.
  const memory::MemoryNode* before = m.files.find("a.fda");
  Bytes was = before != nullptr ? before->bytes : Bytes{};
  FileIdentity wasIdentity = before != nullptr ? before->identity : FileIdentity{};
  Result result;
  result.status = runQuennix({"-u", "-j", std::to_string(workers), "*.aifc"}, m.platform);
  result.console = m.console.text();
  const memory::MemoryNode* after = m.files.find("a.fda");
  if (after != nullptr) {
    result.output = after->bytes;
    // Both must match. Equal bytes under a new identity mean the run wrote a new file, and a kept
    // identity with other bytes means it wrote into the old one.
    result.outputKept = before != nullptr && after->identity == wasIdentity && after->bytes == was;
  }
  return result;
}

// Eight bytes of sound, a length other than the sample's own, for outputs that cannot match a
// conversion of the default sample.
Bytes otherSound() { return Bytes{1, 2, 3, 4, 5, 6, 7, 8}; }

// Each row arranges a.aifc and whatever stands at a.fda, then expects the ending of a.aifc's line
// and whether a.fda was left untouched.
TEST(Update, LeavesAnOutputThatStandsAsItWouldBeMadeAndConvertsEveryOther) {
  const struct {
    const char* what;
    Arrange arrange;
    const char* ending;
    bool kept;
  } rows[] = {
      {"nothing at the output name", [](MemoryPlatform& m) { m.files.addFile("a.aifc", sampleInput()); }, "done",
       false},
      {"the output of the last run, its input untouched since",
       [](MemoryPlatform& m) {
         m.files.addFile("a.aifc", sampleInput());
         // An earlier plain conversion leaves the output that this -u run must recognise.
         convert(m, {"a.aifc"});
       },
       "up to date", true},
      {"the same, written by another user on another day",
       [](MemoryPlatform& m) {
         m.files.addFile("a.aifc", sampleInput());
         // Another user name and clock go into this output's header, yet the row expects up to
         // date, so the check leaves those fields aside.
         m.loginName.name = "someone-else";
         m.clock.next = LocalDateTime{2025, 5, 31, 23, 59, 58};
         convert(m, {"a.aifc"});
         // Put back before the -u run, so any output that run makes carries "tester", as the
         // loop's check requires of "done" rows.
         m.loginName.name = "tester";
       },
       "up to date", true},
      {"the input saved again since",
       [](MemoryPlatform& m) {
         m.files.addFile("a.aifc", sampleInput());
         convert(m, {"a.aifc"});
         // Touching makes the input newer than its output, and that alone turns up to date into
         // done.
         m.files.touch("a.aifc");
       },
       "done", false},
      {"an output of another sound length, made after the input",
       [](MemoryPlatform& m) {
         m.files.addFile("a.aifc", sampleInput(otherSound()));
         convert(m, {"a.aifc"});
         // The bytes change but no touch follows, so a.fda stays the newer file and only the sound
         // length tells it apart.
         m.files.find("a.aifc")->bytes = sampleInput();  // the same time, another length
       },
       "done", false},
      {"an output of another rate and channel count",
       [](MemoryPlatform& m) {
         m.files.addFile("a.aifc", sampleInput());
         // Apart from the user, these figures differ from the next row's only in the first and
         // last infoBytes arguments, and that is enough for done.
         m.files.addFile("a.fda", test::expectedFda("tester", "May 31, 2025, 11:59:58 PM",
                                                    test::infoBytes(1, 16, 372, 22050), Bytes{10, 20, 30, 40}));
       },
       "done", false},
      {"a whole FDA file of the very figures, by another tool",
       [](MemoryPlatform& m) {
         m.files.addFile("a.aifc", sampleInput());
         // Added after the input, so it is newer. Its user is empty and no run wrote it, yet the
         // row expects up to date.
         m.files.addFile("a.fda", test::expectedFda("", "May 31, 2025, 11:59:58 PM", test::infoBytes(2, 16, 372, 44100),
                                                    Bytes{10, 20, 30, 40}));
       },
       "up to date", true},
      {"the same made before the input",
       [](MemoryPlatform& m) {
         // Same file as the row before, but added first: the order of the two addFile calls alone
         // makes the input the newer and the output stale.
         m.files.addFile("a.fda", test::expectedFda("", "May 31, 2025, 11:59:58 PM", test::infoBytes(2, 16, 372, 44100),
                                                    Bytes{10, 20, 30, 40}));
         m.files.addFile("a.aifc", sampleInput());
       },
       "done", false},
      {"the output of the last run, cut short",
       [](MemoryPlatform& m) {
         m.files.addFile("a.aifc", sampleInput());
         convert(m, {"a.aifc"});
         // Dropping the last byte of an otherwise fitting output is enough for done.
         m.files.find("a.fda")->bytes.pop_back();
       },
       "done", false},
      {"a text file",
       [](MemoryPlatform& m) {
         m.files.addFile("a.aifc", sampleInput());
         m.files.addFile("a.fda", test::bytesOf("notes"));
       },
       "done", false},
      {"a link to an output that is up to date",
       [](MemoryPlatform& m) {
         m.files.addFile("a.aifc", sampleInput());
         convert(m, {"-o", "made", "a.aifc"});
         // a.fda becomes a link to an up-to-date output made in "made". The row expects the link
         // not to count as up to date and a new output to be made.
         m.files.addSymlink("a.fda", "made/a.fda");
       },
       "done", false},
      {"a folder",
       [](MemoryPlatform& m) {
         m.files.addFile("a.aifc", sampleInput());
         // A folder cannot give way to the output, so the line ends in the create error and the
         // folder stays, hence kept.
         m.files.addDirectory("a.fda");
       },
       "Error create file.", true},
      {"a read-only output that is up to date",
       [](MemoryPlatform& m) {
         m.files.addFile("a.aifc", sampleInput());
         convert(m, {"a.aifc"});
         // Read-only makes no difference while nothing has to be written.
         m.files.find("a.fda")->readOnly = true;
       },
       "up to date", true},
      {"a read-only output of an input saved since",
       [](MemoryPlatform& m) {
         m.files.addFile("a.aifc", sampleInput());
         convert(m, {"a.aifc"});
         m.files.find("a.fda")->readOnly = true;
         // Here the output must be made again, and the read-only file refuses it, so it is kept
         // and the line ends in the create error.
         m.files.touch("a.aifc");
       },
       "Error create file.", true},
      {"an input that is no AIFF-C file, beside an output",
       [](MemoryPlatform& m) {
         m.files.addFile("a.aifc", sampleInput());
         convert(m, {"a.aifc"});
         // addFile over an existing name replaces the input with bytes of no known format.
         // Touching a.fda keeps the output the newer, so only reading the input can fail.
         m.files.addFile("a.aifc", test::bytesOf("no sound"));
         m.files.touch("a.fda");
       },
       "Unknown file format.", true},
  };
  for (const auto& row : rows) {
    // One worker sets the expectations. Then 2 and 8 workers must give the very same console text,
    // output bytes and status.
    Result one = runUpdate(row.arrange, 1);
    EXPECT_EQ(endingOf(one.console, "a.aifc"), row.ending) << row.what << "\n" << one.console;
    EXPECT_EQ(one.outputKept, row.kept) << row.what;
    // A "done" output carries "tester" in its header, which shows this run made it rather than
    // keeping an earlier file.
    if (std::string(row.ending) == "done") {
      EXPECT_EQ(test::burnFieldsOf(one.output).user, "tester") << row.what << ": made anew";
    }
    for (unsigned workers : {2u, 8u}) {
      Result several = runUpdate(row.arrange, workers);
      EXPECT_EQ(several.console, one.console) << row.what << ", -j " << workers;
      EXPECT_EQ(several.output, one.output) << row.what << ", -j " << workers;
      EXPECT_EQ(several.status, one.status) << row.what << ", -j " << workers;
    }
  }
}

// An output that an earlier entry of the run found up to date is that
// entry's: a later entry whose output meets it is refused, as when the
// earlier one made it.
TEST(Update, AnOutputFoundUpToDateIsTheRunsOwnForTheEntriesAfter) {
  // Each worker count gets its own platform, so no count sees the outputs of another.
  for (unsigned workers : {1u, 2u, 8u}) {
    MemoryPlatform m;
    m.files.addFile("d1/x.aifc", sampleInput());
    m.files.addFile("d2/x.aifc", sampleInput());
    m.files.addDirectory("out");
    // Both entries map to out/x.fda. This first run writes it from d1 and refuses d2, and convert
    // still passes because, without --strict, a refusal leaves the status at 0.
    convert(m, {"-o", "out", "d1/*", "d2/*"});
    // In the -u run, d1's entry finds out/x.fda up to date and takes it, so d2's entry is refused
    // even though its input would fit too.
    int status = runQuennix({"-u", "--strict", "-j", std::to_string(workers), "-o", "out", "d1/*", "d2/*"}, m.platform);
    std::string text = m.console.text();
    // test::lines joins the two lines, so they must follow each other in this order for every
    // worker count.
    EXPECT_NE(text.find(test::lines({test::entryPrefix(1, 2, "x.aifc") + test::kSampleSummary + "up to date",
                                     test::entryPrefix(2, 2, "x.aifc") + test::kSampleSummary + "Error create file."})),
              std::string::npos)
        << text;
    EXPECT_EQ(status, 1) << "--strict: one file was neither done nor up to date";
  }
}

// One file at two output names (hard links), up to date for both: it is the
// run's at each name it was taken at, for every later entry and any number
// of workers.
TEST(Update, AFileTakenAtTwoNamesIsTheRunsAtBoth) {
  for (unsigned workers : {1u, 2u, 8u}) {
    MemoryPlatform m;
    m.files.addFile("d1/a.aifc", sampleInput());
    m.files.addFile("b.aifc", sampleInput());
    m.files.addFile("d2/a.aifc", sampleInput());
    m.files.addDirectory("out");
    convert(m, {"-o", "out", "d1/a.aifc"});
    // A hard link makes out/b.fda the same file as out/a.fda, so b.aifc, made from the same
    // sample, finds it up to date.
    m.files.addLink("out/b.fda", "out/a.fda");
    int status =
        runQuennix({"-u", "-j", std::to_string(workers), "-o", "out", "d1/a.aifc", "b.aifc", "d2/a.aifc"}, m.platform);
    std::string text = m.console.text();
    // The first two entries take the file, each at its own name. The third one's output is
    // out/a.fda again, already taken, so it is refused.
    EXPECT_NE(text.find(test::lines({test::entryPrefix(1, 3, "a.aifc") + test::kSampleSummary + "up to date",
                                     test::entryPrefix(2, 3, "b.aifc") + test::kSampleSummary + "up to date",
                                     test::entryPrefix(3, 3, "a.aifc") + test::kSampleSummary + "Error create file."})),
              std::string::npos)
        << "-j " << workers << "\n"
        << text;
    // Without --strict, that refusal leaves the status at 0.
    EXPECT_EQ(status, 0);
  }
}

// A run that wants an input's header alone reads no further into it: an
// input whose sound cannot be read past its first 2 KiB is up to date with
// -u and would be made with -n, and only a conversion finds the error.
TEST(Update, ReadsNoMoreOfAnInputThanItsHeaderWhereTheSoundIsNotWanted) {
  const struct {
    std::vector<std::string> arguments;
    bool converted;  // an earlier run made a.fda
    const char* ending;
    // clang-format off
  } rows[] = {
      {{"-u", "a.aifc"},                         true,  "up to date"},
      {{"-n", "a.aifc"},                         false, "would make a.fda"},
      {{"-u", "-n", "a.aifc"},                   true,  "up to date"},
      {{"-u", "-j", "2", "a.aifc", "b.aifc"},    true,  "up to date"},
      {{"a.aifc"},                               false, "Error read file."},
      {{"-u", "a.aifc"},                         false, "Error read file."},
  };
  // clang-format on
  for (const auto& row : rows) {
    MemoryPlatform m;
    // 8192 bytes of sound carry the input well past the 2048 bytes that stay readable once
    // failsReadsFrom is set.
    m.files.addFile("a.aifc", sampleInput(Bytes(8192, 7)));
    m.files.addFile("b.aifc", sampleInput());
    // The earlier conversion runs before reads start failing, so it succeeds and leaves a.fda
    // behind.
    if (row.converted) convert(m, {"a.aifc"});
    m.files.find("a.aifc")->failsReadsFrom = 2048;
    // The status goes unchecked: the line's ending alone tells whether the sound was read.
    runQuennix(row.arguments, m.platform);
    std::string shown;
    for (const std::string& argument : row.arguments) shown += argument + " ";
    EXPECT_EQ(endingOf(m.console.text(), "a.aifc"), row.ending) << shown;
  }
}

// With --strict, up to date counts as done.
TEST(Update, StrictCountsUpToDateAsDone) {
  MemoryPlatform m;
  m.files.addFile("a.aifc", sampleInput());
  m.files.addFile("b.aifc", sampleInput(otherSound()));
  // a.aifc is converted beforehand and b.aifc is not, so the run has one up-to-date entry and one
  // done entry, and status 0 shows --strict accepts both.
  convert(m, {"a.aifc"});
  EXPECT_EQ(runQuennix({"-u", "--strict", "*.aifc"}, m.platform), 0);
  std::string text = m.console.text();
  EXPECT_NE(text.find(test::lines({test::entryPrefix(1, 2, "a.aifc") + test::kSampleSummary + "up to date",
                                   test::entryPrefix(2, 2, "b.aifc") + test::kSampleSummary + "done"})),
            std::string::npos)
      << text;
}

// Every entry as it stands: its path, kind, bytes, file, time and whether
// it is read-only.
std::string snapshotOf(MemoryPlatform& m) {
  // Kind, size, file identity, time, read-only mark and the bytes themselves all go in, so any
  // rewrite, touch, replacement or mark shows in the text.
  std::string all;
  for (const std::string& path : m.files.paths()) {
    const memory::MemoryNode* node = m.files.find(path);
    all += path + " " + std::to_string(node->kind) + " " + std::to_string(node->bytes.size()) + " " +
           std::to_string(node->identity.file) + " " + std::to_string(node->modified.seconds) + " " +
           (node->readOnly ? "read-only" : "") + " " + std::string(node->bytes.begin(), node->bytes.end()) + "\n";
  }
  return all;
}

// Each row runs with -n under 1, 2 and 8 workers, with and without --strict, each time on a fresh
// platform.
TEST(DryRun, TellsWhatEachFileWouldBecomeAndChangesNothing) {
  const struct {
    const char* what;
    Arrange arrange;
    std::vector<std::string> arguments;
    const char* ending;  // of a.aifc's line
    // The status expected with --strict; without it, every row must end with 0.
    int strictStatus;
  } rows[] = {
      {"nothing at the output name",
       [](MemoryPlatform& m) { m.files.addFile("a.aifc", sampleInput()); },
       {"*.aifc"},
       "would make a.fda",
       0},
      {"an earlier output",
       [](MemoryPlatform& m) {
         m.files.addFile("a.aifc", sampleInput());
         convert(m, {"a.aifc"});
       },
       {"*.aifc"},
       "would replace a.fda",
       0},
      {"a text file",
       [](MemoryPlatform& m) {
         m.files.addFile("a.aifc", sampleInput());
         m.files.addFile("a.fda", test::bytesOf("notes"));
       },
       {"*.aifc"},
       "would replace a.fda",
       0},
      {"a folder",
       [](MemoryPlatform& m) {
         m.files.addFile("a.aifc", sampleInput());
         m.files.addDirectory("a.fda");
       },
       {"*.aifc"},
       "Error create file.",
       1},
      {"a read-only file",
       [](MemoryPlatform& m) {
         m.files.addFile("a.aifc", sampleInput());
         // addFile returns the new node, so the read-only mark is set on it in place.
         m.files.addFile("a.fda", test::bytesOf("kept")).readOnly = true;
       },
       {"*.aifc"},
       "Error create file.",
       1},
      {"an AIFF-C file of the list",
       [](MemoryPlatform& m) {
         m.files.addFile("a.aifc", sampleInput());
         // The output name holds an AIFF-C file and "*" lists it as an input too, so a.aifc's
         // output would meet an entry of the list and is refused.
         m.files.addFile("a.fda", sampleInput());
       },
       {"*"},
       "Error create file.",
       1},
      {"no AIFF-C file",
       [](MemoryPlatform& m) { m.files.addFile("a.aifc", test::bytesOf("text")); },
       {"*.aifc"},
       "Unknown file format.",
       1},
      {"into folders that are not there",
       [](MemoryPlatform& m) { m.files.addFile("a.aifc", sampleInput()); },
       {"-o", "out/new", "*.aifc"},
       "would make out/new/a.fda",
       0},
      {"beside the input",
       [](MemoryPlatform& m) { m.files.addFile("in/a.aifc", sampleInput()); },
       {"-b", "in/*.aifc"},
       "would make in/a.fda",
       0},
      {"with -u, an output that is up to date",
       [](MemoryPlatform& m) {
         m.files.addFile("a.aifc", sampleInput());
         convert(m, {"a.aifc"});
       },
       {"-u", "*.aifc"},
       "up to date",
       0},
      {"with -u, an output of an input saved since",
       [](MemoryPlatform& m) {
         m.files.addFile("a.aifc", sampleInput());
         convert(m, {"a.aifc"});
         m.files.touch("a.aifc");
       },
       {"-u", "*.aifc"},
       "would replace a.fda",
       0},
      {"an output that an earlier file of the run would take",
       [](MemoryPlatform& m) {
         // Both inputs would go to out/a.fda. endingOf reads the first line, which would make it,
         // while the refused second line gives --strict its status of 1.
         m.files.addFile("d1/a.aifc", sampleInput());
         m.files.addFile("d2/a.aifc", sampleInput());
       },
       {"-o", "out", "d1/*", "d2/*"},
       "would make out/a.fda",
       1},
  };
  for (const auto& row : rows) {
    std::string oneWorker;
    for (unsigned workers : {1u, 2u, 8u}) {
      for (bool strict : {false, true}) {
        MemoryPlatform m;
        row.arrange(m);
        // Taken before the run and compared after it, because -n must leave every entry as it was.
        std::string before = snapshotOf(m);
        std::vector<std::string> arguments = {"-n", "-j", std::to_string(workers)};
        if (strict) arguments.push_back("--strict");
        arguments.insert(arguments.end(), row.arguments.begin(), row.arguments.end());
        int status = runQuennix(arguments, m.platform);
        std::string text = m.console.text();
        EXPECT_EQ(endingOf(text, "a.aifc"), row.ending) << row.what << "\n" << text;
        EXPECT_EQ(snapshotOf(m), before) << row.what << ": nothing changes";
        EXPECT_EQ(status, strict ? row.strictStatus : 0) << row.what << (strict ? ", --strict" : "");
        // The first pass, one worker without --strict, sets the text that every other worker count
        // and --strict must repeat exactly.
        if (oneWorker.empty()) oneWorker = text;
        EXPECT_EQ(text, oneWorker) << row.what << ", -j " << workers;
      }
    }
  }
}

// Of two entries whose outputs would meet, the later is refused as in a
// run that writes.
TEST(DryRun, AnOutputThatAnEarlierEntryWouldTakeIsRefused) {
  MemoryPlatform m;
  m.files.addFile("d1/a.aifc", sampleInput());
  m.files.addFile("d2/a.aifc", sampleInput());
  runQuennix({"-n", "-o", "out", "d1/*", "d2/*"}, m.platform);
  // The whole console text is compared, banner and file count included, so nothing else may be
  // printed.
  EXPECT_EQ(m.console.text(),
            test::kBannerLine +
                test::lines({"Find 2 files",
                             test::entryPrefix(1, 2, "a.aifc") + test::kSampleSummary + "would make out/a.fda",
                             test::entryPrefix(2, 2, "a.aifc") + test::kSampleSummary + "Error create file."}));
}

// With -u too, a dry run ends each line as the run would: an output that an
// earlier entry would replace is no longer up to date for a later one.
TEST(DryRun, WithUpdateEndsEachLineAsTheRunWould) {
  auto arrange = [](MemoryPlatform& m) {
    m.files.addFile("a.aifc", sampleInput(otherSound()));
    // a.fda is made from the other sound, so it fits a.aifc and not a.aif.
    convert(m, {"a.aifc"});
    m.files.addFile("a.aif", sampleInput());  // newer than a.fda, and its output meets it
  };
  MemoryPlatform dry;
  arrange(dry);
  // a.aif comes first and would replace a.fda, so a.aifc, whose output was up to date, is refused,
  // and --strict makes the status 1.
  EXPECT_EQ(runQuennix({"-n", "-u", "--strict", "a.aif", "a.aifc"}, dry.platform), 1);
  MemoryPlatform real;
  arrange(real);
  // The same arrangement, written for real, must end its lines and its status the same way.
  EXPECT_EQ(runQuennix({"-u", "--strict", "a.aif", "a.aifc"}, real.platform), 1);
  EXPECT_EQ(endingOf(dry.console.text(), "a.aif"), "would replace a.fda");
  EXPECT_EQ(endingOf(real.console.text(), "a.aif"), "done");
  EXPECT_EQ(endingOf(dry.console.text(), "a.aifc"), "Error create file.") << dry.console.text();
  EXPECT_EQ(endingOf(real.console.text(), "a.aifc"), "Error create file.") << real.console.text();
}

}  // namespace
}  // namespace quennix
