// The one question the batch asks of the outputs: make the output of this
// entry, whole under its name, or nothing.
//
// In order: where it goes (output/output_path.h); whether it may take that
// name (output/same_run.h); the folders it needs, made as they are missing
// (output/folders.h); a new file that `fill` writes (output/output_file.h);
// then its name. When the name holds another entry by then, the verdict is
// given anew on what stands there; when its folder is gone by then
// (another run removed it), the folder is made again and the name tried
// once more. On every outcome but done nothing of the output stays, nor a
// folder made for it, and the name keeps what it held.
#pragma once

#include <functional>

#include "listing/file_list.h"
#include "output/same_run.h"
#include "platform/byte_sink.h"

namespace quennix {

enum class Delivery {
  done,          // the output is whole and has its name
  createFailed,  // the verdict refused the name, or the file, a folder or the name could not be made
  writeFailed,   // the end of writing showed that bytes were not written
  fillFailed,    // `fill` said the output is not whole
  cancelled,     // the run stopped (OutputRun::stop) before the output took its name: nothing of it stays
};

// Writes the whole output into `sink`; false when it could not.
using OutputFill = std::function<bool(ByteSink& sink)>;

// `input` is the identity of the entry's file, which `fill` reads.
Delivery deliverOutput(const ListedFile& entry, FileIdentity input, const OutputFill& fill, OutputRun& run);

}  // namespace quennix
