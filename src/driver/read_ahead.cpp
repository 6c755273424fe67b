/*
 * Holds the input's first `keep` bytes, read once on the first readAt. Later reads that fall
 * inside them are copied from memory; all other reads go to the input.
 */
#include "driver/read_ahead.h"

#include <algorithm>
#include <cassert>
#include <cstring>

namespace quennix {

ReadAhead::ReadAhead(ByteSource& input, std::size_t keep) : input_(input), keep_(keep) { assert(keep > 0); }

bool ReadAhead::holds(std::uint64_t offset, std::size_t count) const {
  // Compares without adding offset and count, so the sum can never wrap.
  return offset <= keptCount_ && count <= keptCount_ - offset;
}

ReadResult ReadAhead::readAt(std::uint64_t offset, std::uint8_t* into, std::size_t count) {
  if (!kept_) {
    auto first = static_cast<std::size_t>(std::min<std::uint64_t>(input_.size(), keep_));
    // At least one byte is allocated, so an empty input still marks the cache as filled.
    kept_.reset(new std::uint8_t[std::max<std::size_t>(first, 1)]);
    ReadResult read = input_.readAt(0, kept_.get(), first);
    if (!read.failed) keptCount_ = read.count;
  }
  if (!holds(offset, count)) return input_.readAt(offset, into, count);
  std::memcpy(into, kept_.get() + offset, count);
  return ReadResult{count, false};
}

}  // namespace quennix
