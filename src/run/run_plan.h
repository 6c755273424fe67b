// Which entry of a parallel run waits for which, and the runs of entries
// the workers take one at a time, made as the workers go: a worker that
// takes a run not yet planned plans on to that run's end, under the plan's
// lock, while the others convert. So nothing stands between the list and
// the first conversion, and the plan is the one a pass over the whole list
// before the workers start would make, whatever order the runs are taken
// in.
//
// Runs: at most kLongestRun entries, and no fewer than eight for each
// worker where the list has entries enough, so that a short list is shared
// out. Where outputs are made, a run keeps to one output folder (two
// workers writing into one folder wait for each other on its lock), and an
// entry whose output meets an earlier one's (the same name key in the same
// output folder) waits for the latest such entry. The entries of one folder
// of the list have their outputs in one folder, found once for them.
//   outputs into one folder, 4 workers, 100 entries: runs of 3 entries
//   a.aif, a.aifc, b.aifc in one folder: a.aifc waits for a.aif
#pragma once

#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "listing/file_list.h"
#include "output/run_outputs.h"

namespace quennix {

inline constexpr std::size_t kNoEntry = static_cast<std::size_t>(-1);
inline constexpr std::size_t kLongestRun = 256;   // entries a worker takes at once, at most
inline constexpr std::size_t kRunsPerWorker = 8;  // at the least, so that a short list is shared out

class RunPlan {
 public:
  // Precondition: workers > 0. `list` and `outputs` outlive the plan.
  RunPlan(const FileList& list, RunOutputs& outputs, unsigned workers, bool makesOutputs);

  // The entries [first, last) of run number `run`, planned; none past the
  // last run. Safe from any thread. Throws std::bad_alloc where memory for
  // the plan runs out, then and at every later call.
  std::optional<std::pair<std::size_t, std::size_t>> entriesOf(std::size_t run);

  // The earlier entry whose output meets this one's, or kNoEntry.
  // Precondition: entriesOf() gave the run that holds `index`, on this
  // thread or before it on one that told this one.
  std::size_t waitsFor(std::size_t index) const { return waitsFor_[index]; }

 private:
  void planNext();

  const FileList& list_;
  RunOutputs& outputs_;
  const bool makesOutputs_;
  const std::size_t runLength_;
  std::mutex lock_;  // guards all below but the entries of waitsFor_ that entriesOf() gave out
  bool failed_ = false;
  std::size_t planned_ = 0;  // the entries planned, from the first
  std::vector<std::size_t> waitsFor_;
  std::vector<std::size_t> runStarts_;                       // of the runs planned so far
  std::string runFolder_;                                    // the output folder of the last run
  std::unordered_map<std::string, std::string> folderKeys_;  // each output folder's key
  // By folder key, then name key: the last entry whose output takes the name.
  std::unordered_map<std::string, std::unordered_map<std::string, std::size_t>> lastByName_;
  std::unordered_map<std::string, std::size_t>* names_ = nullptr;  // of the last entry's output folder
};

}  // namespace quennix
