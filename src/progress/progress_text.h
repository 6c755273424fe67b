// The progress line's text and the summary line that stays after it, from
// the run's figures.
//
// The line: what has ended of the list, the files that failed so far, the
// bytes moved, the rate over the last seconds and the time left at that
// rate (each once it can be told), and the name of the file the next
// console line waits for:
//   "[1234/20000] 3 failed, 512.0 MiB, 85.3 MiB/s, 0:12 left  sfx/boom.aifc"
// The summary: "quennix: 20000 files in 14.2 s: 19997 done, 3 failed".
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quennix {

// An amount of bytes: below 1024 in bytes, else in the largest binary unit
// of which it holds at least one, cut (not rounded) to a tenth.
// `decimalSeparator` 0 writes nothing in its place.
//   0 -> "0 B"   1023 -> "1023 B"   1536 -> "1.5 KiB"   1048575 -> "1023.9 KiB"
//   536870912 -> "512.0 MiB"
std::string byteAmount(std::uint64_t bytes, char decimalSeparator);

// A duration as "m:ss", from an hour on as "h:mm:ss".
//   0 -> "0:00"   12 -> "0:12"   605 -> "10:05"   3725 -> "1:02:05"
std::string durationText(std::uint64_t seconds);

// `name` in at most `room` bytes: as it is when it fits; else its beginning
// and its end with "..." between them, the end the longer part, no UTF-8
// character cut; nothing when `room` is below 5.
//   "sfx/a-long-name.aifc" in 12 -> "sfx/...aifc"
std::string shortenedInMiddle(std::string_view name, std::size_t room);

// What the progress line shows.
struct ProgressFigures {
  std::uint64_t ended = 0;  // files ended, whatever became of them
  std::uint64_t total = 0;  // files listed
  std::uint64_t failed = 0;
  std::optional<std::uint64_t> bytes;           // none for a run that moves no sound bytes (-l)
  std::optional<std::uint64_t> bytesPerSecond;  // once it can be told
  std::optional<std::uint64_t> secondsLeft;     // once it can be told
};

// The line in at most `room` bytes (one byte counts as one column, which no
// character of a name exceeds): the figures, two blanks and the name, the
// name shortened in its middle where the whole does not fit. Where not even
// a name of 5 bytes fits beside the figures, the name is left out, and then
// the figures from the last (time left, rate, bytes, failed) until the rest
// fits; what still does not fit is cut.
//   {1234, 20000, 3, 512 MiB, 85.3 MiB/s, 12 s} "sfx/boom.aifc"
//     -> "[1234/20000] 3 failed, 512.0 MiB, 85.3 MiB/s, 0:12 left  sfx/boom.aifc"
//   {2, 5, 0, 4096 B} "a.aifc" -> "[2/5] 4.0 KiB  a.aifc"
std::string progressText(const ProgressFigures& figures, std::string_view name, std::size_t room,
                         char decimalSeparator);

// The line that stays when a run ends: the files listed, the seconds the
// run took (cut to a tenth) and, for each result that occurred, how many:
// those that came out as asked (`successWord`: done, or ok for -t and -l),
// those whose output was up to date (-u), then those that failed.
//   3 files, 1250 ms, 2 done, 1 failed -> "quennix: 3 files in 1.2 s: 2 done, 1 failed"
//   2 files, 80 ms, 2 ok, 0 failed     -> "quennix: 2 files in 0.0 s: 2 ok"
//   5 files, 300 ms, 1 done, 4 up to date -> "quennix: 5 files in 0.3 s: 1 done, 4 up to date"
//   0 files, 5 ms                      -> "quennix: 0 files in 0.0 s"
std::string summaryLine(std::uint64_t files, std::uint64_t milliseconds, std::uint64_t succeeded,
                        std::string_view successWord, std::uint64_t upToDate, std::uint64_t failed,
                        char decimalSeparator);

}  // namespace quennix
