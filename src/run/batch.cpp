#include "run/batch.h"

#include <cstdint>
#include <memory>
#include <new>
#include <optional>

#include "cli/failure_report.h"
#include "cli/options.h"
#include "fda/fda_writer.h"
#include "listing/file_list.h"
#include "log/log_target.h"
#include "log/run_log.h"
#include "output/run_outputs.h"
#include "platform/pending_removals.h"
#include "progress/progress_line.h"
#include "run/console.h"
#include "run/conversion.h"
#include "run/reading.h"
#include "run/workers.h"
#include "text/number_text.h"

namespace quennix {
namespace {

constexpr std::string_view kBanner = "Quennix v1.0 by Velmor [velmor@example.org]";
constexpr std::string_view kPressAnyKey = "Press any key to close this window.";

int reportOutOfMemory(Console& console, Platform& platform, std::uintptr_t detectedIn) {
  FailureSite& site = platform.failureSite;
  print(console, failureReport("EOutOfMemory", site.moduleName(), site.imageOffset(detectedIn), "Out of memory"));
  return 1;
}

void printUsage(Console& console, bool withHelp) {
  printLine(console, kUsage);
  if (withHelp) {
    for (std::string_view line : kHelp) printLine(console, line);
  }
}

// The log's record of an entry whose line is out, written at once;
// `record` is the room it is made in.
void logLine(const FileList& list, std::size_t index, Outcome outcome, const EntryLine& line, const Run& run,
             const FileJob& job, std::string& record) {
  if (run.log == nullptr) return;
  record.clear();
  appendLogRecord(record, list, index, outcome, line.facts, run, job);
  run.log->file(record, outcome);
  run.log->flush();
}

// One worker: each entry's line is begun before its input is opened and
// shows as it goes.
Converted convertOneByOne(const FileList& list, const Run& run, Console& console, const FileJob& job) {
  Converted converted;
  WorkerState worker;
  EntryLine line{&console, {}, {}};
  std::string record;
  if (run.progress != nullptr) run.progress->begin();
  for (std::size_t index = 0; index < list.size(); ++index) {
    Outcome outcome = job.one(list, index, run, worker, line);
    countEnded(run, worker, outcome);
    // Once this line ends, the next one waits for the next entry.
    if (run.progress != nullptr) run.progress->showing(index + 1);
    if (outcome == Outcome::outOfMemory) {
      // The writer is where a sound block that cannot be had is found out.
      converted.outOfMemoryDetectedIn = reinterpret_cast<std::uintptr_t>(&writeFdaFile);
      logLine(list, index, outcome, line, run, job, record);
      return converted;
    }
    converted.allDone = converted.allDone && succeeded(outcome);
    printLine(console, job.endsLines ? consoleEnding(outcome) : "");
    logLine(list, index, outcome, line, run, job, record);
    line.facts = EntryFacts{};
  }
  return converted;
}

// What an ending signal removes is the run's for as long as it lives.
class RemovedWhenEnding {
 public:
  RemovedWhenEnding(Interruptions& interruptions, PendingRemovals& pending) : interruptions_(interruptions) {
    interruptions_.removeWhenEnding(&pending);
  }
  ~RemovedWhenEnding() { interruptions_.removeWhenEnding(nullptr); }
  RemovedWhenEnding(const RemovedWhenEnding&) = delete;
  RemovedWhenEnding& operator=(const RemovedWhenEnding&) = delete;

