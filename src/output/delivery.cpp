#include "output/delivery.h"

#include <memory>

#include "output/folders.h"

namespace quennix {
namespace {

// How often the name is tried again after another program took it or
// removed its folder while the output was written.
constexpr int kNameRetries = 2;

std::unique_ptr<OutputFile> startOutput(const OutputPath& path, MadeFolders& made, OutputRun& run) {
  if (!folderIdentity(path.folder, run) && !made.make(path.folder)) return nullptr;
  bool folderMissing = false;
  std::unique_ptr<OutputFile> output = OutputFile::start(run.outputs, path, &folderMissing);
  if (output || !folderMissing) return output;
  forgetFolders(run);  // it was there a moment ago
  if (!made.make(path.folder)) return nullptr;
  return OutputFile::start(run.outputs, path);
}

// Gives the whole output its name, judging anew what took the name
// meanwhile and making its folder again when it went.
Delivery name(OutputFile& output, const OutputPath& path, NameFacts standing, FileIdentity input, MadeFolders& made,
              OutputRun& run) {
  if (run.stop != nullptr && run.stop->load()) {
    output.discard();
    return Delivery::cancelled;
  }
  FinishOutcome finished = output.finish(standing);
  for (int retry = 0; retry < kNameRetries; ++retry) {
    if (finished == FinishOutcome::noFolder) {
      forgetFolders(run);
      if (!made.make(path.folder)) break;
    } else if (finished == FinishOutcome::nameTaken) {
      standing = run.files.outputNameFacts(path.whole());
      if (!mayTakeName(standing, path, input, run)) break;
    } else {
      break;
    }
    finished = output.finish(standing);
  }
  switch (finished) {
    case FinishOutcome::named:
      return Delivery::done;
    case FinishOutcome::writeFailed:
      return Delivery::writeFailed;
    case FinishOutcome::nameRefused:
    case FinishOutcome::nameTaken:
    case FinishOutcome::noFolder:
      break;
  }
  output.discard();
  return Delivery::createFailed;
}

}  // namespace

Delivery deliverOutput(const ListedFile& entry, FileIdentity input, const OutputFill& fill, OutputRun& run) {
  OutputPath path = outputPathFor(entry, run.placement, run.files.separators());
  NameFacts standing = run.files.outputNameFacts(path.whole());
  if (!mayTakeName(standing, path, input, run)) return Delivery::createFailed;
  MadeFolders made(run);
  WritingInto writing(path.folder, run);  // ends before the folders made are undone
  Delivery delivered = Delivery::createFailed;
  if (std::unique_ptr<OutputFile> output = startOutput(path, made, run)) {
    if (fill(*output)) {
      delivered = name(*output, path, standing, input, made, run);
      if (delivered == Delivery::done) recordFinished(path, output->identity(), run);
    } else {
      output->discard();
      delivered = Delivery::fillFailed;
    }
  }
  if (delivered == Delivery::done) {
    made.keep();
  } else {
    forgetFolders(run);  // what was known of them may be what failed
  }
  return delivered;
}

}  // namespace quennix
