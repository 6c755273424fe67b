// Reads an FDA file's head back and checks what its layout lets a reader
// check, without its sound bytes.
//
// Checked: the container's 16-byte magic; the kinds, identifiers and names
// of the four chunks in their order (DATA "FBIF" named "FileBurnInfo\0",
// FOLD "FDA " without a name, holding DATA "INFO" and DATA "DATA", each
// without a name); the sizes, which say the same thing more than once: the
// burn information's size against its three texts' lengths, the INFO
// chunk's size 28, the folder's size (72 + N) and the sound chunk's size
// (4 + N) against the sound count N, modulo 2^32 as the writer computes
// them; and the file's length against all of them: 175 + U + D + N bytes,
// no more (bytes after the last chunk) and no less (a cut file).
// Shown, never refused: the label text, the chunk values, the two header
// values, burnValue and the fixed fields of the stream information, which
// files written by other tools may hold otherwise.
//   a file the converter wrote:         whole, its records as written
//   "Reraz Chunkz...":                  notFda
//   the same cut 4096 bytes short:      damaged, "the sound data is 4096
//                                       bytes shorter than its chunk says"
#pragma once

#include <cstdint>
#include <string>

#include "fda/container.h"
#include "platform/byte_source.h"

namespace quennix {

enum class FdaVerdict {
  whole,       // the head is whole and the file's length is what it says
  notFda,      // it does not begin with the container's magic (an empty file too)
  damaged,     // it begins with the magic but is not whole
  readFailed,  // reading its head failed
};

// What an FDA file says of itself: filled for a whole file.
struct FdaHead {
  ChunkyFileHeader header;
  ChunkHeader burnInfoChunk;
  FileBurnInfo burnInfo;
  FdaInfo info;
  std::uint32_t soundByteCount = 0;
  std::uint64_t soundOffset = 0;  // where the sound bytes begin: 175 + U + D
};

struct FdaReading {
  FdaVerdict verdict = FdaVerdict::notFda;
  FdaHead head;
  std::string damage;  // for damaged: the first thing that is wrong, in words
};

// Reads the head of the FDA file `input` and checks it against the file's
// length (ByteSource::size()); never reads a sound byte and never holds
// more than the head's own texts, whose lengths are checked against the
// file's length before anything is read for them.
FdaReading readFdaHead(ByteSource& input);

}  // namespace quennix
