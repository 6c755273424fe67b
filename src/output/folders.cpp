#include "output/folders.h"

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
    FolderMade above = makeWithParents(files, parent, made);
    if (above == FolderMade::exists && !files.isFolder(parent)) return FolderMade::failed;
    if (above != FolderMade::made && above != FolderMade::exists) return above;
    result = files.makeFolder(path);
  }
  if (result == FolderMade::made) made.push_back(path);
  return result;
}

}  // namespace

bool makeFolders(FileSystem& files, const std::string& folder, std::vector<std::string>& made) {
  if (folder.empty()) return true;
  std::string path(withoutFinalSeparator(folder, files.separators()));
  for (int attempt = 0; attempt < kFolderAttempts; ++attempt) {
    FolderMade result = makeWithParents(files, path, made);
    if (result == FolderMade::made) return true;
    if (result == FolderMade::exists) return files.isFolder(path);
    if (result != FolderMade::parentMissing) return false;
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
