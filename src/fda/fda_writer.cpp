/*
 * Builds and writes an FDA file: the stored rate and information chunk come from the source
 * header, and writeHeadAndSound, shared by both public writers, reads the N sound bytes into one
 * block from `memory` and writes them after the head. Where a stop is possible, readInPieces and
 * writeInPieces work in kStopPiece steps and check the token before each one, setting a shared
 * `stopped` flag that the caller turns into cancelled; otherwise each works as one piece. The head
 * always goes out in the same call as the first piece of sound bytes.
 */
#include "fda/fda_writer.h"

#include <algorithm>
#include <limits>

namespace quennix {
namespace {

// Reads `count` bytes at `offset` into `into`, in pieces of `piece` while
// no stop is requested.
ReadResult readInPieces(ByteSource& input, std::uint64_t offset, std::uint8_t* into, std::size_t count,
                        std::size_t piece, StopToken stop, bool& stopped) {
  ReadResult read;
  while (read.count < count) {
    // The token is checked before every piece, the first one too, so a stop already requested
    // reads nothing.
    if (stop.requested()) {
      stopped = true;
      return read;
    }
    std::size_t want = std::min(count - read.count, piece);
    ReadResult got = input.readAt(offset + read.count, into + read.count, want);
    read.count += got.count;
    // A short read that did not fail also ends the loop, giving the count so far with failed
    // false; the caller tells it from an error by that flag alone.
    if (got.failed || got.count < want) return ReadResult{read.count, got.failed};
  }
  return read;
}

// Writes the head and `size` bytes of `block`, the head with the first
// piece, in pieces of `piece` while no stop is requested.
bool writeInPieces(const ByteBuffer& head, const std::uint8_t* block, std::size_t size, std::size_t piece,
                   ByteSink& output, StopToken stop, bool& stopped) {
  std::size_t done = std::min(size, piece);
  // A stop already requested writes nothing at all, not even the head; for size 0 the single
  // writeBoth carries the head with an empty block.
  if (stop.requested()) stopped = true;
  if (stopped || !output.writeBoth(head.data(), head.size(), block, done)) return false;
  while (done < size) {
    if (stop.requested()) {
      stopped = true;
      return false;
    }
    std::size_t take = std::min(size - done, piece);
    if (!output.write(block + done, take)) return false;
    done += take;
  }
  return true;
}

// The head, then the sound bytes through one block of their full size.
Outcome writeHeadAndSound(const ByteBuffer& head, ByteSource& input, const SourceInfo& source, ByteSink& output,
                          SoundMemory& memory, StopToken stop) {
  std::size_t size = source.soundByteCount;
  // Without a possible stop the piece is the whole block, so each helper makes one call; the floor
  // of 1 keeps the piece above zero.
  std::size_t piece = stop.possible() ? kStopPiece : std::max<std::size_t>(size, 1);
  bool stopped = false;
  if (size == 0) {
    bool written = writeInPieces(head, nullptr, 0, piece, output, stop, stopped);
    if (stopped) return Outcome::cancelled;
    return written ? Outcome::done : Outcome::writeFailed;
  }
  // The bytes the input holds past the sound offset, 0 when the offset lies at or past its end: an
  // input of 1000 bytes with offset 600 and N = 500 gives available 400 and filled 400.
  std::uint64_t available = input.size() > source.soundOffset ? input.size() - source.soundOffset : 0;
  auto filled = static_cast<std::size_t>(std::min<std::uint64_t>(available, size));
  std::uint8_t* block = memory.obtain(size, filled);
  // A budget gives no block once a stop is requested.
  if (block == nullptr) return stop.requested() ? Outcome::cancelled : Outcome::outOfMemory;
  ReadResult read = readInPieces(input, source.soundOffset, block, size, piece, stop, stopped);
  // The input ended before `filled` because it shrank after size(): with filled 400 and 250 bytes
  // read, bytes 250 to 399 are zeroed, so the output holds zeros where bytes were missing.
  if (!read.failed && !stopped && read.count < filled) {
    std::fill(block + read.count, block + filled, std::uint8_t{0});  // the input shrank
  }
  // Nothing is written after a failed or stopped read, and the block is released on every path
  // that obtained one, before the outcome is chosen.
  bool written = !read.failed && !stopped && writeInPieces(head, block, size, piece, output, stop, stopped);
  memory.release(block, size);
  // A stop outranks a read failure, which outranks a write failure.
  if (stopped) return Outcome::cancelled;
  if (read.failed) return Outcome::readFailed;
  return written ? Outcome::done : Outcome::writeFailed;
}

}  // namespace

std::optional<std::uint32_t> storedSampleRate(const Extended80& sampleRate) {
  std::optional<std::int64_t> rounded = roundToInt64(sampleRate);
  // Rounding gives nothing for a rate that is no finite number, and the range check keeps the cast
  // from wrapping.
  if (!rounded || *rounded < 0 || *rounded > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  return static_cast<std::uint32_t>(*rounded);
}

std::optional<FdaInfo> fdaInfoFor(const SourceInfo& source) {
  std::optional<std::uint32_t> rate = storedSampleRate(source.common.sampleRate);
  if (!rate) return std::nullopt;
  FdaInfo info;
  info.channels = source.common.channels;
  info.sampleSize = source.common.sampleSize;
  info.leadWord = source.soundHead.leadWord;
  info.sampleRate = *rate;
  // The three fixed fields take the writer's constants, not values from the source.
  info.infoValue1 = kInfoValue1;
  info.infoValue2 = kInfoValue2;
  info.infoValue3 = kInfoValue3;
  return info;
}

Outcome writeFdaFile(ByteSource& input, const SourceInfo& source, const FdaInfo& info, const FileBurnInfo& burnInfo,
                     ByteSink& output, SoundMemory& memory, StopToken stop) {
  // The head is built anew on each call; writeFdaFileWithHead takes one built before.
  return writeHeadAndSound(fdaHeadBytes(burnInfo, info, source.soundByteCount), input, source, output, memory, stop);
}

Outcome writeFdaFileWithHead(ByteSource& input, const SourceInfo& source, const ByteBuffer& head, ByteSink& output,
                             SoundMemory& memory, StopToken stop) {
  return writeHeadAndSound(head, input, source, output, memory, stop);
}

}  // namespace quennix
