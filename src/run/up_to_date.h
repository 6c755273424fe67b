// Whether a file's output already stands as this run would make it (-u).
//
// It does when its name holds a regular file (not a link) that was changed
// no earlier than the input (the two times compared as the system gives
// them), that the FDA head reader finds whole, and whose stream information
// and sound length are exactly what this conversion would write. Its burn
// information (login name, date) may differ. An output that this run has
// already named or found up to date under that name is none, nor one at a
// name that a run writing nothing has noted for an earlier entry, so that
// the same-run rules refuse a second entry there as they would a made one.
// Each output found up to date is recorded as named by the run.
//   an output of the last run, its input untouched since  -> up to date
//   the same after the input was saved again              -> not
//   the same cut short, or with another rate              -> not
#pragma once

#include <cstdint>

#include "fda/container.h"
#include "listing/file_list.h"
#include "output/run_outputs.h"
#include "platform/file_system.h"

namespace quennix {

// `input` is the entry's input, open; `info` and `soundBytes` what the
// conversion would write into the output's stream information and sound.
bool outputUpToDate(const ListedFile& entry, const InputFile& input, const FdaInfo& info, std::uint32_t soundBytes,
                    RunOutputs& outputs);

}  // namespace quennix
