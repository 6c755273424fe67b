#include "driver/batch.h"

#include <cstdint>
#include <limits>
#include <memory>
#include <new>
#include <optional>

#include "aifc/source_header.h"
#include "aifc/summary.h"
#include "chunky/fda_writer.h"
#include "driver/failure_report.h"
#include "driver/options.h"
#include "platform/login_name.h"
#include "platform/output_file.h"
#include "text/date_time.h"
#include "text/format_text.h"
#include "text/number_text.h"

namespace quennix {
namespace {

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

// Whether the file at `path` is an AIFF-C file, or cannot be read to tell.
bool mayBeAifcFile(FileSystem& files, const std::string& path) {
  std::unique_ptr<InputFile> file = files.openInput(path);
  if (!file) return true;
  std::uint8_t first[12];
  ReadResult read = file->readAt(0, first, sizeof first);
  return read.failed || (read.count == sizeof first && isAifcForm(first));
}

// The identity of an output folder, looked up once it exists.
std::optional<FileIdentity> folderIdentity(const std::string& folder, Run& run) {
  if (auto known = run.folders.find(folder); known != run.folders.end()) return known->second;
  std::optional<FileIdentity> identity = run.platform.fileSystem.identityOf(folder);
  if (identity) run.folders.emplace(folder, *identity);
  return identity;
}

EntryKey keyOf(const OutputPath& path, Run& run) {
  return EntryKey{folderIdentity(path.folder, run), run.platform.fileSystem.nameKey(path.name)};
}

// The batch's verdict on what stands at an output name: whether the output
// may replace it (see convertFile).
bool mayTakeName(const NameFacts& standing, const OutputPath& path, FileIdentity input, Run& run) {
  switch (standing.kind) {
    case EntryKind::none:
    case EntryKind::special:
      return true;
    case EntryKind::directory:
    case EntryKind::unreachable:
      return false;
    case EntryKind::link:
      return standing.leadsTo != input;
    case EntryKind::file:
      break;
  }
  if (standing.identity == input || !standing.writable) return false;
  auto finished = run.finishedOutputs.find(keyOf(path, run));
  if (finished != run.finishedOutputs.end() && finished->second == standing.identity) return false;
  return !run.inputs.contains(standing.identity) || !mayBeAifcFile(run.platform.fileSystem, path.whole());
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
  return fdaBurnInfo(storableLoginName(run.platform.loginName.loginName()), dateStamp);
}

// Writes the output into its folder, which exists or is made (`made`
// receives the folders made), and gives it its name. The input is closed
// before the output.
EntryOutcome writeInto(const OutputPath& path, const NameFacts& standing, std::unique_ptr<InputFile> input,
                       const SourceInfo& source, const FdaInfo& info, std::vector<std::string>& made, Run& run) {
  if (!folderIdentity(path.folder, run) && !makeFolders(run.platform.fileSystem, path.folder, made)) {
    return EntryOutcome::createFailed;
  }
  std::unique_ptr<OutputFile> output = OutputFile::start(run.platform.outputs, path);
  if (!output) return EntryOutcome::createFailed;
  WriteOutcome written = writeFdaFile(*input, source, info, burnInfoOfNow(run), *output, run.platform.soundMemory);
  FileIdentity inputIdentity = input->identity();
  input.reset();
  if (written != WriteOutcome::done) {
    output->discard();
    return outcomeOf(written);
  }
  FinishOutcome finished = output->finish(standing);
  if (finished == FinishOutcome::nameTaken) {
    // Another program made a file of that name while this one was written.
    NameFacts now = run.platform.fileSystem.outputNameFacts(path.whole());
    if (!mayTakeName(now, path, inputIdentity, run)) {
      output->discard();
      return EntryOutcome::createFailed;
    }
    finished = output->finish(now);
  }
  switch (finished) {
    case FinishOutcome::named:
      break;
    case FinishOutcome::writeFailed:
      return EntryOutcome::writeFailed;
    case FinishOutcome::nameRefused:
    case FinishOutcome::nameTaken:
      return EntryOutcome::createFailed;
  }
  run.finishedOutputs.insert_or_assign(keyOf(path, run), output->identity());
  return EntryOutcome::done;
}

// The folders made for one output, which go again unless it is done, also
// when an exception ends the entry.
struct MadeFolders {
  explicit MadeFolders(FileSystem& fileSystem) : files(fileSystem) {}
  ~MadeFolders() {
    if (kept) return;
    for (auto folder = paths.rbegin(); folder != paths.rend(); ++folder) files.removeFolder(*folder);
  }
  MadeFolders(const MadeFolders&) = delete;
  MadeFolders& operator=(const MadeFolders&) = delete;
  FileSystem& files;
  std::vector<std::string> paths;
  bool kept = false;
};

// The input is open and its header accepted: decides on the output name and
// writes the output. A folder made for an output that is not done goes.
EntryOutcome writeOutput(const ListedFile& entry, std::unique_ptr<InputFile> input, const SourceInfo& source,
                         Run& run) {
  std::optional<FdaInfo> info = fdaInfoFor(source);
  if (!info) return EntryOutcome::unsupportedRate;
  FileSystem& files = run.platform.fileSystem;
  OutputPath path = outputPathFor(entry, run.placement, files.separators());
  NameFacts standing = files.outputNameFacts(path.whole());
  if (!mayTakeName(standing, path, input->identity(), run)) return EntryOutcome::createFailed;
  MadeFolders made(files);
  EntryOutcome outcome = writeInto(path, standing, std::move(input), source, *info, made.paths, run);
  made.kept = outcome == EntryOutcome::done;
  if (!made.kept && !made.paths.empty()) run.folders.clear();  // a folder looked up goes
  return outcome;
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
  run.placement = Placement{options.outputFolder, options.beside || (fromExplorer && !options.outputFolder)};
  SearchRules rules{options.recursive, options.recursive || fromExplorer};
  Collected collected = collectFiles(run.platform.fileSystem, options.masks, rules);
  for (const std::string& folder : collected.unreadableFolders) {
    printLine(run.console, displayName(run.platform.fileSystem.consoleName(folder)) + " Error read folder.");
  }
  run.inputs = std::move(collected.identities);
  const FileList& list = collected.files;
  printLine(run.console, "Find " + integerText(static_cast<std::int32_t>(list.size())) + " files");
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

int runQuennix(const std::vector<std::string>& arguments, Platform& platform) {
  Run run{platform, Console(platform.console), loadLocaleSettings(platform.locale)};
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
