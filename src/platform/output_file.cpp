#include "platform/output_file.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <random>

namespace quennix {
namespace {

constexpr int kNameAttempts = 100;  // temporary names tried before giving up
constexpr int kBusyRetries = 20;    // a blocked rename is tried again this often,
constexpr int kBusyPauseMs = 50;    // after a pause of this long each time

// The pending temporary name. The program's thread writes the name only
// while it holds the slot (empty -> writing), and publishes it with a
// release store; a handler takes only a published name (published ->
// claimed), which then stays claimed. So neither ever sees half a name,
// whether the handler interrupts the thread (a signal) or runs beside it.
enum PendingState : int { kEmpty, kWriting, kPublished, kClaimed };
std::atomic<int> gPendingState{kEmpty};
static_assert(std::atomic<int>::is_always_lock_free);
constexpr std::size_t kMaxPendingPath = 4095;
char gPendingPath[kMaxPendingPath + 1];

void recordPending(const std::string& path) {
  int expected = kEmpty;
  if (path.size() > kMaxPendingPath || !gPendingState.compare_exchange_strong(expected, kWriting)) return;
  std::memcpy(gPendingPath, path.c_str(), path.size() + 1);
  gPendingState.store(kPublished, std::memory_order_release);
}

void forgetPending() {
  int expected = kPublished;
  gPendingState.compare_exchange_strong(expected, kEmpty);
}

std::string temporaryNameCandidate() {
  static std::random_device source;
  static std::uint32_t counter = 0;
  char name[24];
  std::snprintf(name, sizeof name, ".quennix-%08X.tmp", static_cast<unsigned>(source() ^ ++counter));
  return name;
}

}  // namespace

const char* claimPendingOutputName() {
  int expected = kPublished;
  if (!gPendingState.compare_exchange_strong(expected, kClaimed, std::memory_order_acquire)) return nullptr;
  return gPendingPath;
}

OutputFile::OutputFile(OutputSystem& system, OutputPath path) : system_(system), path_(std::move(path)) {}

OutputFile::~OutputFile() { discard(); }

std::unique_ptr<OutputFile> OutputFile::start(OutputSystem& system, const OutputPath& path) {
  // Memory runs out before a file exists or while it is hidden or marked,
  // or its name is recorded: the destructor removes what was made.
  std::unique_ptr<OutputFile> output(new OutputFile(system, path));
  if (!output->create()) return nullptr;
  return output;
}

bool OutputFile::create() {
  StepResult hidden = system_.createHidden(path_.folder, file_);
  if (hidden == StepResult::ok) {
    hidden_ = true;
  } else if (hidden != StepResult::unsupported) {
    return false;
  } else {
    StepResult made = StepResult::exists;
    for (int attempt = 0; attempt < kNameAttempts && made == StepResult::exists; ++attempt) {
      temporaryPath_ = path_.folder + temporaryNameCandidate();
      if (!system_.namedFilesVanish()) recordPending(temporaryPath_);
      made = system_.createNamed(temporaryPath_, file_);
      if (made != StepResult::ok) forgetPending();
    }
    if (made != StepResult::ok) return false;
    temporary_ = true;
  }
  system_.describe(file_);
  return true;
}

bool OutputFile::write(const std::uint8_t* bytes, std::size_t count) {
  return system_.write(file_, nullptr, 0, bytes, count);
}

bool OutputFile::writeBoth(const std::uint8_t* head, std::size_t headCount, const std::uint8_t* body,
                           std::size_t bodyCount) {
  return system_.write(file_, head, headCount, body, bodyCount);
}

FinishOutcome OutputFile::finish(const NameFacts& standing) {
  if (standing.kind == EntryKind::file && standing.access) system_.passOnAccess(file_, *standing.access);
  if (hidden_ && standing.kind == EntryKind::none) {
    StepResult linked = system_.link(file_, path_.whole());
    if (linked == StepResult::ok) return closeLinked();
    if (linked == StepResult::exists) return FinishOutcome::nameTaken;
    discard();
    return FinishOutcome::nameRefused;
  }
  if (hidden_ && !linkUnderTemporaryName()) {
    discard();
    return FinishOutcome::nameRefused;
  }
  if (!system_.endWriting(file_)) {
    discard();
    return FinishOutcome::writeFailed;
  }
  if (renameOverName() != StepResult::ok) {
    discard();
    return FinishOutcome::nameRefused;
  }
  temporary_ = false;
  forgetPending();
  system_.close(file_);  // already closed where endWriting closes
  return FinishOutcome::named;
}

void OutputFile::discard() {
  system_.close(file_);  // a hidden or marked file goes with it
  if (temporary_) system_.remove(temporaryPath_);
  temporary_ = false;
  forgetPending();
}

bool OutputFile::linkUnderTemporaryName() {
  StepResult linked = StepResult::exists;
  for (int attempt = 0; attempt < kNameAttempts && linked == StepResult::exists; ++attempt) {
    temporaryPath_ = path_.folder + temporaryNameCandidate();
    recordPending(temporaryPath_);
    linked = system_.link(file_, temporaryPath_);
    if (linked != StepResult::ok) forgetPending();
  }
  temporary_ = linked == StepResult::ok;
  return temporary_;
}

StepResult OutputFile::renameOverName() {
  for (int attempt = 0;; ++attempt) {
    StepResult renamed = system_.rename(file_, temporaryPath_, path_.whole());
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
