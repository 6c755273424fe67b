#include "run/run_plan.h"

#include <algorithm>
#include <cassert>
#include <new>

#include "output/output_path.h"

namespace quennix {
namespace {

constexpr std::size_t kLongestRun = 256;   // entries a worker takes at once, at most
constexpr std::size_t kRunsPerWorker = 8;  // at the least, so that a short list is shared out

}  // namespace

RunPlan::RunPlan(const FileList& list, RunOutputs& outputs, unsigned workers, bool makesOutputs)
    : list_(list),
      outputs_(outputs),
      makesOutputs_(makesOutputs),
      runLength_(std::clamp<std::size_t>(list.size() / (std::size_t{workers} * kRunsPerWorker), 1, kLongestRun)),
      waitsFor_(list.size(), kNoEntry) {
  assert(workers > 0);
  if (!makesOutputs) return;
  std::unordered_map<std::string, std::string> folderKeys;  // each output folder's, found once
  for (std::size_t index = 0; index < list.size(); ++index) {
    const ListedFile& entry = list[index];
    if (index != 0 && entry.folder == list[index - 1].folder && entry.subfolder == list[index - 1].subfolder) continue;
    std::string folder = outputs.piecesOf(entry).folder();
    auto known = folderKeys.find(folder);
    if (known == folderKeys.end()) known = folderKeys.emplace(folder, outputs.folderKey(folder)).first;
    groups_.push_back(FolderGroup{index, std::move(folder), &lastByName_[known->second]});
  }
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
  bool newRun = index == 0 || index - runStarts_.back() == runLength_;
  if (makesOutputs_) {
    if (group_ + 1 < groups_.size() && groups_[group_ + 1].first == index) {
      ++group_;
      // A worker keeps to one output folder for a run.
      newRun = newRun || groups_[group_].outputFolder != groups_[group_ - 1].outputFolder;
    }
    const std::string& name = list_[index].name;
    auto [earlier, fresh] = groups_[group_].names->try_emplace(outputs_.nameKey(outputNameFor(name)), index);
    if (!fresh) waitsFor_[index] = std::exchange(earlier->second, index);
  }
  if (newRun) runStarts_.push_back(index);
  ++planned_;
}

}  // namespace quennix
