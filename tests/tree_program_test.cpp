// Folder trees through the real program on POSIX: -r with -o and -b, links
// in the tree, a second run over the outputs, folders it cannot read whole,
// folders it makes, and output folders that go while it writes.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <utility>

#include "fixtures.h"
#include "posix_program.h"

namespace quennix {
namespace {

using test::Bytes;
using test::kBannerLine;
using test::lines;
using test::RunOptions;
using test::RunResult;
using test::sampleInput;
using test::TempDir;
const std::string& kSummary = test::kSampleSummary;

// The walk of sounds/ (fixtures.h): each folder's files in byte order, then
// its folders.
const std::vector<std::string> kWalked = {"a.aifc",        "b.aifc",          "far.aifc",     "notes.txt",
                                          "sfx/boom.aifc", "sfx/deep/c.aifc", "speech/z.aifc"};

std::string walkedLines() {
  std::vector<std::string> all = {"Find 7 files"};
  for (std::size_t i = 0; i < kWalked.size(); ++i) {
    bool sound = kWalked[i].ends_with(".aifc");
    all.push_back(test::entryPrefix(i + 1, kWalked.size(), kWalked[i]) +
                  (sound ? kSummary + "done" : std::string("Unknown file format.")));
  }
  return kBannerLine + lines(all);
}

void expectOutput(const std::string& path, std::uint8_t sound) {
  Bytes fda = test::readFile(path);
  test::BurnFields burn = test::burnFieldsOf(fda);
  EXPECT_EQ(fda, test::expectedFda(burn.user, burn.stamp, test::infoBytes(2, 16, 372, 44100), {sound})) << path;
}

TEST(TreeProgram, ATreeIsMirroredIntoANewFolderAndASecondRunReplacesItsOutputs) {
  TempDir dir;
  test::makeTree(dir.path, test::kSoundsTree);
  RunOptions options;
  options.directory = dir.path;
  for (int run = 0; run < 2; ++run) {
    RunResult result = test::runQuennix({"-r", "-o", "new/fda", "sounds"}, options);
    EXPECT_EQ(result.output, walkedLines()) << "run " << run;
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(test::filesBelow(dir.file("new")),
              (std::vector<std::string>{"fda/a.fda", "fda/b.fda", "fda/far.fda", "fda/sfx/boom.fda",
                                        "fda/sfx/deep/c.fda", "fda/speech/z.fda"}))
        << "run " << run;
    expectOutput(dir.file("new/fda/sfx/deep/c.fda"), 3);
    expectOutput(dir.file("new/fda/far.fda"), 6);
  }
  struct stat made;
  ASSERT_EQ(::stat(dir.file("new/fda/sfx").c_str(), &made), 0);
  EXPECT_EQ(made.st_mode & 0777, 0777u & ~test::currentUmask()) << "a made folder takes the umask";
}

TEST(TreeProgram, BesideTheInputsOutputsLandInTheTreeItself) {
  TempDir dir;
  test::makeTree(dir.path, test::kSoundsTree);
  RunOptions options;
  options.directory = dir.path;
  RunResult result = test::runQuennix({"-rb", "sounds/"}, options);
  EXPECT_EQ(result.output, walkedLines());
  std::vector<std::string> outputs;
  for (const std::string& path : test::filesBelow(dir.file("sounds"))) {
    if (path.ends_with(".fda")) outputs.push_back(path);
  }
  EXPECT_EQ(outputs,
            (std::vector<std::string>{"a.fda", "b.fda", "far.fda", "sfx/boom.fda", "sfx/deep/c.fda", "speech/z.fda"}));
  expectOutput(dir.file("sounds/speech/z.fda"), 4);
  EXPECT_FALSE(test::fileExists(dir.file("elsewhere/hidden.fda"))) << "a link to a folder is not walked";
}

TEST(TreeProgram, AFolderThatCannotBeReadIsToldAndTheWalkGoesOn) {
  // Root reads any folder: as root, the run is another user's, and the
  // folder root's own, closed to others; else the folder is closed to all.
  constexpr int kOtherUser = 54321;
  const bool root = ::geteuid() == 0;
  TempDir dir;
  ::chmod(dir.path.c_str(), 0777);
  test::makeTree(dir.path, test::kSoundsTree);
  ::mkdir(dir.file("sounds/sfx/locked").c_str(), 0700);
  test::writeFile(dir.file("sounds/sfx/locked/secret.aifc"), sampleInput());
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.file("sounds"))) {
    if (entry.path().filename() != "locked" && entry.path().parent_path().filename() != "locked") {
      ::chmod(entry.path().c_str(), entry.is_directory() ? 0755 : 0644);
    }
  }
  if (!root) ::chmod(dir.file("sounds/sfx/locked").c_str(), 0);
  ::mkdir(dir.file("out").c_str(), 0755);
  ::chmod(dir.file("out").c_str(), 0777);
  RunOptions options;
  options.directory = dir.file("out");
  if (root) options.userId = kOtherUser;
  RunResult result = test::runQuennix({"-r", "../sounds/sfx"}, options);
  ::chmod(dir.file("sounds/sfx/locked").c_str(), 0700);  // for the folder's removal
  EXPECT_EQ(result.output,
            kBannerLine + lines({"locked Error read folder.", "Find 2 files", "[1/2] boom.aifc " + kSummary + "done",
                                 "[2/2] deep/c.aifc " + kSummary + "done"}));
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(test::filesBelow(dir.file("out")), (std::vector<std::string>{"boom.fda", "deep/c.fda"}));
}

