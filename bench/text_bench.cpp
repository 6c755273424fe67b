// The one-decimal text and the header reader, so that a slow path shows up.
#include <benchmark/benchmark.h>

#include "aifc/source_header.h"
#include "aifc/summary.h"
#include "log/run_log.h"
#include "platform/memory/memory_platform.h"
#include "text/number_text.h"

namespace {

using quennix::Extended80;

// Runs oneDecimalText with '.' as the decimal point on one fixed value per case; DoNotOptimize
// keeps each result from being dropped as unused.
void oneDecimal(benchmark::State& state, Extended80 value) {
  for (auto _ : state) benchmark::DoNotOptimize(quennix::oneDecimalText(value, '.'));
}

// Worked values: 44100 / 1000 gives 44.1, and 65535 * 86.1328125 * 65535 / 1000 gives the
// 369926323.3 in the case's name.
const Extended80 kKilohertz = quennix::sampleRateFigure(quennix::extendedFromUnsigned(44100));
const Extended80 kLargeBitrate = quennix::bitrateFigure(65535, 65535);
// The extremes: exponent 0x7FFE with every significand bit set, and exponent 1 with only the top
// significand bit set.
const Extended80 kLargest{false, 0x7FFE, ~0ull};
const Extended80 kSmallestNormal{false, 1, 1ull << 63};
BENCHMARK_CAPTURE(oneDecimal, kHz_44_1, kKilohertz);
BENCHMARK_CAPTURE(oneDecimal, kbps_369926323_3, kLargeBitrate);
BENCHMARK_CAPTURE(oneDecimal, largest, kLargest);
BENCHMARK_CAPTURE(oneDecimal, smallest_normal, kSmallestNormal);

// With leadWord 372, 2 channels and 44100 Hz, the text comes out as "(64.1kbps, 44.1kHz, 2ch)...".
void summary(benchmark::State& state) {
  quennix::SourceInfo info;
  info.common.channels = 2;
  info.common.sampleRate = quennix::extendedFromUnsigned(44100);
  info.soundHead.leadWord = 372;
  quennix::LocaleSettings locale;
  for (auto _ : state) benchmark::DoNotOptimize(quennix::summaryText(info, locale));
}
BENCHMARK(summary);

// The walk finds COMM at 24 and SSND at 56, so soundOffset is 74 and soundByteCount is 14 - 10 =
// 4. The lead word bytes 1, 116 make 372.
void readHeader(benchmark::State& state) {
  // FORM AIFC, FVER, a 24-byte COMM, SSND with a few sound bytes.
  // clang-format off
  const unsigned char file[] = {
      'F', 'O', 'R', 'M', 0, 0, 0, 78, 'A', 'I', 'F', 'C', 'F', 'V', 'E', 'R', 0, 0, 0, 4, 0xA2, 0x80, 0x51, 0x40,
      'C', 'O', 'M', 'M', 0, 0, 0, 24, 0, 2, 0, 0, 0, 1, 0, 16, 0x40, 0x0E, 0xAC, 0x44, 0, 0, 0, 0, 0, 0, 'N', 'O',
      'N', 'E', 0, 0, 'S', 'S', 'N', 'D', 0, 0, 0, 14, 0, 0, 0, 0, 0, 0, 0, 0, 1, 116, 1, 2, 3, 4};
  // clang-format on
  quennix::memory::MemoryByteSource input(quennix::memory::Bytes(file, file + sizeof file));
  // Each pass builds a new header window, so each one reads the input again rather than reusing
  // earlier bytes.
  for (auto _ : state) {
    quennix::SourceHeader header = quennix::readSourceHeader(input);
    if (header.outcome != quennix::HeaderOutcome::accepted) state.SkipWithError("header refused");
    benchmark::DoNotOptimize(header);
  }
}
BENCHMARK(readHeader);

}  // namespace

// One listed file's log record, as a run over the benchmark tree writes it.
void logRecord(benchmark::State& state) {
  // These are the same figures atomic_floor's "logs" lines carry: 2 channels, 16-bit, 44100 Hz and
  // 4022 sound bytes.
  quennix::EntryFacts facts;
  facts.figures = quennix::StreamFigures{2, 16, 44100, 4022};
  quennix::FileRecord record{1234,
                             20000,
                             {"/dev/shm/quennix-bench-x1y2/tree/", "t07/s04/", "f0712.aifc"},
                             std::array<std::string_view, 4>{"mirror/", "t07/s04/", "f0712", ".fda"},
                             quennix::Outcome::done,
                             &facts};
  // The string is cleared and reused each pass, not made anew, so every pass appends into the one
  // string.
  std::string out;
  for (auto _ : state) {
    out.clear();
    quennix::appendFileRecord(out, record);
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(logRecord);
