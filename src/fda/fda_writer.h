// Writes one complete FDA file from an AIFF-C input whose header the reader
// has accepted.
#pragma once

#include <cstdint>
#include <optional>

#include "aifc/source_header.h"
#include "fda/container.h"
#include "outcome/outcome.h"
#include "platform/byte_sink.h"
#include "platform/byte_source.h"
#include "platform/sound_memory.h"

namespace quennix {

// The rate stored in the information chunk: the sample rate rounded to the
// nearest integer (a tie to the even one) at full precision. 44100 -> 44100,
// 22050.5 -> 22050, -0.5 -> 0, 4294967295.4 -> 4294967295. Empty for a rate
// that is no finite number or whose rounded value lies outside 0 to
// 4,294,967,295 (-44100, 2^32 + 44100): the field would not hold it.
std::optional<std::uint32_t> storedSampleRate(const Extended80& sampleRate);

// The information chunk of a source; empty when its rate has no stored
// value, and such a source gets no FDA file.
std::optional<FdaInfo> fdaInfoFor(const SourceInfo& source);

// Writes the whole file to `output`: the N sound bytes are read from `input`
// at source.soundOffset into one zero-filled block of N bytes from `memory`
// (bytes missing at the end of the input stay zero), and every byte before
// them goes out with that block in one write. Where `stop` is possible the
// sound bytes are read and written in pieces of kStopPiece (the head with
// the first), and the writing gives cancelled once a stop is requested.
// Gives done (175 + U + D + N bytes written), writeFailed (a write failed or
// came up short), readFailed (reading the sound bytes failed, not merely
// ended early), outOfMemory (no block for the sound bytes) or cancelled.
// After anything but done the output's bytes are not to be used.
Outcome writeFdaFile(ByteSource& input, const SourceInfo& source, const FdaInfo& info, const FileBurnInfo& burnInfo,
                     ByteSink& output, SoundMemory& memory, StopToken stop = {});

// The same with the head made already: fdaHeadBytes(burnInfo, info,
// source.soundByteCount) of container.h, which a caller may keep for its
// next file of the same figures.
Outcome writeFdaFileWithHead(ByteSource& input, const SourceInfo& source, const ByteBuffer& head, ByteSink& output,
                             SoundMemory& memory, StopToken stop);

}  // namespace quennix
