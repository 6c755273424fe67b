/*
 * Keeps a sliding window of byte samples for the rate, estimates the entries with no known size
 * from the average of the known sizes, and turns both into seconds, rounded up.
 */
#include "progress/estimate.h"

#include <limits>

namespace quennix {

std::optional<std::uint64_t> takeSample(RateWindow& window, RateSample now) {
  std::deque<RateSample>& samples = window.samples;
  samples.push_back(now);
  // The front is dropped only while the next sample already lies a full span back, so the oldest
  // sample kept can reach just past the span.
  while (samples.size() >= 2 && samples[1].milliseconds + kRateSpanMilliseconds <= now.milliseconds) {
    samples.pop_front();
  }
  const RateSample& oldest = samples.front();
  std::uint64_t span = now.milliseconds - oldest.milliseconds;
  if (span < kShortestRateSpanMilliseconds) return std::nullopt;
  std::uint64_t moved = now.bytes > oldest.bytes ? now.bytes - oldest.bytes : 0;
  constexpr std::uint64_t kMost = std::numeric_limits<std::uint64_t>::max() / 1000;
  // Divides first only when moved times 1000 would overflow, which gives up to 999 bytes per
  // second less.
  return moved <= kMost ? moved * 1000 / span : moved / span * 1000;
}

std::optional<std::uint64_t> bytesLeft(std::uint64_t planned, std::uint64_t moved, std::uint64_t sized,
                                       std::uint64_t total) {
  if (sized == 0) return std::nullopt;
  std::uint64_t unmoved = planned > moved ? planned - moved : 0;
  std::uint64_t unsized = total > sized ? total - sized : 0;
  return unmoved + planned / sized * unsized;
}

std::optional<std::uint64_t> secondsLeft(std::optional<std::uint64_t> left,
                                         std::optional<std::uint64_t> bytesPerSecond) {
  if (!left || !bytesPerSecond || *bytesPerSecond == 0) return std::nullopt;
  return *left / *bytesPerSecond + (*left % *bytesPerSecond != 0 ? 1 : 0);
}

}  // namespace quennix
