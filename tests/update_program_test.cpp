// -u and -n through the real program on POSIX: a second run over a tree
// converts nothing and leaves every output as it stands, an input saved
// since is converted again, a run killed part-way is completed by the next,
// and a dry run changes nothing at all.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <map>
#include <string>
#include <vector>

#include "fixtures.h"
#include "posix_program.h"

namespace quennix {
namespace {

using test::Bytes;
using test::kBannerLine;
using test::RunOptions;
using test::RunResult;
using test::TempDir;

// The tree's files in the order of the walk, and their outputs under fda/.
const std::vector<std::string> kWalked = {"a.aifc",        "b.aifc",          "far.aifc",     "notes.txt",
                                          "sfx/boom.aifc", "sfx/deep/c.aifc", "speech/z.aifc"};
const std::vector<std::string> kOutputs = {"a.fda",        "b.fda",          "far.fda",
                                           "sfx/boom.fda", "sfx/deep/c.fda", "speech/z.fda"};

// The lines of a run over the tree whose sound files end as `endings` say
// (by their path; "done" for the others).
std::string treeLines(const std::map<std::string, std::string>& endings) {
  std::vector<std::string> all = {"Find 7 files"};
  for (std::size_t i = 0; i < kWalked.size(); ++i) {
    std::string prefix = test::entryPrefix(i + 1, kWalked.size(), kWalked[i]);
    if (!kWalked[i].ends_with(".aifc")) {
      all.push_back(prefix + "Unknown file format.");
      continue;
    }
    auto ending = endings.find(kWalked[i]);
    all.push_back(prefix + test::kSampleSummary + (ending != endings.end() ? ending->second : "done"));
  }
  return kBannerLine + test::lines(all);
}

std::map<std::string, std::string> allUpToDate() {
  std::map<std::string, std::string> endings;
  for (const std::string& path : kWalked) endings[path] = "up to date";
  return endings;
}

// What an output is: its bytes, the file and when it was last changed.
struct Standing {
  Bytes bytes;
  ino_t inode = 0;
  struct timespec modified {};
  bool operator==(const Standing& other) const {
    return bytes == other.bytes && inode == other.inode && modified.tv_sec == other.modified.tv_sec &&
           modified.tv_nsec == other.modified.tv_nsec;
  }
};

std::map<std::string, Standing> outputsIn(const std::string& folder) {
  std::map<std::string, Standing> standing;
  for (const std::string& name : kOutputs) {
    struct stat st;
    if (::lstat((folder + "/" + name).c_str(), &st) != 0) continue;
    standing[name] = Standing{test::readFile(folder + "/" + name), st.st_ino, st.st_mtim};
  }
  return standing;
}

// Sets `path`'s time of change a second after `than`'s, as saving it would.
void saveAfter(const std::string& path, const std::string& than) {
  struct stat st;
  ASSERT_EQ(::stat(than.c_str(), &st), 0);
  struct timespec times[2] = {st.st_mtim, st.st_mtim};
  times[1].tv_sec += 1;
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

TEST(UpdateProgram, ARerunChangesNothingAndAnInputSavedSinceIsConvertedAgain) {
  for (const char* workers : {"1", "2"}) {
    TempDir dir;
    test::makeTree(dir.path, test::kSoundsTree);
    RunOptions options;
    options.directory = dir.path;
    ASSERT_EQ(test::runQuennix({"-r", "-o", "fda", "sounds"}, options).status, 0);
    std::map<std::string, Standing> made = outputsIn(dir.file("fda"));
    ASSERT_EQ(made.size(), kOutputs.size());

    RunResult again = test::runQuennix({"-u", "-j", workers, "-r", "-o", "fda", "sounds"}, options);
    EXPECT_EQ(again.output, treeLines(allUpToDate())) << workers;
    EXPECT_EQ(again.status, 0);
    EXPECT_EQ(outputsIn(dir.file("fda")), made) << "no byte, file or time changed";

    saveAfter(dir.file("sounds/sfx/boom.aifc"), dir.file("fda/sfx/boom.fda"));
    std::map<std::string, std::string> endings = allUpToDate();
    endings["sfx/boom.aifc"] = "done";
    RunResult saved = test::runQuennix({"-u", "-j", workers, "-r", "-o", "fda", "sounds"}, options);
    EXPECT_EQ(saved.output, treeLines(endings)) << workers;
    std::map<std::string, Standing> now = outputsIn(dir.file("fda"));
    EXPECT_NE(now["sfx/boom.fda"].inode, made["sfx/boom.fda"].inode) << "made anew";
    now.erase("sfx/boom.fda");
    made.erase("sfx/boom.fda");
    EXPECT_EQ(now, made) << "every other output as it stood";
  }
}

// A run killed while its third output is open has named two; the next
// run with -u converts exactly the rest, and the tree is whole.
TEST(UpdateProgram, ARunKilledPartWayIsCompletedByTheNext) {
  TempDir dir;
  test::makeTree(dir.path, test::kSoundsTree);
  RunOptions options;
  options.directory = dir.path;
  options.stopAfterCreate = 3;
  test::RunningQuennix killed = test::startQuennix({"-r", "-o", "fda", "sounds"}, options);
  ASSERT_TRUE(test::waitUntilStopped(killed));
  ::kill(killed.pid, SIGKILL);
  test::finishQuennix(killed);
  std::map<std::string, Standing> left = outputsIn(dir.file("fda"));
  ASSERT_EQ(left.size(), 2u) << "the two outputs named before the kill";

  options.stopAfterCreate = 0;
  std::map<std::string, std::string> endings = {{"a.aifc", "up to date"}, {"b.aifc", "up to date"}};
  RunResult completed = test::runQuennix({"-u", "-r", "-o", "fda", "sounds"}, options);
  EXPECT_EQ(completed.output, treeLines(endings));
  std::map<std::string, Standing> now = outputsIn(dir.file("fda"));
  EXPECT_EQ(now.size(), kOutputs.size());
  for (const auto& [name, standing] : left) EXPECT_EQ(now[name], standing) << name << " left as it stood";
  RunResult tested = test::runQuennix({"-t", "-r", "fda"}, options);
  EXPECT_EQ(tested.status, 0) << tested.output;
}

// Every entry below `root` with its kind, size, file and the times of its
// last change of bytes and of state (the time of its last reading is the
// system's to keep).
std::string entriesBelow(const std::string& root) {
  std::string all;
  for (const std::string& path : test::pathsBelow(root)) {
    struct stat st;
    if (::lstat((root + "/" + path).c_str(), &st) != 0) continue;
    all += path + " " + std::to_string(st.st_mode) + " " + std::to_string(st.st_size) + " " +
           std::to_string(st.st_ino) + " " + std::to_string(st.st_mtim.tv_sec) + "." +
           std::to_string(st.st_mtim.tv_nsec) + " " + std::to_string(st.st_ctim.tv_sec) + "." +
           std::to_string(st.st_ctim.tv_nsec) + "\n";
  }
  return all;
}

TEST(DryRunProgram, ChangesNothingAndTellsWhatTheRunWouldDo) {
  TempDir dir;
  test::makeTree(dir.path, test::kSoundsTree);
  RunOptions options;
  options.directory = dir.path;
  ASSERT_EQ(test::runQuennix({"-r", "-o", "fda", "sounds"}, options).status, 0);
  saveAfter(dir.file("sounds/sfx/boom.aifc"), dir.file("fda/sfx/boom.fda"));
  std::string before = entriesBelow(dir.path);
  for (const char* workers : {"1", "2"}) {
    RunResult replacing = test::runQuennix({"-n", "-j", workers, "-r", "-o", "fda", "sounds"}, options);
    std::map<std::string, std::string> endings;
    for (std::size_t i = 0; i < kOutputs.size(); ++i) {
      std::string input = kOutputs[i].substr(0, kOutputs[i].size() - 4) + ".aifc";
      endings[input] = "would replace fda/" + kOutputs[i];
    }
    EXPECT_EQ(replacing.output, treeLines(endings)) << workers;
    endings = allUpToDate();
    endings["sfx/boom.aifc"] = "would replace fda/sfx/boom.fda";
    EXPECT_EQ(test::runQuennix({"-n", "-u", "-j", workers, "-r", "-o", "fda", "sounds"}, options).output,
              treeLines(endings))
        << workers;
    RunResult making = test::runQuennix({"-n", "--strict", "-j", workers, "-r", "-o", "new/fda", "sounds"}, options);
    EXPECT_NE(making.output.find("[6/7] sfx/deep/c.aifc " + test::kSampleSummary + "would make new/fda/sfx/deep/c.fda"),
              std::string::npos)
        << making.output;
    EXPECT_EQ(making.status, 1) << "--strict: notes.txt would not be done";
  }
  EXPECT_EQ(entriesBelow(dir.path), before) << "no entry made, removed or changed";
}

// A FIFO at an output name is never opened by a look at it, so a program
// waiting to write into it goes on waiting.
TEST(DryRunProgram, AFifoAtAnOutputNameIsNotOpened) {
  TempDir dir;
  test::writeFile(dir.file("a.aifc"), test::sampleInput());
  ASSERT_EQ(::mkfifo(dir.file("a.fda").c_str(), 0600), 0);
  pid_t writer = ::fork();
  if (writer == 0) {
    int fd = ::open(dir.file("a.fda").c_str(), O_WRONLY);  // waits for a reader
    ::_exit(fd >= 0 && ::write(fd, "hi", 2) == 2 ? 0 : 1);
  }
  ASSERT_GT(writer, 0);
  RunOptions options;
  options.directory = dir.path;
  for (const char* update : {"-n", "-u"}) {
    RunResult run = test::runQuennix({"-n", update, "a.aifc"}, options);
    EXPECT_NE(run.output.find("would replace a.fda"), std::string::npos) << run.output;
  }
  int status = 0;
  EXPECT_EQ(::waitpid(writer, &status, WNOHANG), 0) << "the writer still waits";
  int reader = ::open(dir.file("a.fda").c_str(), O_RDONLY | O_NONBLOCK);  // lets it go
  ::waitpid(writer, &status, 0);
  ::close(reader);
}

}  // namespace
}  // namespace quennix
