// The rate over the last seconds, and the time left at that rate.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>

namespace quennix {

// The bytes moved so far, at a moment of the steady clock.
struct RateSample {
  std::uint64_t milliseconds = 0;
  std::uint64_t bytes = 0;
};

// The rate is taken over this span, at the most...
inline constexpr std::uint64_t kRateSpanMilliseconds = 5000;
// ...and told once the samples span this much.
inline constexpr std::uint64_t kShortestRateSpanMilliseconds = 1000;

// The samples of the last kRateSpanMilliseconds and the one just before
// them, oldest first.
struct RateWindow {
  std::deque<RateSample> samples;
};

// Adds `now` to the window and gives the bytes per second from the oldest
// sample kept to it; none while the samples span less than
// kShortestRateSpanMilliseconds.
//   samples at 0 ms (0 B) and 2000 ms (4 MiB) -> 2 MiB/s
std::optional<std::uint64_t> takeSample(RateWindow& window, RateSample now);

// The bytes that are left to move: what the entries whose size is known
// (`sized` of the `total`, `planned` bytes in all, of which `moved` are
// moved; an ended entry counts with what it moved) have not moved yet, and
// for each other entry the average of those sizes. None while no size is
// known.
//   planned 300, moved 100, sized 3 of 5 -> 200 + 2 x 100 = 400
std::optional<std::uint64_t> bytesLeft(std::uint64_t planned, std::uint64_t moved, std::uint64_t sized,
                                       std::uint64_t total);

// The seconds that `left` bytes take at `bytesPerSecond`, rounded up; none
// without both, or at a rate of 0.
//   400 bytes at 100 bytes/s -> 4    401 -> 5
std::optional<std::uint64_t> secondsLeft(std::optional<std::uint64_t> left,
                                         std::optional<std::uint64_t> bytesPerSecond);

}  // namespace quennix
