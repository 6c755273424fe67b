// The progress line's text, its summary line and its estimates, in tables.
#include "progress/progress_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "progress/estimate.h"

namespace quennix {
namespace {

constexpr std::uint64_t kKiB = 1024;
constexpr std::uint64_t kMiB = kKiB * 1024;

TEST(ProgressText, AmountsOfBytesInTheLargestUnitThatHoldsOneCutToATenth) {
  const struct {
    std::uint64_t bytes;
    char separator;
    const char* text;
    // clang-format off
  } rows[] = {
      {0,                           '.', "0 B"},
      {1023,                        '.', "1023 B"},
      {1024,                        '.', "1.0 KiB"},
      {1536,                        '.', "1.5 KiB"},
      {kMiB - 1,                    '.', "1023.9 KiB"},   // cut, never rounded up
      {kMiB,                        '.', "1.0 MiB"},
      {89443533,                    '.', "85.3 MiB"},
      {512 * kMiB,                  '.', "512.0 MiB"},
      {3 * kMiB * kKiB / 2,         '.', "1.5 GiB"},
      {kMiB * kMiB,                 '.', "1.0 TiB"},
      {std::numeric_limits<std::uint64_t>::max(), '.', "15.9 EiB"},
      {1536,                        ',', "1,5 KiB"},      // the locale's separator
      {1536,                        0,   "15 KiB"},       // a separator of none
  };
  // clang-format on
  for (const auto& row : rows) EXPECT_EQ(byteAmount(row.bytes, row.separator), row.text) << row.bytes;
}

// Below 3600 seconds the text is m:ss; from 3600 on it is h:mm:ss with no limit on hours, so 3725
// is 1:02:05 and 360000 is 100:00:00.
TEST(ProgressText, DurationsInMinutesAndFromAnHourOnInHours) {
  const struct {
    std::uint64_t seconds;
    const char* text;
  } rows[] = {{0, "0:00"},     {12, "0:12"},      {59, "0:59"},      {60, "1:00"},         {605, "10:05"},
              {3599, "59:59"}, {3600, "1:00:00"}, {3725, "1:02:05"}, {360000, "100:00:00"}};
  for (const auto& row : rows) EXPECT_EQ(durationText(row.seconds), row.text) << row.seconds;
}

// A name that fits, exactly or with room to spare, is kept. Otherwise the room minus the three
// dots is split between a head and a tail, and the tail takes any odd byte: room 16 leaves 13, so
// "sounds" (6) and "ng.aifc" (7). Room 4 leaves a single byte, too few for a part on each side, so
// nothing is shown.
TEST(ProgressText, ANameTooLongIsShortenedInItsMiddleWithoutCuttingACharacter) {
  const std::string greek = "x\xCE\xB1\xCE\xB1\xCE\xB1\xCE\xB1\xCE\xB1";  // x and five alphas, 11 bytes
  const struct {
    std::string name;
    std::size_t room;
    std::string shown;
    // clang-format off
  } rows[] = {
      {"boom.aifc",                 20, "boom.aifc"},
      {"boom.aifc",                 9,  "boom.aifc"},          // an exact fit
      {"sounds/sfx/boom-long.aifc", 15, "sounds...g.aifc"},    // the end the longer part
      {"sounds/sfx/boom-long.aifc", 16, "sounds...ng.aifc"},
      {"sounds/sfx/boom-long.aifc", 5,  "s...c"},
      {"sounds/sfx/boom-long.aifc", 4,  ""},                   // no room for a name
      {greek,                       8,  "x...\xCE\xB1"},       // neither part splits an alpha
      {greek,                       10, "x\xCE\xB1...\xCE\xB1\xCE\xB1"},
  };
  // clang-format on
  for (const auto& row : rows) {
    std::string shown = shortenedInMiddle(row.name, row.room);
    EXPECT_EQ(shown, row.shown) << row.name << " in " << row.room;
    // Room counts bytes, and the result never exceeds it.
    EXPECT_LE(shown.size(), row.room) << row.name << " in " << row.room;
  }
}

TEST(ProgressText, TheLineFitsItsRoomTheNameGivingWayFirstThenTheFiguresFromTheLast) {
  // The figures in order are finished, total, failed, bytes, rate in bytes per second, and seconds
  // left. An empty optional, or zero failures, drops that figure from the text.
  const ProgressFigures all{1234, 20000, 3, 512 * kMiB, 89443533, 12};
  const ProgressFigures small{2, 5, 0, 4096, std::nullopt, std::nullopt};
  const ProgressFigures listing{1, 3, 1, std::nullopt, std::nullopt, std::nullopt};
  const std::string full = "[1234/20000] 3 failed, 512.0 MiB, 85.3 MiB/s, 0:12 left";
  // The rows trace what gives way. At full.size() + 12 there are 10 bytes after the two spaces,
  // enough for "sfx...aifc"; at + 6 only 4 remain, so the name and its spaces go. At 30 columns
  // the bytes would need 32, so only the count and failures stay, and at 8 the count itself is
  // cut.
  const struct {
    const char* what;
    ProgressFigures figures;
    std::string name;
    std::size_t room;
    std::string text;
    // clang-format off
  } rows[] = {
      {"everything",                   all,     "sfx/boom.aifc", 200, full + "  sfx/boom.aifc"},
      {"an exact fit",                 all,     "sfx/boom.aifc", full.size() + 15, full + "  sfx/boom.aifc"},
      {"the name shortened",           all,     "sfx/boom.aifc", full.size() + 12, full + "  sfx...aifc"},
      {"the shortest name",            all,     "sfx/boom.aifc", full.size() + 7, full + "  s...c"},
      {"no room for a name",           all,     "sfx/boom.aifc", full.size() + 6, full},
      {"the time left gives way",      all,     "sfx/boom.aifc", full.size() - 1, "[1234/20000] 3 failed, 512.0 MiB, 85.3 MiB/s"},
      {"then the rate and the bytes",  all,     "sfx/boom.aifc", 30, "[1234/20000] 3 failed"},
      {"then the failures",            all,     "sfx/boom.aifc", 20, "[1234/20000]"},
      {"the count cut at last",        all,     "sfx/boom.aifc", 8, "[1234/20"},
      {"no failure, no rate yet",      small,   "a.aifc",        80, "[2/5] 4.0 KiB  a.aifc"},
      {"no bytes (-l)",                listing, "x.fda",         80, "[1/3] 1 failed  x.fda"},
      {"no name",                      small,   "",              80, "[2/5] 4.0 KiB"},
      {"nothing but the count",        ProgressFigures{0, 3, 0, {}, {}, {}}, "x.fda", 80, "[0/3]  x.fda"},
  };
  // clang-format on
  for (const auto& row : rows) {
    std::string text = progressText(row.figures, row.name, row.room, '.');
    EXPECT_EQ(text, row.text) << row.what;
    EXPECT_LE(text.size(), row.room) << row.what;
  }
  // The separator also reaches the byte amount.
  EXPECT_EQ(progressText(small, "a.aifc", 80, ','), "[2/5] 4,0 KiB  a.aifc") << "the locale's separator";
}

// The time is given in milliseconds and cut to a tenth of a second: 1250 is 1.2 and 99 is 0.0.
// Counts of zero are left out and the rest follow in the order succeeded, up to date, failed; with
// no count at all, the colon goes too. The word for success is passed in, either "done" or "ok".
TEST(ProgressText, TheSummaryNamesOnlyTheResultsThatOccurred) {
  const struct {
    std::uint64_t files;
    std::uint64_t milliseconds;
    std::uint64_t succeeded;
    const char* word;
    std::uint64_t upToDate;
    std::uint64_t failed;
    char separator;
    const char* line;
    // clang-format off
  } rows[] = {
      {3,     1250,  2,     "done", 0, 1, '.', "quennix: 3 files in 1.2 s: 2 done, 1 failed"},
      {20000, 14290, 20000, "done", 0, 0, '.', "quennix: 20000 files in 14.2 s: 20000 done"},
      {2,     99,    0,     "done", 0, 2, '.', "quennix: 2 files in 0.0 s: 2 failed"},
      {2,     80,    2,     "ok",   0, 0, '.', "quennix: 2 files in 0.0 s: 2 ok"},
      {3,     100,   1,     "ok",   0, 2, '.', "quennix: 3 files in 0.1 s: 1 ok, 2 failed"},
      {0,     5,     0,     "done", 0, 0, '.', "quennix: 0 files in 0.0 s"},
      {1,     61000, 1,     "done", 0, 0, ',', "quennix: 1 files in 61,0 s: 1 done"},
      {5,     300,   1,     "done", 4, 0, '.', "quennix: 5 files in 0.3 s: 1 done, 4 up to date"},
      {6,     300,   0,     "done", 5, 1, '.', "quennix: 6 files in 0.3 s: 5 up to date, 1 failed"},
      {3,     300,   1,     "done", 1, 1, '.', "quennix: 3 files in 0.3 s: 1 done, 1 up to date, 1 failed"},
  };
  // clang-format on
  for (const auto& row : rows) {
    EXPECT_EQ(
        summaryLine(row.files, row.milliseconds, row.succeeded, row.word, row.upToDate, row.failed, row.separator),
        row.line);
  }
}

// Each sample is a time in milliseconds and the bytes moved so far, and the last one stands for
// now. The rate is the bytes moved since the oldest kept sample over that span, per second, and
// stays empty until the span reaches 1000 ms. One sample at or before five seconds ago is kept: at
// 9500 the sample at 4000 stays, so (9500 - 4000) / 5.5 s gives 1000.
TEST(ProgressEstimate, TheRateIsTakenOverTheLastFiveSecondsOnceASecondIsSeen) {
  const struct {
    const char* what;
    std::vector<RateSample> samples;  // the last one is now
    std::optional<std::uint64_t> rate;
    // clang-format off
  } rows[] = {
      {"one sample",                  {{0, 0}},                                     std::nullopt},
      {"less than a second",          {{0, 0}, {999, 5000}},                        std::nullopt},
      {"a second",                    {{0, 0}, {1000, 5000}},                       5000},
      {"two seconds",                 {{0, 0}, {1000, 1000}, {2000, 4 * kMiB}},     2 * kMiB},
      {"the start falls out",         {{0, 0}, {1000, 100}, {6000, 600}},           100},
      {"the last five seconds",       {{0, 0}, {5000, 5000}, {6000, 5000}, {10000, 5000}}, 0},
      {"one sample before them stays", {{0, 0}, {4000, 4000}, {9500, 9500}},        1000},
  };
  // clang-format on
  for (const auto& row : rows) {
    RateWindow window;
    std::optional<std::uint64_t> rate;
    // Only the rate from the last sample is checked.
    for (const RateSample& sample : row.samples) rate = takeSample(window, sample);
    EXPECT_EQ(rate, row.rate) << row.what;
  }
}

// In bytesLeft, planned is the size of the sized entries, of which moved bytes have gone. The
// other total - sized entries each count at the average planned / sized. In the first row, 300 -
// 100 = 200, plus 2 x 100, makes 400. If no entry is sized, the result is empty.
TEST(ProgressEstimate, TheTimeLeftCountsWhatTheEntriesUnderWayHaveNotMovedAndTheAverageForTheRest) {
  const struct {
    std::uint64_t planned, moved, sized, total;
    std::optional<std::uint64_t> left;
    // clang-format off
  } bytesRows[] = {
      {300, 100, 3, 5, 400},      // 200 unmoved, and 2 x 100
      {300, 300, 3, 3, 0},
      {0,   0,   0, 3, std::nullopt},  // no size known yet
      {0,   0,   2, 4, 0},        // two entries that moved nothing
      {100, 150, 1, 1, 0},        // never below nothing
  };
  // clang-format on
  for (const auto& row : bytesRows) {
    EXPECT_EQ(bytesLeft(row.planned, row.moved, row.sized, row.total), row.left)
        << row.planned << " " << row.moved << " " << row.sized << " " << row.total;
  }
  const struct {
    std::optional<std::uint64_t> left;
    std::optional<std::uint64_t> rate;
    std::optional<std::uint64_t> seconds;
  } secondsRows[] = {{400, 100, 4},          {401, 100, 5},           {0, 100, 0},
                     {400, 0, std::nullopt}, {400, {}, std::nullopt}, {{}, 100, std::nullopt}};
  // secondsLeft rounds up, so 401 bytes at 100 per second give 5. It is empty when either figure
  // is unknown or the rate is zero.
  for (const auto& row : secondsRows) EXPECT_EQ(secondsLeft(row.left, row.rate), row.seconds);
}

}  // namespace
}  // namespace quennix