 private:
  Interruptions& interruptions_;
};

FileJob jobFor(Mode mode) {
  switch (mode) {
    case Mode::test:
      return FileJob{testFile, true, false};
    case Mode::list:
      return FileJob{listFile, false, false};
    case Mode::convert:
      break;
  }
  return FileJob{convertFile, true, true};
}

// The conversions (or readings) of the list, by one worker or several.
Converted convertList(const FileList& list, RunOutputs& outputs, const Options& options, const LocaleSettings& locale,
                      Platform& platform, Console& console, ProgressLine* progress, RunLog* log) {
  std::string userName = storableLoginName(platform.loginName.loginName());
  RemovedWhenEnding removed(platform.interruptions, outputs.pending());
  std::vector<ListFigures> listed(options.mode == Mode::list ? list.size() : 0);
  Run run{platform, locale,   platform.soundMemory, userName,       outputs, {},
          &listed,  progress, options.update,       options.dryRun, log};
  FileJob job = jobFor(options.mode);
  if (options.mode == Mode::list) printLine(console, listHeader());
  unsigned workers = workersFor(options.workers, list.size());
  Converted converted =
      workers > 1 ? convertWithWorkers(list, run, console, workers, job) : convertOneByOne(list, run, console, job);
  if (options.mode == Mode::list && !converted.outOfMemoryDetectedIn) {
    printLine(console, listTotal(listed, locale.decimalSeparator));
  }
  return converted;
}

// What the progress line of a run over `list` knows; the run began at
// `startedAt` on the steady clock.
ProgressSetup progressSetup(const FileList& list, const Options& options, std::uint64_t startedAt,
                            const LocaleSettings& locale, Platform& platform) {
  ProgressSetup setup;
  setup.total = list.size();
  setup.nameOf = [&list, &files = platform.fileSystem](std::size_t index) {
    return displayName(files.consoleName(list[index].shownName()));
  };
  setup.countsBytes = options.mode != Mode::list && !options.dryRun;
  setup.successWord = options.mode != Mode::convert ? "ok" : options.dryRun ? "would be done" : "done";
  setup.decimalSeparator = locale.decimalSeparator;
  setup.startedAt = startedAt;
  return setup;
}

// The console goes through the progress line while it is attached.
class AttachedProgress {
 public:
  AttachedProgress(ProgressConsole& console, ProgressLine* line) : console_(console) { console_.attach(line); }
  ~AttachedProgress() { console_.attach(nullptr); }
  AttachedProgress(const AttachedProgress&) = delete;
  AttachedProgress& operator=(const AttachedProgress&) = delete;

