// The memory of the one zero-filled block through which an FDA file's sound
// bytes pass.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace quennix {

class SoundMemory {
 public:
  virtual ~SoundMemory() = default;

  // `size` bytes of which the first `filled` (at most `size`) are about to
  // be overwritten and may hold anything, and every other one is zero;
  // null when the memory cannot be had. Precondition: size > 0.
  virtual std::uint8_t* obtain(std::size_t size, std::size_t filled) = 0;

  // Gives back a block that obtain(size, ...) gave.
  virtual void release(std::uint8_t* block, std::size_t size) = 0;

  // The machine's physical memory in bytes; 0 when it cannot be told.
  virtual std::uint64_t physicalMemory() = 0;

  // Where the process runs under a limit that ends it when its memory
  // exceeds it, instead of failing an allocation (a cgroup's memory.max on
  // Linux, the least of its own and its parents'): that limit less what the
  // process holds now (0 when it holds more). None where there is no such
  // limit, or it cannot be told.
  virtual std::optional<std::uint64_t> memoryLeftUnderLimit() = 0;
};

}  // namespace quennix
