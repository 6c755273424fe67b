// The conversion of one entry of the list, by whichever worker takes it:
// its line, its input and its output, as one sequence from top to bottom.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fda/container.h"
#include "listing/file_list.h"
#include "numeric/extended80.h"
#include "outcome/outcome.h"
#include "output/run_outputs.h"
#include "platform/platform.h"
#include "progress/progress_line.h"
#include "run/console.h"
#include "text/locale_settings.h"

namespace quennix {

struct ListFigures;
class RunLog;

// What the conversions of a run share; none of it changes while they
// convert but the outputs' record, which keeps its own locks, and -l's
// figures, of which each file writes only its own.
struct Run {
  Platform& platform;
  const LocaleSettings& locale;
  SoundMemory& soundMemory;     // the platform's, or a budget in front of it
  const std::string& userName;  // as the FDA file stores it, looked up once
  RunOutputs& outputs;
  StopToken stop;                              // none for one worker
  std::vector<ListFigures>* listed = nullptr;  // -l: one place per listed file
  ProgressLine* progress = nullptr;            // the progress line's counts, where it shows
  bool update = false;                         // -u: an output that is up to date is left as it is
  bool dryRun = false;                         // -n: nothing is written; each line tells what would be
  RunLog* log = nullptr;                       // --log: each file's record, written after its line
};

// The summary text of the last header a worker read, for its next input of
// the same figures (a folder of files of one format).
struct SummaryMemo {
  std::uint32_t leadWord = 0;
  std::uint32_t channels = 0;
  Extended80 sampleRate;
  std::string text;  // empty until a summary is known
};

// The summary text of these figures (aifc/summary.h), made anew only when
// they differ from the memo's (every bit of the rate counts).
const std::string& summaryOf(std::uint32_t leadWord, std::uint32_t channels, const Extended80& rate,
                             const LocaleSettings& locale, SummaryMemo& memo);

// The head of the last output a worker made, for its next output of the
// same figures and sound length made within the same second (a folder of
// files of one format and size).
struct OutputHeadMemo {
  LocalDateTime moment;
  std::optional<FileBurnInfo> burnInfo;  // none until an output is made
  FdaInfo info;
  std::uint32_t soundBytes = 0;
  ByteBuffer head;  // empty until made for these
};

// What a worker keeps from one file to the next.
struct WorkerState {
  SummaryMemo summary;
  OutputHeadMemo head;
  std::vector<std::uint8_t> readAhead;  // each input's first bytes, kept from one input to the next
  std::vector<std::uint8_t> pieces;     // -t's read buffer, as large as the largest piece read so far
  EntryCount count;                     // the progress line's, of the entry at hand
};

// Where an entry's line goes as it is made: piece by piece onto the console
// (one worker), or kept whole until its turn (several); and what the log's
// record of the entry tells beside its outcome.
struct EntryLine {
  Console* console = nullptr;  // none: kept in `held`
  std::string held;
  EntryFacts facts;
  void put(std::string_view text);
};

// Converts entry `index` of `list`: puts "[i/n] name "; opens the input;
// reads its header and puts the summary; with -u, ends as up to date where
// the output already stands as it would be made; with -n, ends with what
// would become of the output, trying nothing; asks the outputs for a new
// output; writes the FDA file into it; closes the input; has the output
// named. The caller ends the line with consoleEnding() of the outcome.
Outcome convertFile(const FileList& list, std::size_t index, const Run& run, WorkerState& worker, EntryLine& line);

// What a run does with each listed file, by whichever worker takes it:
// convertFile, or one of the readings (run/reading.h). `endsLines`: the
// caller ends each line with consoleEnding() of the outcome; otherwise the
// file's line is whole as the job put it.
struct FileJob {
  Outcome (*one)(const FileList& list, std::size_t index, const Run& run, WorkerState& worker, EntryLine& line);
  bool endsLines = true;
  bool makesOutputs = true;  // false: the files are only read, and no entry waits for another
};

// Appends the log's record of entry `index`, which ended with `outcome`
// (not cancelled), to `out`; where memory for it runs out, `out` is left
// empty, which ends the log (RunLog::file).
void appendLogRecord(std::string& out, const FileList& list, std::size_t index, Outcome outcome,
                     const EntryFacts& facts, const Run& run, const FileJob& job);

// Counts an entry that has ended for the progress line, where it shows:
// every outcome but outOfMemory and cancelled, which stop the run.
void countEnded(const Run& run, WorkerState& worker, Outcome outcome);

// The "[i/n] name " that begins entry `index`'s line.
std::string progressPrefix(const FileList& list, std::size_t index, const Run& run);

// A name as the progress prefix shows it: control bytes (0x00 to 0x1F and
// 0x7F) become "?", so that no name can end a console line or drive the
// terminal; every other byte is kept. "a\r\nb" -> "a??b".
std::string displayName(std::string_view consoleName);

}  // namespace quennix
