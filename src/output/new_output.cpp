/*
 * Carries one output from the verdict on its name to its name: start() judges the name, builds the
 * object and makes its folders and file; the caller writes through sink(); name() finishes it. The
 * path, the verdict's facts, the folders made and the writing mark on the folder all live in the
 * object, so its destructor can undo everything whenever named_ was never set.
 */
#include "output/new_output.h"

namespace quennix {

NewOutput::NewOutput(OutputPath path, NameFacts standing, FileIdentity input, RunOutputs& run)
    : run_(run), path_(std::move(path)), standing_(standing), input_(input), made_(run), writing_(path_.folder, run) {}

NewOutput::~NewOutput() {
  // A named output has nothing to undo: finish closed its file and made_.keep() cleared the
  // folders to remove.
  if (named_) return;
  if (file_) file_->discard();
  run_.forgetFolders();  // what was known of them may be what failed
}

std::unique_ptr<NewOutput> NewOutput::start(const ListedFile& entry, FileIdentity input, RunOutputs& run) {
  OutputPath path = run.pathOf(entry);
  NameFacts standing = run.files().outputNameFacts(path.whole());
  if (!run.mayTakeName(standing, path, input)) return nullptr;
  // Plain new rather than std::make_unique, as the constructor is private.
  std::unique_ptr<NewOutput> output(new NewOutput(std::move(path), standing, input, run));
  // Dropping the object here runs the destructor: the run forgets its folders and made_ removes
  // those it made.
  if (!output->startFile()) return nullptr;
  return output;
}

// Makes the output's folders where they are not known to exist, and its
// file; again while the folder vanishes in between.
bool NewOutput::startFile() {
  // Attempt 0 runs at once; later ones pause first, 50 us before attempt 1 and doubling after.
  for (int attempt = 0; attempt < kFolderAttempts; ++attempt) {
    pauseBeforeAttempt(attempt);
    if (!run_.knownFolder(path_.folder) && !made_.make(path_.folder)) return false;
    bool folderMissing = false;
    file_ = OutputFile::start(run_.system(), run_.pending(), path_, &folderMissing);
    if (file_ || !folderMissing) return file_ != nullptr;
    run_.forgetFolders();  // it was there a moment ago
  }
  return false;
}

Outcome NewOutput::name(StopToken stop) {
  if (stop.requested()) return Outcome::cancelled;
  FinishOutcome finished = file_->finish(standing_);
  // Counting from 1 allows kFolderAttempts - 1 retries after the first finish: noFolder remakes
  // the folder, nameTaken judges the fresh facts, and any other outcome stops the loop.
  for (int attempt = 1; attempt < kFolderAttempts; ++attempt) {
    if (finished == FinishOutcome::noFolder) {
      pauseBeforeAttempt(attempt);
      run_.forgetFolders();
      if (!made_.make(path_.folder)) break;
    } else if (finished == FinishOutcome::nameTaken) {
      standing_ = run_.files().outputNameFacts(path_.whole());
      if (!run_.mayTakeName(standing_, path_, input_)) break;
    } else {
      break;
    }
    finished = file_->finish(standing_);
  }
  switch (finished) {
    case FinishOutcome::named:
      named_ = true;
      run_.recordNamed(path_, file_->identity());
      made_.keep();
      return Outcome::done;
    case FinishOutcome::writeFailed:
      return Outcome::writeFailed;
    // These leave named_ false, so the destructor discards what is left of the file.
    case FinishOutcome::nameRefused:
    case FinishOutcome::nameTaken:
    case FinishOutcome::noFolder:
      break;
  }
  return Outcome::createFailed;
}

}  // namespace quennix
