#include "driver/batch.h"

#include <cstdint>
#include <memory>
#include <new>
#include <optional>

#include "aifc/source_header.h"
#include "aifc/summary.h"
#include "chunky/fda_writer.h"
#include "driver/console.h"
#include "driver/entry_outcome.h"
#include "driver/failure_report.h"
#include "driver/options.h"
#include "listing/file_list.h"
#include "output/delivery.h"
#include "text/date_time.h"
#include "text/format_text.h"
#include "text/locale_settings.h"
#include "text/number_text.h"

namespace quennix {
namespace {

constexpr std::string_view kBanner = "Quennix v1.0 by Velmor [velmor@example.org]";
constexpr std::string_view kPressAnyKey = "Press any key to close this window.";

// The summary text of the last header read, for the next input of the same
// figures (a folder of files of one format).
struct SummaryMemo {
  std::uint16_t leadWord = 0;
  std::uint16_t channels = 0;
  Extended80 sampleRate;
  std::string text;  // empty until a summary is known
};

// One run of the batch.
struct Run {
  Platform& platform;
  Console console;
  LocaleSettings locale;
  std::string userName;  // as the FDA file stores it, looked up once
  OutputRun outputs;
  SummaryMemo lastSummary = {};
};

EntryOutcome outcomeOf(HeaderOutcome header) {
  return header == HeaderOutcome::readFailed ? EntryOutcome::readFailed : EntryOutcome::unknownFormat;
}

EntryOutcome outcomeOf(WriteOutcome written) {
  switch (written) {
    case WriteOutcome::done:
      return EntryOutcome::done;
    case WriteOutcome::writeFailed:
      return EntryOutcome::writeFailed;
    case WriteOutcome::readFailed:
      return EntryOutcome::readFailed;
    case WriteOutcome::outOfMemory:
      break;
  }
  return EntryOutcome::outOfMemory;
}

// The summary text, made anew only when the figures it shows differ from
// the last input's (every bit of the rate counts).
const std::string& summaryOf(const SourceInfo& info, Run& run) {
  SummaryMemo& memo = run.lastSummary;
  const Extended80& rate = info.common.sampleRate;
  bool same = !memo.text.empty() && memo.leadWord == info.soundHead.leadWord && memo.channels == info.common.channels &&
              memo.sampleRate.negative == rate.negative && memo.sampleRate.exponent == rate.exponent &&
              memo.sampleRate.significand == rate.significand;
  if (!same) memo = SummaryMemo{info.soundHead.leadWord, info.common.channels, rate, summaryText(info, run.locale)};
  return memo.text;
}

FileBurnInfo burnInfoOfNow(Run& run) {
  std::string dateStamp = formatDateTime(kDateStampPattern, run.platform.clock.currentLocalDateTime(), run.locale);
  return fdaBurnInfo(run.userName, dateStamp);
}

// The input is open and its header accepted: the output, written from it.
// The input is closed before the output takes its name.
EntryOutcome writeOutput(const ListedFile& entry, std::unique_ptr<InputFile> input, const SourceInfo& source,
                         Run& run) {
  std::optional<FdaInfo> info = fdaInfoFor(source);
  if (!info) return EntryOutcome::unsupportedRate;
  WriteOutcome written = WriteOutcome::done;
  FileIdentity inputIdentity = input->identity();
  auto fill = [&](ByteSink& output) {
    written = writeFdaFile(*input, source, *info, burnInfoOfNow(run), output, run.platform.soundMemory);
    input.reset();
    return written == WriteOutcome::done;
  };
  switch (deliverOutput(entry, inputIdentity, fill, run.outputs)) {
    case Delivery::done:
      return EntryOutcome::done;
    case Delivery::createFailed:
      return EntryOutcome::createFailed;
    case Delivery::writeFailed:
      return EntryOutcome::writeFailed;
    case Delivery::fillFailed:
      break;
  }
  return outcomeOf(written);
}

// Converts entry `index` of `list`: prints "[i/n] name " and, once the
// header is read, the summary; the caller ends the line.
EntryOutcome convertFile(const FileList& list, std::size_t index, Run& run) {
  const ListedFile& entry = list[index];
  FileSystem& files = run.platform.fileSystem;
  print(run.console, formatText("[%d/%d] %s ",
                                {static_cast<std::int32_t>(index + 1), static_cast<std::int32_t>(list.size()),
                                 std::string_view(displayName(files.consoleName(entry.shownName())))},
                                run.locale));
  std::unique_ptr<InputFile> input = files.openInput(entry.path());
  if (!input) return EntryOutcome::openFailed;
  SourceHeader header = readSourceHeader(*input);
  if (header.outcome != HeaderOutcome::accepted) return outcomeOf(header.outcome);
  print(run.console, summaryOf(header.info, run));
  return writeOutput(entry, std::move(input), header.info, run);
}

int reportOutOfMemory(Run& run, std::uintptr_t detectedIn) {
  FailureSite& site = run.platform.failureSite;
  print(run.console, failureReport("EOutOfMemory", site.moduleName(), site.imageOffset(detectedIn), "Out of memory"));
  return 1;
}

void printUsage(Console& console, bool withHelp) {
  printLine(console, kUsage);
  if (withHelp) {
    for (std::string_view line : kHelp) printLine(console, line);
  }
}

int runBatch(const std::vector<std::string>& arguments, bool fromExplorer, Run& run) {
  printLine(run.console, kBanner);
  ParsedCommandLine parsed = parseCommandLine(arguments);
  if (parsed.mistake) {
    printLine(run.console, *parsed.mistake);
    printUsage(run.console, false);
    return 2;
  }
  const Options& options = parsed.options;
  if (options.help || (options.masks.empty() && !options.version)) {
    printUsage(run.console, options.help);
    return 0;
  }
  if (options.version) return 0;
  run.outputs.placement = Placement{options.outputFolder, options.beside || (fromExplorer && !options.outputFolder)};
  SearchRules rules{options.recursive, options.recursive || fromExplorer};
  Collected collected = collectFiles(run.platform.fileSystem, options.masks, rules);
  for (const std::string& folder : collected.unreadableFolders) {
    printLine(run.console, displayName(run.platform.fileSystem.consoleName(folder)) + " Error read folder.");
  }
  run.outputs.inputs = std::move(collected.identities);
  const FileList& list = collected.files;
  printLine(run.console, "Find " + integerText(static_cast<std::int32_t>(list.size())) + " files");
  if (!list.empty()) run.userName = storableLoginName(run.platform.loginName.loginName());
  for (std::size_t index = 0; index < list.size(); ++index) {
    EntryOutcome outcome = convertFile(list, index, run);
    // The writer is where a sound block that cannot be had is found out.
    if (outcome == EntryOutcome::outOfMemory)
      return reportOutOfMemory(run, reinterpret_cast<std::uintptr_t>(&writeFdaFile));
    printLine(run.console, consoleEnding(outcome));
  }
  return 0;
}

}  // namespace

std::string displayName(std::string_view consoleName) {
  std::string shown(consoleName);
  for (char& c : shown) {
    auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) c = '?';
  }
  return shown;
}

bool startedFromExplorer(const ConsoleFacts& console) {
  return console.programsSharing == 1 && console.inputIsConsole && console.outputIsConsole;
}

int runQuennix(const std::vector<std::string>& arguments, Platform& platform) {
  Run run{platform,
          Console(platform.console),
          loadLocaleSettings(platform.locale),
          {},
          OutputRun{platform.fileSystem, platform.outputs}};
  bool fromExplorer = startedFromExplorer(platform.console.facts());
  int status = 0;
  try {
    status = runBatch(arguments, fromExplorer, run);
  } catch (const std::bad_alloc&) {
    // Any other allocation that fails ends the run the same way.
    status = reportOutOfMemory(run, reinterpret_cast<std::uintptr_t>(&runQuennix));
  }
  if (fromExplorer) {
    // The window Explorer opened would close with the last line unread.
    printLine(run.console, "");
    printLine(run.console, kPressAnyKey);
  }
  flush(run.console);
  if (fromExplorer) platform.console.waitForKey();
  return status;
}

}  // namespace quennix
