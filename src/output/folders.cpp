#include "output/folders.h"

#include "listing/mask.h"
#include "platform/pending_removals.h"

namespace quennix {

bool makeFolders(FileSystem& files, const std::string& folder, std::vector<std::string>& made) {
  if (folder.empty()) return true;
  std::string_view separators = files.separators();
  std::string path(withoutFinalSeparator(folder, separators));
  FolderMade result = files.makeFolder(path);
  if (result == FolderMade::parentMissing) {
    std::string parent(splitMask(path, separators).directory);
    // A parent that is no shorter names no folder that could be made first.
    if (parent.empty() || parent.size() >= folder.size() || !makeFolders(files, parent, made)) return false;
    result = files.makeFolder(path);
  }
  if (result == FolderMade::made) made.push_back(path);
  return result == FolderMade::made || (result == FolderMade::exists && files.isFolder(path));
}

MadeFolders::~MadeFolders() {
  for (int slot : slots_) unmarkPending(slot);
  if (paths_.empty()) return;
  std::lock_guard held(run_.writingLock);
  for (auto folder = paths_.rbegin(); folder != paths_.rend(); ++folder) {
    auto writing = run_.writing.find(*folder);
    if (writing == run_.writing.end() || writing->second == 0) run_.files.removeFolder(*folder);
  }
}

bool MadeFolders::make(const std::string& folder) {
  std::size_t before = paths_.size();
  bool made = makeFolders(run_.files, folder, paths_);
  for (std::size_t k = before; k < paths_.size(); ++k) slots_.push_back(markPending(paths_[k], PendingKind::folder));
  return made;
}

WritingInto::WritingInto(const std::string& folder, OutputRun& run)
    : folder_(withoutFinalSeparator(folder, run.files.separators())), run_(run) {
  std::lock_guard held(run_.writingLock);
  ++run_.writing[folder_];
}

WritingInto::~WritingInto() {
  std::lock_guard held(run_.writingLock);
  --run_.writing[folder_];  // the folder's count stays, for the next output into it
}

void MadeFolders::keep() {
  for (int slot : slots_) unmarkPending(slot);
  slots_.clear();
  paths_.clear();
}

}  // namespace quennix
