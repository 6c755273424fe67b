#include "run/run_plan.h"

#include <algorithm>
#include <cassert>
#include <new>

#include "output/output_path.h"

namespace quennix {

RunPlan::RunPlan(const FileList& list, RunOutputs& outputs, unsigned workers, bool makesOutputs)
    : list_(list),
      outputs_(outputs),
      makesOutputs_(makesOutputs),
      runLength_(std::clamp<std::size_t>(list.size() / (std::size_t{workers} * kRunsPerWorker), 1, kLongestRun)),
      waitsFor_(list.size(), kNoEntry) {
  assert(workers > 0);
}

std::optional<std::pair<std::size_t, std::size_t>> RunPlan::entriesOf(std::size_t run) {
  std::lock_guard held(lock_);
  if (failed_) throw std::bad_alloc();
  try {
    // A run ends where the next begins, or with the list.
    while (runStarts_.size() <= run + 1 && planned_ < list_.size()) planNext();
  } catch (const std::bad_alloc&) {
    failed_ = true;  // an entry may be planned in part
    throw;
  }
  if (run >= runStarts_.size()) return std::nullopt;
  return std::pair{runStarts_[run], run + 1 < runStarts_.size() ? runStarts_[run + 1] : list_.size()};
}

// Plans the next entry: whether a run begins with it, and the entry it
// waits for.
void RunPlan::planNext() {
  std::size_t index = planned_;
  const ListedFile& entry = list_[index];
  bool newRun = index == 0 || index - runStarts_.back() == runLength_;
  if (makesOutputs_) {
    const ListedFile* previous = index == 0 ? nullptr : &list_[index - 1];
    if (previous == nullptr || entry.folder != previous->folder || entry.subfolder != previous->subfolder) {
      std::string folder = outputs_.pathOf(entry).folder;
      newRun = newRun || folder != runFolder_;
      auto known = folderKeys_.find(folder);
      if (known == folderKeys_.end()) known = folderKeys_.emplace(folder, outputs_.folderKey(folder)).first;
      names_ = &lastByName_[known->second];
      runFolder_ = std::move(folder);
    }
  }
  if (newRun) runStarts_.push_back(index);
  if (makesOutputs_) {
    auto [earlier, fresh] = names_->try_emplace(outputs_.nameKey(outputNameFor(entry.name)), index);
    if (!fresh) waitsFor_[index] = std::exchange(earlier->second, index);
  }
  ++planned_;
}

}  // namespace quennix
