// The folders that outputs need: made as they are missing, and gone again
// when the output they were made for is not finished.
#pragma once

#include <string>
#include <vector>

#include "output/same_run.h"
#include "platform/file_system.h"

namespace quennix {

// Makes `folder` (a path ending in a separator, or "") with every folder
// above it that is missing; `made` receives the folders made, in the order
// made. False when one cannot be made (a file in the way, no permission,
// a name that names no shorter parent). A folder that exists is left as it
// is.
//   "out/a/b/" with only "out" there: makes "out/a", "out/a/b"
bool makeFolders(FileSystem& files, const std::string& folder, std::vector<std::string>& made);

// The folders made for one output of `run`. While they are held, an
// interruption removes them (platform/pending_removals.h), and so does the
// end of the holder unless keep() was called: each, the last made first, if
// it is empty by then and no other output of the run is being written into
// it (OutputRun::writing; a file no name shows leaves a folder looking
// empty).
class MadeFolders {
 public:
  explicit MadeFolders(OutputRun& run) : run_(run) {}
  ~MadeFolders();
  MadeFolders(const MadeFolders&) = delete;
  MadeFolders& operator=(const MadeFolders&) = delete;

  // Makes what `folder` is missing (makeFolders); false when it cannot.
  bool make(const std::string& folder);
  void keep();

 private:
  OutputRun& run_;
  std::vector<std::string> paths_;
  std::vector<int> slots_;
};

// An output of `run` being written into `folder` (a path ending in a
// separator, or ""), for as long as it lives: MadeFolders leaves that
// folder standing meanwhile.
class WritingInto {
 public:
  WritingInto(const std::string& folder, OutputRun& run);
  ~WritingInto();
  WritingInto(const WritingInto&) = delete;
  WritingInto& operator=(const WritingInto&) = delete;

 private:
  std::string folder_;  // as MadeFolders names it, without its final separator
  OutputRun& run_;
};

}  // namespace quennix
