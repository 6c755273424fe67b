#include "output/output_file.h"

#include <atomic>
#include <cstdio>
#include <random>
#include <utility>

namespace quennix {
namespace {

constexpr int kNameAttempts = 100;  // temporary names tried before giving up
constexpr int kBusyRetries = 20;    // a blocked rename is tried again this often,
constexpr int kBusyPauseMs = 50;    // after a pause of this long each time

std::string temporaryNameCandidate() {
  // Each worker draws from a source of its own; the shared counter keeps
  // two draws apart even where the source repeats.
  thread_local std::random_device source;
  static std::atomic<std::uint32_t> counter{0};
  char name[24];
  std::snprintf(name, sizeof name, ".quennix-%08X.tmp", static_cast<unsigned>(source() ^ ++counter));
  return name;
}

// The entry a rename may replace: none for a free name.
std::optional<FileIdentity> replaced(const NameFacts& standing) {
  if (standing.kind == EntryKind::none) return std::nullopt;
  return standing.identity;
}

}  // namespace

OutputFile::OutputFile(OutputSystem& system, PendingRemovals& pending, OutputPath path)
    : system_(system), pending_(pending), path_(std::move(path)) {}

OutputFile::~OutputFile() { discard(); }

std::unique_ptr<OutputFile> OutputFile::start(OutputSystem& system, PendingRemovals& pending, const OutputPath& path,
                                              bool* folderMissing) {
  // Memory runs out before a file exists or while it is hidden or marked,
  // or its name is marked: the destructor removes what was made.
  std::unique_ptr<OutputFile> output(new OutputFile(system, pending, path));
  StepResult created = output->create();
  if (folderMissing != nullptr) *folderMissing = created == StepResult::noFolder;
  if (created != StepResult::ok) return nullptr;
  return output;
}

StepResult OutputFile::create() {
  StepResult hidden = system_.createHidden(path_.folder, file_);
  if (hidden == StepResult::ok) {
    hidden_ = true;
  } else if (hidden != StepResult::unsupported) {
    return hidden;
  } else {
    StepResult made = underTemporaryName(!system_.namedFilesVanish(),
                                         [&](const std::string& name) { return system_.createNamed(name, file_); });
    if (made != StepResult::ok) return made;
  }
  system_.describe(file_);
  return StepResult::ok;
}

bool OutputFile::write(const std::uint8_t* bytes, std::size_t count) {
  return system_.write(file_, nullptr, 0, bytes, count);
}

bool OutputFile::writeBoth(const std::uint8_t* head, std::size_t headCount, const std::uint8_t* body,
                           std::size_t bodyCount) {
  return system_.write(file_, head, headCount, body, bodyCount);
}

FinishOutcome OutputFile::finish(const NameFacts& standing) {
  // Once the file has a temporary name its writing may have ended: a second
  // try after nameTaken renames it as it is.
  bool open = file_.handle != -1;
  if (open && standing.kind == EntryKind::file && standing.access) {
    FileAccess passed = *standing.access;
    passed.mode &= 0777;  // never a set-user-ID bit or the like
    system_.passOnAccess(file_, passed);
  }
  if (hidden_ && !temporary_ && standing.kind == EntryKind::none) {
    StepResult linked = system_.link(file_, path_.whole());
    if (linked == StepResult::ok) return closeLinked();
    return unnamed(linked);
  }
  if (hidden_ && !temporary_) {
    StepResult linked = underTemporaryName(true, [&](const std::string& name) { return system_.link(file_, name); });
    if (linked != StepResult::ok) return unnamed(linked);
  }
  if (!system_.endWriting(file_)) {
    discard();
    return FinishOutcome::writeFailed;
  }
  StepResult renamed = renameOverName(standing);
  if (renamed != StepResult::ok) return unnamed(renamed);
  temporary_ = false;
  pending_.unmark(std::exchange(pendingSlot_, -1));
  system_.close(file_);  // already closed where endWriting closes
  return FinishOutcome::named;
}

FinishOutcome OutputFile::unnamed(StepResult step) {
  // The name holds what the verdict did not judge: it is judged anew.
  if (step == StepResult::exists || step == StepResult::readOnly) return FinishOutcome::nameTaken;
  if (step == StepResult::noFolder) return FinishOutcome::noFolder;
  discard();
  return FinishOutcome::nameRefused;
}

void OutputFile::discard() {
  system_.close(file_);  // a hidden or marked file goes with it
  if (temporary_) system_.remove(temporaryPath_);
  temporary_ = false;
  pending_.unmark(std::exchange(pendingSlot_, -1));
}

// Gives the file a fresh temporary name in the output's folder by `step`
// (make a named file, or link a hidden one), trying names until one is free;
// the name is marked for an interruption while `marked`. A run of names
// all taken is a failure.
template <typename Step>
StepResult OutputFile::underTemporaryName(bool marked, Step step) {
  StepResult taken = StepResult::exists;
  for (int attempt = 0; attempt < kNameAttempts && taken == StepResult::exists; ++attempt) {
    temporaryPath_ = path_.folder + temporaryNameCandidate();
    if (marked) pendingSlot_ = pending_.mark(temporaryPath_, PendingKind::file);
    taken = step(temporaryPath_);
    if (taken != StepResult::ok) pending_.unmark(std::exchange(pendingSlot_, -1));
  }
  temporary_ = taken == StepResult::ok;
  return taken == StepResult::exists ? StepResult::failed : taken;
}

StepResult OutputFile::renameOverName(const NameFacts& standing) {
  for (int attempt = 0;; ++attempt) {
    StepResult renamed = system_.rename(file_, temporaryPath_, path_.whole(), replaced(standing));
    if (renamed != StepResult::busy || attempt == kBusyRetries) return renamed;
    system_.pause(kBusyPauseMs);
  }
}

FinishOutcome OutputFile::closeLinked() {
  if (system_.close(file_)) return FinishOutcome::named;
  system_.remove(path_.whole());  // the name held nothing before
  return FinishOutcome::writeFailed;
}

}  // namespace quennix
