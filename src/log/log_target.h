// Where a run's log may be made. The log is made anew (emptied where a
// file stands), so it must never be a file the run reads or writes: it may
// not be a listed file, also through a link or a second name of it, nor
// stand at a name an output of the run takes (or would take, with -n). A
// log that is a link to a file may not lead to a file an output's name
// holds now.
//   --log a.aifc, a.aifc listed           -> refused
//   --log out/a.fda with -o out, a.aifc   -> refused
//   --log ./out/../out/A.FDA on Windows   -> refused (one folder, one name)
//   --log run.jsonl                       -> made
#pragma once

#include <string>

#include "listing/file_list.h"
#include "output/run_outputs.h"

namespace quennix {

// Whether the log may be made at `path`, for a run over `list` whose
// outputs `outputs` places; `makesOutputs` false where the run only reads.
bool logMayTake(const std::string& path, const FileList& list, RunOutputs& outputs, bool makesOutputs);

}  // namespace quennix
