// Where a run's log may be made. The log is made anew (emptied where a
// file stands), so it must never be a file the run reads or writes: it may
// not be a listed file, also through a link or a second name of it, nor
// stand at a name an output of the run takes (or would take, with -n), nor
// where the run needs a folder for its outputs. A log that is a link, or a
// file with a second name, may not be a file an output's name holds now;
// a link that leads nowhere is refused (what it would make is not known).
//   --log a.aifc, a.aifc listed           -> refused
//   --log out/a.fda with -o out, a.aifc   -> refused
//   --log ./out/../out/A.FDA on Windows   -> refused (one folder, one name)
//   --log out/sfx, -r -o out over sfx/    -> refused (a folder the outputs need)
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
