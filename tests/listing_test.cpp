// The list rules in-process, on the platform in memory: folders that fail
// part-way, links beside the files they lead to, names holding wildcards.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <new>
#include <string_view>

#include "fixtures.h"
#include "listing/file_list.h"
#include "platform/memory/memory_platform.h"
#include "run/batch.h"

namespace quennix {
namespace {

using memory::MemoryPlatform;
using test::sampleInput;

std::vector<std::string> shownNames(const Collected& collected) {
  std::vector<std::string> shown;
  for (const ListedFile& file : collected.files) shown.push_back(file.shownName());
  return shown;
}

TEST(Listing, AFolderThatFailsPartWayIsNamedAndKeepsWhatWasRead) {
  const struct {
    const char* folder;      // the folder that fails
    std::size_t failsAfter;  // entries read before the failure
    std::vector<std::string> arguments;
    bool walk;
    std::vector<std::string> shown;
    std::vector<std::string> named;
    // clang-format off
  } rows[] = {
      {"in",       0, {"in"},        false, {},                                      {"in"}},
      {"in",       2, {"in"},        false, {"a.aifc", "b.aifc"},                    {"in"}},
      {"in",       2, {"in/*.aifc"}, false, {"a.aifc", "b.aifc"},                    {"in"}},
      {"in",       2, {"in"},        true,  {"a.aifc", "b.aifc"},                    {"in"}},
      {"in/deep",  1, {"in"},        true,  {"a.aifc", "b.aifc", "c.aifc", "deep/x.aifc"}, {"deep"}},
      {"in/deep",  1, {"in/*"},      true,  {"a.aifc", "b.aifc", "c.aifc", "deep/x.aifc"}, {"deep"}},
      {"in/deep",  9, {"in"},        true,  {"a.aifc", "b.aifc", "c.aifc", "deep/x.aifc", "deep/y.aifc"}, {}},
  };
  // clang-format on
  for (const auto& row : rows) {
    memory::MemoryFileSystem files;
    for (const char* path : {"in/a.aifc", "in/b.aifc", "in/c.aifc", "in/deep/x.aifc", "in/deep/y.aifc"}) {
      files.addFile(path, sampleInput());
    }
    files.foldersFailingAfter[row.folder] = row.failsAfter;
    Collected collected = collectFiles(files, row.arguments, SearchRules{row.walk, row.walk});
    std::string what = std::string(row.folder) + " after " + std::to_string(row.failsAfter);
    EXPECT_EQ(shownNames(collected), row.shown) << what;
    EXPECT_EQ(collected.unreadableFolders, row.named) << what;
  }
}

TEST(Listing, ALinkAndTheFileItLeadsToCountOnceAtTheFilesOwnPlace) {
  const struct {
    std::vector<std::string> arguments;
    std::vector<std::string> shown;
    // clang-format off
  } rows[] = {
      {{"*"},                     {"a.aifc", "b.aifc", "b.lnk", "c.aifc"}},  // a.fda leads to b.aifc, found here too
      {{"*.fda", "*.aifc"},       {"a.fda", "a.aifc", "c.aifc"}},            // the link's argument came first
      {{"b.aifc", "*"},           {"b.aifc", "a.aifc", "b.lnk", "c.aifc"}},
      {{"*.lnk"},                 {"b.lnk", "one.lnk"}},                     // two links to a file not found itself
      {{"*.lnk", "*"},            {"b.lnk", "one.lnk", "a.aifc", "b.aifc"}},
      {{"d/*", "*"},              {"d.aifc", "a.aifc", "b.aifc", "c.aifc"}}, // b.lnk leads to d/d.aifc
  };
  // clang-format on
  for (const auto& row : rows) {
    memory::MemoryFileSystem files;
    files.addFile("a.aifc", sampleInput());
    files.addSymlink("a.fda", "b.aifc");
    files.addFile("b.aifc", sampleInput());
    files.addSymlink("b.lnk", "d/d.aifc");
    files.addFile("c.aifc", sampleInput());
    files.addSymlink("one.lnk", "c.aifc");
    files.addSymlink("two.lnk", "c.aifc");
    files.addFile("d/d.aifc", sampleInput());
    // The order made is the order read: a.aifc, a.fda, b.aifc, b.lnk,
    // c.aifc, the two links to it, the folder d.
    Collected collected = collectFiles(files, row.arguments, SearchRules{});
    EXPECT_EQ(shownNames(collected), row.shown) << row.arguments.front() << " " << row.arguments.back();
  }
}

TEST(Listing, ALinkNamedLikeAnOutputNeverCostsAFileItsTurn) {
  MemoryPlatform memory;
  memory.files.addFile("a.aifc", sampleInput({1, 1}));
  memory.files.addFile("b.aifc", sampleInput({2, 2}));
  memory.files.addSymlink("a.fda", "b.aifc");
  EXPECT_EQ(runQuennix({"*"}, memory.platform), 0);
  EXPECT_EQ(memory.console.text(),
            test::kBannerLine + test::lines({"Find 2 files", "[1/2] a.aifc " + test::kSampleSummary + "done",
                                             "[2/2] b.aifc " + test::kSampleSummary + "done"}));
  EXPECT_EQ(memory.files.find("a.fda")->kind, memory::MemoryNode::file) << "the link is replaced";
  EXPECT_EQ(memory.files.find("b.aifc")->bytes, sampleInput({2, 2})) << "never written through the link";
  EXPECT_NE(memory.files.find("b.fda"), nullptr);
}

TEST(Listing, NamesHoldingWildcardsAreFoundByTheWildcardsOfAMask) {
  const struct {
    const char* mask;
    std::vector<std::string> shown;
    // clang-format off
  } rows[] = {
      {"*",         {"a*b.aifc", "*.aifc", "x*.aifc", "plain.aifc", "q?.aifc"}},
      {"a*",        {"a*b.aifc"}},
      {"x*",        {"x*.aifc"}},
      {"\\*.aifc",  {}},                        // a backslash escapes nothing
      {"?.aifc",    {"*.aifc"}},
      {"q?.aifc",   {"q?.aifc"}},
      {"*.aifc",    {"a*b.aifc", "*.aifc", "x*.aifc", "plain.aifc", "q?.aifc"}},
  };
  // clang-format on
  for (const auto& row : rows) {
    memory::MemoryFileSystem files;
    for (const char* name : {"a*b.aifc", "*.aifc", "x*.aifc", "plain.aifc", "q?.aifc"}) files.addFile(name);
    EXPECT_EQ(shownNames(collectFiles(files, {row.mask}, SearchRules{})), row.shown) << row.mask;
  }
}

// A tree of three levels, four folders in each, three files in each
// folder, and a link to a folder beside them.
void addWideTree(memory::MemoryFileSystem& files) {
  for (const char* top : {"a", "b", "c", "d"}) {
    for (const char* middle : {"", "/e", "/f", "/g", "/h"}) {
      for (const char* low : {"", "/i", "/j"}) {
        if (*middle == '\0' && *low != '\0') continue;
        std::string folder = std::string("tree/") + top + middle + low;
        for (const char* name : {"x.aifc", "y.aifc", "z.aifc"}) files.addFile(folder + "/" + name, sampleInput());
      }
    }
  }
  files.addSymlink("tree/b/link", "tree/c");
}

// Read ahead by several threads, a walk gives the very list and folder
// lines of one, wherever folders cannot be read or fail part-way; a folder
// that two paths reach (as a bind mount does) is walked once, by the path
// one thread takes first, whichever path the readers came to first.
TEST(Listing, FoldersReadAheadByEveryCoreGiveTheListAndLinesOfOne) {
  const struct {
    std::vector<std::string> unreadable;
    std::map<std::string, std::size_t> failing;
    // clang-format off
  } rows[] = {
      {{},                              {}},
      {{"tree"},                        {}},
      {{"tree/a"},                      {}},
      {{"tree/a/e"},                    {}},
      {{"tree/b/f", "tree/d/h/j"},      {}},
      {{},                              {{"tree/a", 0}, {"tree/c/e", 2}}},
      {{"tree/a/e/i"},                  {{"tree/b", 4}, {"tree/d/g", 1}, {"tree/d/h/i", 3}}},
      {{"tree/c"},                      {{"tree", 3}}},
  };
  // clang-format on
  for (const auto& row : rows) {
    std::string what = std::to_string(row.unreadable.size()) + " unreadable, " + std::to_string(row.failing.size()) +
                       " failing part-way";
    Collected one;
    for (unsigned readers : {1u, 2u, 8u}) {
      memory::MemoryFileSystem files;
      addWideTree(files);
      files.addLink("tree/a/e/twin", "tree/c/e");  // c/e reached from a/e too
      files.addFile("tree/a/e/twin/w.aifc", sampleInput());
      files.unreadableFolders = row.unreadable;
      files.foldersFailingAfter = row.failing;
      Collected collected = collectFiles(files, {"tree", "tree/a/*.aifc"}, SearchRules{true, true, readers});
      if (readers == 1) {
        one = collected;
        continue;
      }
      EXPECT_EQ(shownNames(collected), shownNames(one)) << what << ", " << readers << " readers";
      EXPECT_EQ(collected.unreadableFolders, one.unreadableFolders) << what << ", " << readers << " readers";
      EXPECT_EQ(collected.identities, one.identities) << what << ", " << readers << " readers";
    }
    if (row.unreadable.empty() && row.failing.empty()) {
      // The path met first in the walk's order takes the folder.
      std::vector<std::string> shown = shownNames(one);
      EXPECT_EQ(shown.size(), 148u);  // 156 in 52 folders, less c/e's nine, and w.aifc
      EXPECT_NE(std::find(shown.begin(), shown.end(), "a/e/twin/w.aifc"), shown.end());
      EXPECT_EQ(std::find(shown.begin(), shown.end(), "c/e/x.aifc"), shown.end());
    }
  }
}

// A file system whose first reading of one folder finds no memory.
class FirstReadingOutOfMemory : public memory::MemoryFileSystem {
 public:
  explicit FirstReadingOutOfMemory(std::string folder) : folder_(std::move(folder)) {}
  FolderListing readFolder(const std::string& folder, std::string_view pattern) override {
    if (folder == folder_ && !failed_.exchange(true)) throw std::bad_alloc();
    return MemoryFileSystem::readFolder(folder, pattern);
  }

