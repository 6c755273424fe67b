/*
 * Computes the two summary figures in Extended80 arithmetic and lays them out with the channel
 * count through formatText. The SourceInfo overload only picks the lead word, channels and sample
 * rate and hands them on.
 */
#include "aifc/summary.h"

#include "text/format_text.h"

namespace quennix {

Extended80 bitrateFigure(std::uint32_t leadWord, std::uint32_t channels) {
  // 86.1328125 = 44100 / 512 exactly: 0xAC44 * 2^48 * 2^(16389 - 16446).
  const Extended80 factor{false, 16389, 0xAC44000000000000u};
  // Worked example: 372 * 86.1328125 = 32041.40625, times 2 channels = 64082.8125, divided by 1000
  // = 64.0828125, shown as 64.1.
  Extended80 product = multiply(multiply(extendedFromUnsigned(leadWord), factor), extendedFromUnsigned(channels));
  return divide(product, extendedFromUnsigned(1000));
}

Extended80 sampleRateFigure(const Extended80& sampleRate) { return divide(sampleRate, extendedFromUnsigned(1000)); }

std::string summaryText(const SourceInfo& info, const LocaleSettings& locale) {
  return summaryText(info.soundHead.leadWord, info.common.channels, info.common.sampleRate, locale);
}

std::string summaryText(std::uint32_t leadWord, std::uint32_t channels, const Extended80& sampleRate,
                        const LocaleSettings& locale) {
  // The channel count is cast so %d reads it as a signed 32-bit number.
  return formatText(
      "(%.1fkbps, %.1fkHz, %dch)...",
      {bitrateFigure(leadWord, channels), sampleRateFigure(sampleRate), static_cast<std::int32_t>(channels)}, locale);
}

}  // namespace quennix
