// The folders that outputs need: made as they are missing, and gone again
// when the output they were made for is not finished.
#pragma once

#include <string>
#include <vector>

#include "output/run_outputs.h"
#include "platform/file_system.h"

namespace quennix {

// How often the folders of an output are made, and its name taken, while
// what is missing is a folder that another run removed meanwhile (its own
// cleanup, which sees no unnamed file there).
inline constexpr int kFolderAttempts = 8;

// Before attempt number `attempt` (from 0) of such a step: another run that
// makes and removes the same folders in a loop of its own is met at another
// moment of that loop after a pause that grows (50 us, 100 us, ... 3.2 ms).
void pauseBeforeAttempt(int attempt);

// Makes `folder` (a path ending in a separator, or "") with every folder
// above it that is missing; `made` receives the folders made, in the order
// made. When a parent made (or seen) a moment ago is gone before its child
// could be made in it, the whole path is made again, up to kFolderAttempts
// times. False when one cannot be made (a file in the way, no permission,
// a name that names no shorter parent, or the parents kept vanishing). A
// folder that exists is left as it is.
//   "out/a/b/" with only "out" there: makes "out/a", "out/a/b"
bool makeFolders(FileSystem& files, const std::string& folder, std::vector<std::string>& made);

// The folders made for one output of `run`. While they are held, an
// interruption removes them (the run's pending removals), and so does the
// end of the holder unless keep() was called: each, the last made first, if
// it is empty by then and no other output of the run is being written into
// it (RunOutputs::removeUnused).
class MadeFolders {
 public:
  explicit MadeFolders(RunOutputs& run) : run_(run) {}
  ~MadeFolders();
  MadeFolders(const MadeFolders&) = delete;
  MadeFolders& operator=(const MadeFolders&) = delete;

  // Makes what `folder` is missing (makeFolders); false when it cannot.
  bool make(const std::string& folder);
  void keep();

 private:
  RunOutputs& run_;
  std::vector<std::string> paths_;
  std::vector<int> slots_;
};

// An output of `run` being written into `folder` (a path ending in a
// separator, or ""), for as long as it lives: MadeFolders leaves that
// folder standing meanwhile.
class WritingInto {
 public:
  WritingInto(const std::string& folder, RunOutputs& run) : folder_(folder), run_(run) { run_.startWriting(folder_); }
  ~WritingInto() { run_.endWriting(folder_); }
  WritingInto(const WritingInto&) = delete;
  WritingInto& operator=(const WritingInto&) = delete;

 private:
  std::string folder_;
  RunOutputs& run_;
};

}  // namespace quennix