// strace, where it is installed (.ci/run installs it): its fault injection
// makes the reading of a folder fail at a chosen call.
std::string straceProgram() {
  const char* path = std::getenv("PATH");
  std::string all = path != nullptr ? path : "/usr/bin:/bin";
  for (std::size_t start = 0; start <= all.size();) {
    std::size_t colon = all.find(':', start);
    if (colon == std::string::npos) colon = all.size();
    std::string candidate = all.substr(start, colon - start) + "/strace";
    if (colon > start && ::access(candidate.c_str(), X_OK) == 0) return candidate;
    start = colon + 1;
  }
  return "";
}

// One getdents64 call of a traced run: the folder it read (as strace -y
// shows its descriptor), the names it gave, and whether it failed.
struct FolderRead {
  std::string folder;
  std::vector<std::string> names;
  bool failed = false;
};

std::vector<FolderRead> folderReadsIn(const std::string& tracePath) {
  std::vector<FolderRead> reads;
  std::ifstream trace(tracePath);
  for (std::string line; std::getline(trace, line);) {
    std::size_t call = line.find("getdents64(");
    if (call == std::string::npos) continue;
    FolderRead read;
    std::size_t open = line.find('<', call);
    std::size_t close = line.find('>', open);
    if (open != std::string::npos && close != std::string::npos) read.folder = line.substr(open + 1, close - open - 1);
    const std::string tag = "d_name=\"";
    for (std::size_t at = line.find(tag); at != std::string::npos; at = line.find(tag, at)) {
      at += tag.size();
      std::size_t end = line.find('"', at);
      read.names.push_back(line.substr(at, end - at));
    }
    read.failed = line.find(") = -1 ") != std::string::npos;
    reads.push_back(read);
  }
  return reads;
}

// A run under strace, which records each getdents64 call in `tracePath`
// and, with `failingCall` (1 the first), lets that call fail with EIO.
RunResult runTraced(const std::string& strace, const std::vector<std::string>& arguments, const std::string& directory,
                    const std::string& tracePath, std::size_t failingCall = 0) {
  RunOptions options;
  options.directory = directory;
  options.wrapper = {strace, "-f", "--seccomp-bpf",    "-qq", "-v",     "-y", "-s",
                     "4096", "-e", "trace=getdents64", "-o",  tracePath};
  if (failingCall > 0) {
    options.wrapper.insert(options.wrapper.end() - 2,
                           {"-e", "inject=getdents64:error=EIO:when=" + std::to_string(failingCall)});
  }
  return test::runQuennix(arguments, options);
}

