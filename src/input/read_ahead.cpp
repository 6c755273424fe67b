/*
 * Serves the first min(size, keep) bytes of an input from memory, read once on the first readAt; a
 * read past them, and the part of a read that runs past them, goes to the input.
 */
#include "input/read_ahead.h"

#include <algorithm>
#include <cassert>
#include <cstring>

namespace quennix {

ReadAhead::ReadAhead(ByteSource& input, std::size_t keep, std::vector<std::uint8_t>* room)
    : input_(input), keep_(keep), room_(room != nullptr ? room : &own_) {
  assert(keep > 0);
}

ReadResult ReadAhead::readAt(std::uint64_t offset, std::uint8_t* into, std::size_t count) {
  if (!kept_) {
    auto first = static_cast<std::size_t>(std::min<std::uint64_t>(input_.size(), keep_));
    // The buffer only grows and holds at least one byte even for an empty input; a shared room
    // keeps its size from one input to the next.
    if (room_->size() < std::max<std::size_t>(first, 1)) room_->resize(std::max<std::size_t>(first, 1));
    // Only the count is kept: bytes delivered before an error are served, and what lies past them
    // is read again from the input.
    keptCount_ = input_.readAt(0, room_->data(), first).count;
    kept_ = true;
  }
  if (offset >= keptCount_) return input_.readAt(offset, into, count);
  // With 65,536 bytes kept, a read of 1000 at 65,000 copies 536 and reads the other 464 at 65,536.
  std::size_t kept = std::min<std::size_t>(count, keptCount_ - static_cast<std::size_t>(offset));
  std::memcpy(into, room_->data() + offset, kept);
  if (kept == count) return ReadResult{count, false};
  ReadResult rest = input_.readAt(keptCount_, into + kept, count - kept);
  return ReadResult{kept + rest.count, rest.failed};
}

}  // namespace quennix
