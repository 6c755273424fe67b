// The list converted by several workers at once, with exactly the lines
// and outputs of one worker (apart from each output's own date stamp).
//
// Each worker takes the next run of entries of the list: consecutive
// entries whose outputs go into one folder, short enough that every worker
// gets several (two workers writing into one folder wait for each other on
// its lock). An entry whose output meets an earlier entry's at one name
// (RunOutputs::meetingKey) starts only when that entry has ended, so that
// the same-run rules decide in list order. Each line is printed whole, in
// list order, as soon as its entry and every one before it have ended.
//
// The sound blocks the workers hold at once stay within the run's budget
// (run/sound_budget.h). A worker that cannot be started leaves fewer
// workers and the same lines; with none, the calling thread converts alone.
//
// When the run is to stop (memory exhaustion at an entry or in the plan,
// or the first stop request from outside), no worker starts another entry,
// and an output not yet named is discarded: then the lines of every entry
// that ended are printed in list order, and after memory exhaustion at an
// entry that entry's prefix and summary. A second stop request ends the
// process at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "listing/file_list.h"
#include "run/console.h"
#include "run/conversion.h"

namespace quennix {

// How the conversions of a list ended.
struct Converted {
  bool allDone = true;  // every entry came out as asked (done, ok)
  // After memory exhaustion: where it was found, for the failure report,
  // which the caller prints.
  std::optional<std::uintptr_t> outOfMemoryDetectedIn;
};

// Precondition: workers > 1 and list.size() > 1. `run` has no stop token;
// the workers' is their own. The console gets every line; after memory
// exhaustion the exhausted entry's prefix and summary, and the caller
// prints the report.
Converted convertWithWorkers(const FileList& list, const Run& run, Console& console, unsigned workers,
                             const FileJob& job);

// The workers -j asks for: `requested`, or for 0 one per processor; never
// more than kMaxWorkers (cli/options.h) or the entries.
unsigned workersFor(unsigned requested, std::size_t entries);

// The threads that read the folders of a walk for a run of `requested`
// workers: one for each worker, and no more than the processors.
unsigned readersFor(unsigned requested);

}  // namespace quennix