 private:
  std::string folder_;
  std::atomic<bool> failed_{false};
};

// A folder whose reading ahead ran out of memory is read again by the walk.
TEST(Listing, AFolderReadAheadWithoutMemoryIsReadAgainByTheWalk) {
  memory::MemoryFileSystem plain;
  addWideTree(plain);
  std::vector<std::string> expected = shownNames(collectFiles(plain, {"tree"}, SearchRules{true, true, 1}));
  for (const char* folder : {"tree/", "tree/b/", "tree/c/e/"}) {
    FirstReadingOutOfMemory files(folder);
    addWideTree(files);
    EXPECT_EQ(shownNames(collectFiles(files, {"tree"}, SearchRules{true, true, 2})), expected) << folder;
  }
}

// Through the run: the lines of -j 1, 2 and 8 over a tree whose folders
// fail to read at different places are one text.
TEST(Listing, ARunListedByEveryCoreHasTheLinesOfOneWorker) {
  std::string oneWorker;
  for (const char* workers : {"1", "2", "8"}) {
    MemoryPlatform memory;
    addWideTree(memory.files);
    memory.files.unreadableFolders = {"tree/b/f", "tree/d"};
    memory.files.foldersFailingAfter = {{"tree/a/e", 1}, {"tree/c", 2}};
    runQuennix({"-j", workers, "-r", "-o", "out", "tree"}, memory.platform);
    std::string text = memory.console.text();
    if (oneWorker.empty()) {
      oneWorker = text;
      EXPECT_NE(text.find("a/e Error read folder.\r\nb/f Error read folder.\r\nc Error read folder.\r\n"
                          "d Error read folder.\r\nFind 63 files\r\n"),
                std::string::npos)
          << text;
    }
    EXPECT_EQ(text, oneWorker) << "-j " << workers;
  }
}

}  // namespace
}  // namespace quennix
