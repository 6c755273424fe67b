// The conversion of one entry of the list, by whichever worker takes it:
// its line, its input and its output.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "listing/file_list.h"
#include "numeric/extended80.h"
#include "output/same_run.h"
#include "platform/platform.h"
#include "run/console.h"
#include "run/entry_outcome.h"
#include "text/locale_settings.h"

namespace quennix {

// Where a stop request may come (several workers), sound bytes move in
// pieces of this size, so that a large file holds the run's end up for no
// longer than one piece.
inline constexpr std::size_t kStopPiece = std::size_t{64} << 20;

// What the workers of a run share; none of it changes while they convert
// but the outputs' record, which keeps its own lock.
struct Run {
  Platform& platform;
  LocaleSettings locale;
  SoundMemory* soundMemory;  // the platform's, or a budget in front of it
  std::string userName;      // as the FDA file stores it, looked up once
  OutputRun outputs;
};

// The summary text of the last header a worker read, for its next input of
// the same figures (a folder of files of one format).
struct SummaryMemo {
  std::uint16_t leadWord = 0;
  std::uint16_t channels = 0;
  Extended80 sampleRate;
  std::string text;  // empty until a summary is known
};

// How the conversions of a list ended.
struct Converted {
  bool allDone = true;  // every entry's line ends with done
  // After memory exhaustion: where it was found, for the failure report,
  // which the caller prints.
  std::optional<std::uintptr_t> outOfMemoryDetectedIn;
};

// Where an entry's line goes as it is made: piece by piece onto the console
// (one worker), or kept whole until its turn (several).
struct EntryLine {
  Console* console = nullptr;  // none: kept in `held`
  std::string held;
  void put(std::string_view text);
};

// Converts entry `index` of `list`: puts "[i/n] name " and, once the header
// is read, the summary; the caller ends the line with the outcome's ending.
// The input is closed before the output takes its name.
EntryOutcome convertFile(const FileList& list, std::size_t index, Run& run, SummaryMemo& memo, EntryLine& line);

// A name as the progress prefix shows it: control bytes (0x00 to 0x1F and
// 0x7F) become "?", so that no name can end a console line or drive the
// terminal; every other byte is kept. "a\r\nb" -> "a??b".
std::string displayName(std::string_view consoleName);

}  // namespace quennix
