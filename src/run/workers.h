// The list converted by several workers at once, with exactly the lines
// and outputs of one worker (apart from each output's own date stamp).
//
// Each worker takes the next run of entries of the list: consecutive
// entries whose outputs go into one folder, short enough that every worker
// gets several (two workers writing into one folder wait for each other on
// its lock). An entry whose output name
// meets an earlier entry's (the same folder, the same name as the file
// system compares them) starts only when that entry has ended, so that the
// same-run rules decide in list order. Each line is printed whole, in list
// order, as soon as its entry and every one before it have ended.
//
// When the run is to stop (memory exhaustion at an entry, or a stop
// request held by the platform), no worker starts another entry, and an
// output not yet named is discarded: then the lines of every entry that
// ended are printed in list order, and after memory exhaustion the
// exhausted entry's prefix and summary with the failure report.
#pragma once

#include <cstddef>

#include "listing/file_list.h"
#include "run/conversion.h"

namespace quennix {

// Precondition: workers > 1 and list.size() > 1. The console gets every
// line; after memory exhaustion the exhausted entry's prefix and summary,
// and the caller prints the report.
Converted convertWithWorkers(const FileList& list, Run& run, Console& console, unsigned workers);

// The workers -j asks for: `requested`, or for 0 one per processor; never
// more than the entries.
unsigned workersFor(unsigned requested, std::size_t entries);

}  // namespace quennix