TEST(TreeProgram, AFolderWhoseReadingFailsIsNamedAndWhatWasReadStaysListed) {
  const std::string strace = straceProgram();
  if (strace.empty()) GTEST_SKIP() << "strace is not installed (.ci/run installs it)";
  // tree/deep/big holds enough long names to need several reads: one of
  // them is made to fail, the first or a later one.
  TempDir dir;
  for (const char* folder : {"tree", "tree/deep", "tree/deep/big", "tree/zz", "out"}) {
    ::mkdir(dir.file(folder).c_str(), 0755);
  }
  test::writeFile(dir.file("tree/a.aifc"), sampleInput({1}));
  test::writeFile(dir.file("tree/zz/song.aifc"), sampleInput({2}));
  constexpr int kFiles = 600;
  for (int i = 0; i < kFiles; ++i) {
    std::string number = std::to_string(1000 + i).substr(1);
    test::writeFile(dir.file("tree/deep/big/take-" + number + "-with-a-name-long-enough-to-fill-a-read-soon.aifc"), {});
  }
  const std::string big = dir.file("tree/deep/big");
  const struct {
    const char* what;
    std::vector<std::string> arguments;
    std::size_t failingRead;          // of tree/deep/big, 1 the first
    const char* folderLine;           // before "Error read folder."
    const char* shownBelow;           // before the names read, in their lines
    std::vector<std::string> before;  // sound files shown before those
    std::vector<std::string> after;   // and after them
    // clang-format off
  } rows[] = {
      {"a folder, its first read",         {"tree/deep/big", "tree/a.aifc"},        1, "tree/deep/big", "",          {},         {"a.aifc"}},
      {"a folder, a later read",           {"tree/deep/big", "tree/a.aifc"},        2, "tree/deep/big", "",          {},         {"a.aifc"}},
      {"a mask, a later read",             {"tree/deep/big/*.aifc", "tree/a.aifc"}, 2, "tree/deep/big", "",          {},         {"a.aifc"}},
      {"-r, the top folder, a later read", {"-r", "-o", "out", "tree/deep/big"},    2, "tree/deep/big", "",          {},         {}},
      {"-r, deep in a tree, first read",   {"-r", "-o", "out", "tree"},             1, "deep/big",      "deep/big/", {"a.aifc"}, {"zz/song.aifc"}},
      {"-r, deep in a tree, a later read", {"-r", "-o", "out", "tree"},             2, "deep/big",      "deep/big/", {"a.aifc"}, {"zz/song.aifc"}},
  };
  // clang-format on
  for (const auto& row : rows) {
    // A run without a fault tells which calls read the folder.
    RunResult clean = runTraced(strace, row.arguments, dir.path, dir.file("clean.trace"));
    ASSERT_EQ(clean.status, 0) << row.what << ": " << clean.errors;
    std::vector<std::size_t> bigCalls;
    std::vector<FolderRead> reads = folderReadsIn(dir.file("clean.trace"));
    std::size_t filledReads = 0;
    for (std::size_t k = 0; k < reads.size(); ++k) {
      if (reads[k].folder != big) continue;
      bigCalls.push_back(k + 1);
      if (!reads[k].names.empty()) ++filledReads;
    }
    ASSERT_GE(filledReads, 2u) << row.what << ": the folder must take more than one read";
    const std::size_t failing = bigCalls.at(row.failingRead - 1);

    RunResult run = runTraced(strace, row.arguments, dir.path, dir.file("failing.trace"), failing);
    reads = folderReadsIn(dir.file("failing.trace"));
    ASSERT_GE(reads.size(), failing) << row.what;
    ASSERT_TRUE(reads[failing - 1].failed && reads[failing - 1].folder == big) << row.what << ": no fault injected";
    std::set<std::string> read;  // the folder's names that came before the fault
    for (std::size_t k = 0; k + 1 < failing; ++k) {
      if (reads[k].folder != big) continue;
      for (const std::string& name : reads[k].names) {
        if (name != "." && name != "..") read.insert(name);
      }
    }
    if (row.failingRead == 1) {
      EXPECT_TRUE(read.empty()) << row.what;
    } else {
      EXPECT_GT(read.size(), 0u) << row.what;
      EXPECT_LT(read.size(), static_cast<std::size_t>(kFiles)) << row.what;
    }

    std::size_t count = row.before.size() + read.size() + row.after.size();
    std::vector<std::string> expected = {std::string(row.folderLine) + " Error read folder.",
                                         "Find " + std::to_string(count) + " files"};
    std::size_t position = 0;
    for (const std::string& name : row.before) {
      expected.push_back(test::entryPrefix(++position, count, name) + kSummary + "done");
    }
    for (const std::string& name : read) {
      expected.push_back(test::entryPrefix(++position, count, row.shownBelow + name) + "Unknown file format.");
    }
    for (const std::string& name : row.after) {
      expected.push_back(test::entryPrefix(++position, count, name) + kSummary + "done");
    }
    EXPECT_EQ(run.output, kBannerLine + lines(expected)) << row.what;
    EXPECT_EQ(run.status, 0) << row.what;
  }
}