 private:
  ProgressConsole& console_;
};

// Whether the status tells a failure: with --strict, and always when files
// are read back; a line (or log record) that could not be written counts.
bool statusTellsFailures(const Options& options) { return options.strict || options.mode != Mode::convert; }

// The run over the list that `collected` holds, once its log (if any) is
// made; its exit status.
int runList(Collected& collected, RunOutputs& outputs, const Options& options, std::uint64_t startedAt,
            const TerminalFacts& terminal, const LocaleSettings& locale, Platform& platform, Console& console,
            ProgressConsole& progressConsole, RunLog* log) {
  bool showsLine = showsProgress(options.progress, terminal);
  for (const std::string& folder : collected.unreadableFolders) {
    printLine(console, displayName(platform.fileSystem.consoleName(folder)) + " Error read folder.");
    if (log != nullptr) log->folder(folder);
  }
  const FileList& list = collected.files;
  printLine(console, "Find " + integerText(static_cast<std::int32_t>(list.size())) + " files");
  std::optional<ProgressLine> progress;
  if (showsLine) {
    progress.emplace(platform.errorTerminal, terminal, platform.clock, platform.console,
                     progressSetup(list, options, startedAt, locale, platform));
  }
  ProgressLine* line = progress ? &*progress : nullptr;
  AttachedProgress attached(progressConsole, terminal.outputIsThatTerminal ? line : nullptr);
  Converted converted;
  if (!list.empty()) converted = convertList(list, outputs, options, locale, platform, console, line, log);
  if (converted.outOfMemoryDetectedIn) {
    if (line != nullptr) line->stop();
    return reportOutOfMemory(console, platform, *converted.outOfMemoryDetectedIn);
  }
  flush(console);
  if (line != nullptr) line->finish();
  bool everythingDone = !list.empty() && converted.allDone && collected.unreadableFolders.empty();
  return statusTellsFailures(options) && (!everythingDone || console.failed) ? 1 : 0;
}

// The log --log asks for, made anew where it may be: none where it is a
// file the run reads or writes, or cannot be made.
std::optional<RunLog> makeLog(const std::string& path, const FileList& list, RunOutputs& outputs, Mode mode,
                              FileSystem& files) {
  if (!logMayTake(path, list, outputs, mode == Mode::convert)) return std::nullopt;
  std::unique_ptr<ByteSink> file = files.makeLogFile(path);
  if (!file) return std::nullopt;
  return std::optional<RunLog>(std::in_place, std::move(file));
}

int runBatch(const std::vector<std::string>& arguments, bool fromExplorer, const LocaleSettings& locale,
             Platform& platform, Console& console, ProgressConsole& progressConsole) {
  printLine(console, kBanner);
  ParsedCommandLine parsed = parseCommandLine(arguments);
  if (parsed.mistake) {
    printLine(console, *parsed.mistake);
    printUsage(console, false);
    return 2;
  }
  const Options& options = parsed.options;
  if (options.help || (options.masks.empty() && !options.version)) {
    printUsage(console, options.help);
    return (options.strict || options.mode != Mode::convert) && !options.help ? 1 : 0;
  }
  if (options.version) return 0;
  TerminalFacts terminal = platform.errorTerminal.facts();
  // The clock is read only for a line that shows.
  std::uint64_t startedAt = showsProgress(options.progress, terminal) ? platform.clock.steadyMilliseconds() : 0;
  SearchRules rules{options.recursive, options.recursive || fromExplorer, readersFor(options.workers)};
  Collected collected = collectFiles(platform.fileSystem, options.masks, rules);
  PendingRemovals pending;
  Placement placement{options.outputFolder, options.beside || (fromExplorer && !options.outputFolder)};
  RunOutputs outputs(platform.fileSystem, platform.outputs, pending, std::move(placement),
                     std::move(collected.identities));
  std::optional<RunLog> log;
  if (options.logFile) {
    log = makeLog(*options.logFile, collected.files, outputs, options.mode, platform.fileSystem);
    if (!log) {
      std::string shown = displayName(platform.fileSystem.consoleName(*options.logFile));
      printLine(console, "The log \"" + shown + "\" cannot be written.");
      printUsage(console, false);
      return 2;
    }
    log->started(arguments, platform.clock.currentZonedDateTime());
  }
  int status = 0;
  try {
    status = runList(collected, outputs, options, startedAt, terminal, locale, platform, console, progressConsole,
                     log ? &*log : nullptr);
  } catch (const std::bad_alloc&) {
    // Any other allocation that fails ends the run the same way; a log
    // still gets its last record.
    status = reportOutOfMemory(console, platform, reinterpret_cast<std::uintptr_t>(&runQuennix));
  }
  if (!log) return status;
  try {
    log->ended(platform.clock.currentZonedDateTime(), status);
  } catch (const std::bad_alloc&) {
    status = 1;  // the log has no last record
  }
  // A log that could not be written whole counts as a console line does.
  return statusTellsFailures(options) && log->failed() ? 1 : status;
}

}  // namespace

bool startedFromExplorer(const ConsoleFacts& console) {
  return console.programsSharing == 1 && console.inputIsConsole && console.outputIsConsole;
}

int runQuennix(const std::vector<std::string>& arguments, Platform& platform) {
  ProgressConsole progressConsole(platform.console);
  Console console(progressConsole);
  LocaleSettings locale = loadLocaleSettings(platform.locale);
  bool fromExplorer = startedFromExplorer(platform.console.facts());
  int status = 0;
  try {
    status = runBatch(arguments, fromExplorer, locale, platform, console, progressConsole);
  } catch (const std::bad_alloc&) {
    // Any other allocation that fails ends the run the same way.
    status = reportOutOfMemory(console, platform, reinterpret_cast<std::uintptr_t>(&runQuennix));
  }
  if (fromExplorer) {
    // The window Explorer opened would close with the last line unread.
    printLine(console, "");
    printLine(console, kPressAnyKey);
  }
  flush(console);
  if (fromExplorer) platform.console.waitForKey();
  return status;
}

}  // namespace quennix
