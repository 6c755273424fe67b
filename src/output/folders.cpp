#include "output/folders.h"

#include <chrono>
#include <thread>

#include "listing/mask.h"

namespace quennix {
namespace {

// Makes `path` (no separator at its end) with the parents it lacks, top
// down. parentMissing: a parent went again before its child was made.
FolderMade makeWithParents(FileSystem& files, const std::string& path, std::vector<std::string>& made) {
  FolderMade result = files.makeFolder(path);
  if (result == FolderMade::parentMissing) {
    std::string_view separators = files.separators();
    std::string parent(withoutFinalSeparator(splitMask(path, separators).directory, separators));
    // A parent that is no shorter names no folder that could be made first.
    if (parent.empty() || parent.size() >= path.size()) return FolderMade::failed;
    // Whatever stands at the parent now, making the folder in it tells.
    FolderMade above = makeWithParents(files, parent, made);
    if (above != FolderMade::made && above != FolderMade::exists) return above;
    result = files.makeFolder(path);
  }
  if (result == FolderMade::made) made.push_back(path);
  return result;
}

}  // namespace

void pauseBeforeAttempt(int attempt) {
  if (attempt > 0) std::this_thread::sleep_for(std::chrono::microseconds(25 << attempt));
}

bool makeFolders(FileSystem& files, const std::string& folder, std::vector<std::string>& made) {
  if (folder.empty()) return true;
  std::string path(withoutFinalSeparator(folder, files.separators()));
  for (int attempt = 0; attempt < kFolderAttempts; ++attempt) {
    pauseBeforeAttempt(attempt);
    FolderMade result = makeWithParents(files, path, made);
    // An entry that is gone again by the look is tried once more.
    if (result == FolderMade::made || (result == FolderMade::exists && files.isFolder(path))) return true;
    if (result == FolderMade::failed) return false;
  }
  return false;
}

MadeFolders::~MadeFolders() {
  for (int slot : slots_) run_.pending().unmark(slot);
  run_.removeUnused(paths_);
}

bool MadeFolders::make(const std::string& folder) {
  std::size_t before = paths_.size();
  bool made = makeFolders(run_.files(), folder, paths_);
  for (std::size_t k = before; k < paths_.size(); ++k) {
    slots_.push_back(run_.pending().mark(paths_[k], PendingKind::folder));
  }
  return made;
}

void MadeFolders::keep() {
  for (int slot : slots_) run_.pending().unmark(slot);
  slots_.clear();
  paths_.clear();
}

}  // namespace quennix