TEST(TreeProgram, FoldersWhoseNamesHoldAColonAreMadeLikeAnyOther) {
  const struct {
    std::vector<std::string> arguments;
    const char* shown;
    const char* output;  // below the test's folder
    // clang-format off
  } rows[] = {
      {{"-o", "x/a:", "s.aifc"},                 "s.aifc",       "x/a:/s.fda"},
      {{"-o", "a:", "s.aifc"},                   "s.aifc",       "a:/s.fda"},
      {{"-o", "x:/y:/", "s.aifc"},               "s.aifc",       "x:/y:/s.fda"},
      {{"-r", "-o", "new/deep", "sounds"},       "take:/t.aifc", "new/deep/take:/t.fda"},
      {{"-r", "-o", "c:", "sounds/take:"},       "t.aifc",       "c:/t.fda"},
  };
  // clang-format on
  for (const auto& row : rows) {
    TempDir dir;
    test::writeFile(dir.file("s.aifc"), sampleInput({1}));
    ::mkdir(dir.file("sounds").c_str(), 0755);
    ::mkdir(dir.file("sounds/take:").c_str(), 0755);
    test::writeFile(dir.file("sounds/take:/t.aifc"), sampleInput({1}));
    RunOptions options;
    options.directory = dir.path;
    RunResult run = test::runQuennix(row.arguments, options);
    EXPECT_EQ(run.status, 0) << row.output;
    EXPECT_EQ(run.output,
              kBannerLine + lines({"Find 1 files", std::string("[1/1] ") + row.shown + " " + kSummary + "done"}))
        << row.output;
    std::vector<std::string> files = {"s.aifc", "sounds/take:/t.aifc", row.output};
    std::sort(files.begin(), files.end());
    EXPECT_EQ(test::filesBelow(dir.path), files) << row.output;
    if (test::fileExists(dir.file(row.output))) expectOutput(dir.file(row.output), 1);
  }
}

TEST(TreeProgram, AnOutputFolderThatAnotherProgramRemovesMeanwhileIsMadeAgain) {
  // The output is a hidden file while it is written, so that its folders
  // look empty and can be removed. The run stops itself once its output is
  // open.
  TempDir dir;
  ::mkdir(dir.file("in").c_str(), 0755);
  ::mkdir(dir.file("in/sub").c_str(), 0755);
  test::writeFile(dir.file("in/sub/long.aifc"), sampleInput({7}));
  RunOptions options;
  options.directory = dir.path;
  options.stopAfterCreate = 1;
  test::RunningQuennix running = test::startQuennix({"-r", "-o", "out", "in"}, options);
  ASSERT_TRUE(test::waitUntilStopped(running));
  EXPECT_EQ(::rmdir(dir.file("out/sub").c_str()), 0) << "the output is no hidden file: " << std::strerror(errno);
  EXPECT_EQ(::rmdir(dir.file("out").c_str()), 0);
  ::kill(running.pid, SIGCONT);
  RunResult run = test::finishQuennix(running);
  EXPECT_EQ(run.output, kBannerLine + lines({"Find 1 files", "[1/1] sub/long.aifc " + kSummary + "done"}));
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(test::pathsBelow(dir.file("out")), (std::vector<std::string>{"sub", "sub/long.fda"}));
  expectOutput(dir.file("out/sub/long.fda"), 7);
}

