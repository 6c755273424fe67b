// How one file of a run ended, from the first failure to the end of its
// console line, and the stop request that reading and writing heed.
//
// The writer, the output room and the run give one and the same Outcome;
// the run ends the file's line with consoleEnding(outcome).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quennix {

enum class Outcome {
  openFailed,       // "Error open file."
  unknownFormat,    // "Unknown file format."
  unsupportedRate,  // "Unsupported sample rate."
  createFailed,     // "Error create file."
  readFailed,       // "Error read file."
  writeFailed,      // "Error write file."
  outOfMemory,      // no ending: the failure report follows and the run stops
  done,             // "done"
  upToDate,         // "up to date": its output stood whole and up to date, and was left as it was (-u)
  wouldMake,        // -n: the output would take a free name; the line ends with "would make PATH"
  wouldReplace,     // -n: the output would replace what stands; "would replace PATH"
  ok,               // "ok": a whole FDA file, read to its last byte (-t, -l)
  damaged,          // "Damaged file.": an FDA file that is not whole (-t, -l)
  cancelled,        // the run stopped before the file ended: no line, nothing of its output
};

// The stream figures of an output as it stores them (or of an FDA file
// read back).
struct StreamFigures {
  std::uint32_t channels = 0;
  std::uint32_t sampleSize = 0;
  std::uint32_t sampleRate = 0;
  std::uint32_t soundBytes = 0;
};

// What a file's record in the run's log tells beside its outcome: the
// output's figures where its stream information could be made, and for a
// damaged file what is wrong with it.
struct EntryFacts {
  std::optional<StreamFigures> figures;
  std::string reason;
};

// The ending of a file's line, without the line end; empty for outOfMemory
// and cancelled, and for wouldMake and wouldReplace, whose line holds its
// ending with the output's path.
std::string_view consoleEnding(Outcome outcome);

// Whether the file came out as asked: done, up to date, or ok; with -n,
// whether it would.
inline bool succeeded(Outcome outcome) {
  return outcome == Outcome::done || outcome == Outcome::upToDate || outcome == Outcome::ok ||
         outcome == Outcome::wouldMake || outcome == Outcome::wouldReplace;
}

// Whether the run has been asked to stop: none for a run that is never
// stopped from outside (one worker, where a signal ends the process), else
// a flag that any thread may set. Reads and writes that heed it move their
// bytes in pieces of kStopPiece and give cancelled once it is set.
class StopToken {
 public:
  StopToken() = default;
  explicit StopToken(const std::atomic<bool>& flag) : flag_(&flag) {}
  bool possible() const { return flag_ != nullptr; }
  bool requested() const { return flag_ != nullptr && flag_->load(std::memory_order_relaxed); }

 private:
  const std::atomic<bool>* flag_ = nullptr;
};

// How many bytes a stoppable copy moves between two looks at its stop
// token: a large file holds the run's end up for no longer than one piece.
inline constexpr std::size_t kStopPiece = std::size_t{64} << 20;

}  // namespace quennix
