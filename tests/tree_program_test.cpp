// Folder trees through the real program on POSIX: -r with -o and -b, links
// in the tree, a second run over the outputs, and a folder it cannot read.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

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

// sounds/ three levels deep, made in an order that is not the names':
//   sounds/b.aifc, a.aifc, notes.txt, far.aifc -> ../elsewhere/far.aifc
//   sounds/sfx/boom.aifc, sfx/deep/low/c.aifc
//   sounds/speech/z.aifc, sounds/more -> ../elsewhere (a folder: not walked)
void makeSounds(const TempDir& dir) {
  for (const char* folder :
       {"sounds", "sounds/speech", "sounds/sfx", "sounds/sfx/deep", "sounds/sfx/deep/low", "elsewhere"}) {
    ::mkdir(dir.file(folder).c_str(), 0755);
  }
  const std::pair<const char*, std::uint8_t> files[] = {
      {"sounds/b.aifc", 1},         {"sounds/speech/z.aifc", 2},
      {"sounds/a.aifc", 3},         {"sounds/sfx/deep/low/c.aifc", 4},
      {"sounds/sfx/boom.aifc", 5},  {"elsewhere/far.aifc", 6},
      {"elsewhere/hidden.aifc", 7},
  };
  for (const auto& [path, sound] : files) test::writeFile(dir.file(path), sampleInput({sound}));
  test::writeFile(dir.file("sounds/notes.txt"), test::bytesOf("no sound"));
  ::symlink("../elsewhere/far.aifc", dir.file("sounds/far.aifc").c_str());
  ::symlink("../elsewhere", dir.file("sounds/more").c_str());
}

// The walk of sounds/: each folder's files in byte order, then its folders.
const std::vector<std::string> kWalked = {
    "a.aifc", "b.aifc", "far.aifc", "notes.txt", "sfx/boom.aifc", "sfx/deep/low/c.aifc", "speech/z.aifc"};

std::string walkedLines() {
  std::vector<std::string> all = {"Find 7 files"};
  for (std::size_t i = 0; i < kWalked.size(); ++i) {
    bool sound = kWalked[i].ends_with(".aifc");
    all.push_back(test::entryPrefix(i + 1, kWalked.size(), kWalked[i]) +
                  (sound ? kSummary + "done" : std::string("Unknown file format.")));
  }
  return kBannerLine + lines(all);
}

// The regular files below `root`, as paths below it, sorted.
std::vector<std::string> filesBelow(const std::string& root) {
  std::vector<std::string> found;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    if (entry.is_regular_file() && !entry.is_symlink()) {
      found.push_back(std::filesystem::relative(entry.path(), root).string());
    }
  }
  std::sort(found.begin(), found.end());
  return found;
}

void expectOutput(const std::string& path, std::uint8_t sound) {
  Bytes fda = test::readFile(path);
  test::BurnFields burn = test::burnFieldsOf(fda);
  EXPECT_EQ(fda, test::expectedFda(burn.user, burn.stamp, test::infoBytes(2, 16, 372, 44100), {sound})) << path;
}

TEST(TreeProgram, ATreeIsMirroredIntoANewFolderAndASecondRunReplacesItsOutputs) {
  TempDir dir;
  makeSounds(dir);
  RunOptions options;
  options.directory = dir.path;
  for (int run = 0; run < 2; ++run) {
    RunResult result = test::runQuennix({"-r", "-o", "new/fda", "sounds"}, options);
    EXPECT_EQ(result.output, walkedLines()) << "run " << run;
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(filesBelow(dir.file("new")),
              (std::vector<std::string>{"fda/a.fda", "fda/b.fda", "fda/far.fda", "fda/sfx/boom.fda",
                                        "fda/sfx/deep/low/c.fda", "fda/speech/z.fda"}))
        << "run " << run;
    expectOutput(dir.file("new/fda/sfx/deep/low/c.fda"), 4);
    expectOutput(dir.file("new/fda/far.fda"), 6);
  }
  struct stat made;
  ASSERT_EQ(::stat(dir.file("new/fda/sfx").c_str(), &made), 0);
  EXPECT_EQ(made.st_mode & 0777, 0777u & ~test::currentUmask()) << "a made folder takes the umask";
}

TEST(TreeProgram, BesideTheInputsOutputsLandInTheTreeItself) {
  TempDir dir;
  makeSounds(dir);
  RunOptions options;
  options.directory = dir.path;
  RunResult result = test::runQuennix({"-rb", "sounds/"}, options);
  EXPECT_EQ(result.output, walkedLines());
  std::vector<std::string> outputs;
  for (const std::string& path : filesBelow(dir.file("sounds"))) {
    if (path.ends_with(".fda")) outputs.push_back(path);
  }
  EXPECT_EQ(outputs, (std::vector<std::string>{"a.fda", "b.fda", "far.fda", "sfx/boom.fda", "sfx/deep/low/c.fda",
                                               "speech/z.fda"}));
  expectOutput(dir.file("sounds/speech/z.fda"), 2);
  EXPECT_FALSE(test::fileExists(dir.file("elsewhere/hidden.fda"))) << "a link to a folder is not walked";
}

TEST(TreeProgram, AFolderThatCannotBeReadIsToldAndTheWalkGoesOn) {
  constexpr int kOtherUser = 54321;
  if (::geteuid() != 0) GTEST_SKIP() << "running as another user needs root";
  TempDir dir;
  ::chmod(dir.path.c_str(), 0777);
  makeSounds(dir);
  ::mkdir(dir.file("sounds/sfx/locked").c_str(), 0700);  // root's own, closed to others
  test::writeFile(dir.file("sounds/sfx/locked/secret.aifc"), sampleInput());
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.file("sounds"))) {
    if (entry.path().filename() != "locked" && entry.path().parent_path().filename() != "locked") {
      ::chmod(entry.path().c_str(), entry.is_directory() ? 0755 : 0644);
    }
  }
  ::mkdir(dir.file("out").c_str(), 0755);
  ::chmod(dir.file("out").c_str(), 0777);
  RunOptions options;
  options.directory = dir.file("out");
  options.userId = kOtherUser;
  RunResult result = test::runQuennix({"-r", "../sounds/sfx"}, options);
  EXPECT_EQ(result.output,
            kBannerLine + lines({"locked Error read folder.", "Find 2 files", "[1/2] boom.aifc " + kSummary + "done",
                                 "[2/2] deep/low/c.aifc " + kSummary + "done"}));
  EXPECT_EQ(filesBelow(dir.file("out")), (std::vector<std::string>{"boom.fda", "deep/low/c.fda"}));
}

}  // namespace
}  // namespace quennix
