#include "run/batch.h"

#include <cstdint>
#include <memory>
#include <new>
#include <optional>

#include "cli/failure_report.h"
#include "cli/options.h"
#include "fda/fda_writer.h"
#include "listing/file_list.h"
#include "run/console.h"
#include "run/conversion.h"
#include "run/sound_budget.h"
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

// One worker: each entry's line is begun before its input is opened and
// shows as it goes.
Converted convertOneByOne(const FileList& list, Run& run, Console& console) {
  Converted converted;
  SummaryMemo memo;
  EntryLine line{&console, {}};
  for (std::size_t index = 0; index < list.size(); ++index) {
    EntryOutcome outcome = convertFile(list, index, run, memo, line);
    if (outcome == EntryOutcome::outOfMemory) {
      // The writer is where a sound block that cannot be had is found out.
      converted.outOfMemoryDetectedIn = reinterpret_cast<std::uintptr_t>(&writeFdaFile);
      return converted;
    }
    converted.allDone = converted.allDone && outcome == EntryOutcome::done;
    printLine(console, consoleEnding(outcome));
  }
  return converted;
}

Converted convertInParallel(const FileList& list, Run& run, Console& console, unsigned workers) {
  std::uint64_t budget = soundBudgetFor(run.platform.soundMemory.physicalMemory());
  std::optional<SoundBudget> budgeted;
  if (budget != 0) run.soundMemory = &budgeted.emplace(run.platform.soundMemory, budget);
  return convertWithWorkers(list, run, console, workers);
}

int runBatch(const std::vector<std::string>& arguments, bool fromExplorer, Console& console, Run& run) {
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
    return options.strict && !options.help ? 1 : 0;
  }
  if (options.version) return 0;
  run.outputs.placement = Placement{options.outputFolder, options.beside || (fromExplorer && !options.outputFolder)};
  SearchRules rules{options.recursive, options.recursive || fromExplorer};
  Collected collected = collectFiles(run.platform.fileSystem, options.masks, rules);
  for (const std::string& folder : collected.unreadableFolders) {
    printLine(console, displayName(run.platform.fileSystem.consoleName(folder)) + " Error read folder.");
  }
  run.outputs.inputs = std::move(collected.identities);
  const FileList& list = collected.files;
  printLine(console, "Find " + integerText(static_cast<std::int32_t>(list.size())) + " files");
  if (!list.empty()) run.userName = storableLoginName(run.platform.loginName.loginName());
  unsigned workers = workersFor(options.workers, list.size());
  Converted converted =
      workers > 1 ? convertInParallel(list, run, console, workers) : convertOneByOne(list, run, console);
  if (converted.outOfMemoryDetectedIn)
    return reportOutOfMemory(console, run.platform, *converted.outOfMemoryDetectedIn);
  bool everythingDone = !list.empty() && converted.allDone && collected.unreadableFolders.empty();
  return options.strict && !everythingDone ? 1 : 0;
}

}  // namespace

bool startedFromExplorer(const ConsoleFacts& console) {
  return console.programsSharing == 1 && console.inputIsConsole && console.outputIsConsole;
}

int runQuennix(const std::vector<std::string>& arguments, Platform& platform) {
  Console console(platform.console);
  Run run{platform,
          loadLocaleSettings(platform.locale),
          &platform.soundMemory,
          {},
          OutputRun{platform.fileSystem, platform.outputs}};
  bool fromExplorer = startedFromExplorer(platform.console.facts());
  int status = 0;
  try {
    status = runBatch(arguments, fromExplorer, console, run);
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
