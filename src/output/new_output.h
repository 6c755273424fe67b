// One output of a run, from the verdict on its name until it has its name
// or is given up: what the run's conversion of a file asks of the outputs.
//
//   start(): where the output goes (output/output_path.h); whether it may
//     take that name (output/run_outputs.h); the folders it needs, made as
//     they are missing (output/folders.h); a new file that no name shows,
//     or one under a temporary name (output/output_file.h).
//   sink(): where the caller writes the whole output.
//   name(): gives the whole output its name. When the name holds another
//     entry by then, the verdict is given anew on what stands there; when
//     its folder is gone by then (another run removed it), the folder is
//     made again and the name tried again, up to kFolderAttempts in all.
// Destroyed without its name (a failure, a stop, an exception), nothing of
// the output stays, nor a folder made for it, the name keeps what it held,
// and the run forgets the folders it knew.
#pragma once

#include <memory>
#include <optional>

#include "listing/file_list.h"
#include "outcome/outcome.h"
#include "output/folders.h"
#include "output/output_file.h"
#include "output/run_outputs.h"
#include "platform/byte_sink.h"

namespace quennix {

class NewOutput {
 public:
  // The output of `entry`, whose input is the file `input`; null when it
  // may not take its name or its folders or file cannot be made (the line
  // ends with createFailed).
  static std::unique_ptr<NewOutput> start(const ListedFile& entry, FileIdentity input, RunOutputs& run);

  ~NewOutput();
  NewOutput(const NewOutput&) = delete;
  NewOutput& operator=(const NewOutput&) = delete;

  ByteSink& sink() { return *file_; }

  // done: whole under its name. createFailed: it could not take its name;
  // writeFailed: the end of writing showed that bytes were not written;
  // cancelled: a stop was requested before it took its name. On all but
  // done, nothing of it stays.
  Outcome name(StopToken stop);

 private:
  NewOutput(OutputPath path, NameFacts standing, FileIdentity input, RunOutputs& run);
  bool startFile();

  RunOutputs& run_;
  const OutputPath path_;
  NameFacts standing_;
  const FileIdentity input_;
  MadeFolders made_;
  WritingInto writing_;  // ends before the folders made are undone
  std::unique_ptr<OutputFile> file_;
  bool named_ = false;
};

}  // namespace quennix
