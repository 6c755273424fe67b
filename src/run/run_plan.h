// Which entry of a parallel run waits for which, and the runs of entries
// the workers take one at a time, made as the workers go: a worker that
// takes a run not yet planned plans on to that run's end, under the plan's
// lock, while the others convert. Only the output folder of each folder of
// the list, and its key, are found before the workers start (the folder's
// identity where it exists then, else its path, so that what the workers
// make meanwhile changes no key): the plan is the one a pass over the whole
// list before the workers would make, whatever order and threads the runs
// are taken by, and the pass over the entries is no longer on the one
// thread before the workers.
//
// Runs: at most 256 entries, and no fewer than eight runs for each worker
// where the list has entries enough, so that a short list is shared out.
// Where outputs are made, a run keeps to one output folder (two workers
// writing into one folder wait for each other on its lock), and an entry
// whose output meets an earlier one's (the same name key in the same output
// folder) waits for the latest such entry. The entries of one folder of the
// list have their outputs in one folder, found once for them.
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

class RunPlan {
 public:
  // Precondition: workers > 0. `list` and `outputs` outlive the plan.
  // Finds the output folders of the list's folders, and their keys.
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
  // The entries from `first` on that share a folder of the list, up to the
  // next group, and where their outputs go.
  struct FolderGroup {
    std::size_t first = 0;
    std::string outputFolder;
    std::unordered_map<std::string, std::size_t>* names = nullptr;  // by name key: the last entry taking it
  };

  void planNext();

  const FileList& list_;
  RunOutputs& outputs_;
  const bool makesOutputs_;
  const std::size_t runLength_;
  std::vector<FolderGroup> groups_;  // in list order, found at the start; none where no outputs are made
  std::mutex lock_;                  // guards all below but the entries of waitsFor_ that entriesOf() gave out
  // By output folder key, then name key: the last entry whose output takes the name.
  std::unordered_map<std::string, std::unordered_map<std::string, std::size_t>> lastByName_;
  bool failed_ = false;
  std::size_t planned_ = 0;  // the entries planned, from the first
  std::size_t group_ = 0;    // the group of the last entry planned
  std::vector<std::size_t> waitsFor_;
  std::vector<std::size_t> runStarts_;  // of the runs planned so far
};

}  // namespace quennix