TEST(TreeProgram, TwoRunsIntoOneOutputFolderDoNotCostEachOtherOutputs) {
  // The first run makes out/sub and fails to write its output there, for
  // want of room: it removes the folders it made, which look empty while
  // the second run writes its hidden output into them. Each run stops
  // itself once its output is open, so that the first fails while the
  // second writes.
  TempDir dir;
  for (const char* folder : {"one", "one/sub", "two", "two/sub"}) ::mkdir(dir.file(folder).c_str(), 0755);
  test::writeFile(dir.file("one/sub/long.aifc"), sampleInput(Bytes(4096, 6)));
  test::writeFile(dir.file("two/sub/long.aifc"), sampleInput({7}));
  RunOptions failing;
  failing.directory = dir.path;
  failing.fileSizeLimit = 1024;  // less than that output, more than the console's text
  failing.stopAfterCreate = 1;
  test::RunningQuennix first = test::startQuennix({"-r", "-o", "out", "one"}, failing);
  ASSERT_TRUE(test::waitUntilStopped(first));
  RunOptions options;
  options.directory = dir.path;
  options.stopAfterCreate = 1;
  test::RunningQuennix second = test::startQuennix({"-r", "-o", "out", "two"}, options);
  ASSERT_TRUE(test::waitUntilStopped(second));
  ::kill(first.pid, SIGCONT);
  RunResult firstRun = test::finishQuennix(first);
  EXPECT_EQ(firstRun.output,
            kBannerLine + lines({"Find 1 files", "[1/1] sub/long.aifc " + kSummary + "Error write file."}));
  EXPECT_FALSE(test::fileExists(dir.file("out"))) << "the first run removes the folders it made";
  ::kill(second.pid, SIGCONT);
  RunResult secondRun = test::finishQuennix(second);
  EXPECT_EQ(secondRun.output, kBannerLine + lines({"Find 1 files", "[1/1] sub/long.aifc " + kSummary + "done"}));
  EXPECT_EQ(test::pathsBelow(dir.file("out")), (std::vector<std::string>{"sub", "sub/long.fda"}));
  expectOutput(dir.file("out/sub/long.fda"), 7);
}

TEST(TreeProgram, ARunWhoseWritesAllFailBesideAnotherIntoOneOutputFolderCostsItNoOutput) {
  // Run B converts the tree that run A converts, into the same folder, and
  // none of its writes succeeds (a file size limit of 0): it removes every
  // folder it made as soon as it looks empty, while A makes and fills them.
  // The two meet in a folder mostly while both are starting: a small tree,
  // and many rounds.
  TempDir dir;
  constexpr int kFolders = 2;
  constexpr int kFiles = 2;  // in each
  ::mkdir(dir.file("in").c_str(), 0755);
  std::vector<std::string> expected = {"Find " + std::to_string(kFolders * kFiles) + " files"};
  std::vector<std::string> outputs;
  for (int f = 0; f < kFolders; ++f) {
    std::string folder = "d";
    folder.append(std::to_string(1000 + f).substr(1));  // d000, d001, ... in byte order
    ::mkdir(dir.file("in/" + folder).c_str(), 0755);
    for (int k = 0; k < kFiles; ++k) {
      char name[16];
      std::snprintf(name, sizeof name, "/s%02d", k);
      test::writeFile(dir.file("in/" + folder + name + ".aifc"), sampleInput({static_cast<std::uint8_t>(k)}));
      expected.push_back(test::entryPrefix(expected.size(), kFolders * kFiles, folder + name + ".aifc") + kSummary +
                         "done");
      outputs.push_back(folder + name + ".fda");
    }
  }
  for (int round = 0; round < 60; ++round) {
    RunOptions options;
    options.directory = dir.path;
    RunOptions failing = options;
    failing.fileSizeLimit = 0;
    test::RunningQuennix a = test::startQuennix({"-r", "-o", "out", "in"}, options);
    test::RunningQuennix b = test::startQuennix({"-r", "-o", "out", "in"}, failing);
    RunResult runA = test::finishQuennix(a);
    test::finishQuennix(b);
    EXPECT_EQ(runA.status, 0) << "round " << round;
    EXPECT_EQ(runA.output, kBannerLine + lines(expected)) << "round " << round;
    EXPECT_EQ(test::filesBelow(dir.file("out")), outputs) << "round " << round;
    std::filesystem::remove_all(dir.file("out"));
  }
}

}  // namespace
}  // namespace quennix
