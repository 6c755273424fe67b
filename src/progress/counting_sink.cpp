/*
 * Passes bytes on to the wrapped sink in pieces of at most kCountedPiece and tells the progress
 * line after each piece goes out, so a piece that fails to write is never counted.
 */
#include "progress/counting_sink.h"

#include <algorithm>

namespace quennix {

bool CountingSink::write(const std::uint8_t* bytes, std::size_t count) {
  while (count > 0) {
    std::size_t piece = std::min(count, kCountedPiece);
    if (!sink_.write(bytes, piece)) return false;
    line_.move(entry_, piece);
    bytes += piece;
    count -= piece;
  }
  return true;
}

bool CountingSink::writeBoth(const std::uint8_t* head, std::size_t headCount, const std::uint8_t* body,
                             std::size_t bodyCount) {
  // A 20 MiB body goes out as the head plus 8 MiB, then 8 MiB and 4 MiB through write.
  std::size_t first = std::min(bodyCount, kCountedPiece);
  if (!sink_.writeBoth(head, headCount, body, first)) return false;
  line_.move(entry_, headCount + first);
  return write(body + first, bodyCount - first);
}

}  // namespace quennix
