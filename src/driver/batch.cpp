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
#include "platform/login_name.h"
#include "platform/output_file.h"
#include "text/date_time.h"
#include "text/format_text.h"
#include "text/number_text.h"

namespace quennix {
namespace {

constexpr std::size_t kMaxEntries = static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max());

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

EntryKey keyOf(const OutputPath& path, Run& run) {
  auto [folder, added] = run.folders.try_emplace(path.folder);
  if (added) folder->second = run.platform.fileSystem.identityOf(path.folder);
  return EntryKey{folder->second, run.platform.fileSystem.nameKey(path.name)};
}

// The batch's verdict on what stands at an output name: whether the output
// may replace it (see convertFile).
bool mayTakeName(const NameFacts& standing, const OutputPath& path, const InputFile& input, Run& run) {
  switch (standing.kind) {
    case EntryKind::none:
    case EntryKind::special:
      return true;
    case EntryKind::directory:
    case EntryKind::unreachable:
      return false;
    case EntryKind::link:
      return standing.leadsTo != input.identity();
    case EntryKind::file:
      break;
  }
  if (standing.identity == input.identity() || !standing.writable) return false;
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

// The input is open and its header accepted: writes the output and gives it
// its name. The input is closed before the output.
EntryOutcome writeOutput(const FoundFile& entry, std::unique_ptr<InputFile> input, const SourceInfo& source, Run& run) {
  std::optional<FdaInfo> info = fdaInfoFor(source);
  if (!info) return EntryOutcome::unsupportedRate;
  OutputPath path{"", outputNameFor(entry.name)};
  NameFacts standing = run.platform.fileSystem.outputNameFacts(path.whole());
  if (!mayTakeName(standing, path, *input, run)) return EntryOutcome::createFailed;
  std::unique_ptr<OutputFile> output = OutputFile::start(run.platform.outputs, path);
  if (!output) return EntryOutcome::createFailed;
  WriteOutcome written = writeFdaFile(*input, source, *info, burnInfoOfNow(run), *output, run.platform.soundMemory);
  input.reset();
  if (written != WriteOutcome::done) {
    output->discard();
    return outcomeOf(written);
  }
  switch (output->finish(standing)) {
    case FinishOutcome::named:
      break;
    case FinishOutcome::writeFailed:
      return EntryOutcome::writeFailed;
    case FinishOutcome::nameRefused:
      return EntryOutcome::createFailed;
  }
  run.finishedOutputs.insert_or_assign(keyOf(path, run), output->identity());
  return EntryOutcome::done;
}

int reportOutOfMemory(Run& run, std::uintptr_t detectedIn) {
  FailureSite& site = run.platform.failureSite;
  print(run.console, failureReport("EOutOfMemory", site.moduleName(), site.imageOffset(detectedIn), "Out of memory"));
  return 1;
}

int runBatch(const std::vector<std::string>& arguments, Run& run) {
  printLine(run.console, kBanner);
  std::vector<std::string_view> masks;
  for (const std::string& argument : arguments) {
    if (!argument.empty()) masks.push_back(argument);
  }
  if (masks.empty()) {
    printLine(run.console, kUsage);
    return 0;
  }
  if (masks[0] == "-h" || masks[0] == "--help") {
    printLine(run.console, kUsage);
    for (std::string_view line : kHelp) printLine(run.console, line);
    return 0;
  }
  if (masks[0] == "--version") return 0;

  FileList list = collectFiles(run.platform.fileSystem, masks, run.inputs);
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

FileList collectFiles(FileSystem& fileSystem, const std::vector<std::string_view>& masks,
                      std::set<FileIdentity>& listed) {
  FileList list;
  for (std::string_view mask : masks) {
    for (FoundFile& found : fileSystem.findFiles(mask)) {
      if (list.size() == kMaxEntries) return list;
      std::optional<FileIdentity> identity = fileSystem.identityOf(found.directory + found.name);
      if (identity && !listed.insert(*identity).second) continue;
      list.push_back(std::move(found));
    }
  }
  return list;
}

std::string outputNameFor(std::string_view name) {
  std::size_t dot = name.rfind('.');
  return std::string(dot != std::string_view::npos ? name.substr(0, dot) : name) + ".fda";
}

std::string displayName(std::string_view consoleName) {
  std::string shown(consoleName);
  for (char& c : shown) {
    auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) c = '?';
  }
  return shown;
}

EntryOutcome convertFile(const FileList& list, std::size_t index, Run& run) {
  const FoundFile& entry = list[index];
  FileSystem& files = run.platform.fileSystem;
  print(run.console, formatText("[%d/%d] %s ",
                                {static_cast<std::int32_t>(index + 1), static_cast<std::int32_t>(list.size()),
                                 std::string_view(displayName(files.consoleName(entry.name)))},
                                run.locale));
  std::unique_ptr<InputFile> input = files.openInput(entry.directory + entry.name);
  if (!input) return EntryOutcome::openFailed;
  SourceHeader header = readSourceHeader(*input);
  if (header.outcome != HeaderOutcome::accepted) return outcomeOf(header.outcome);
  print(run.console, summaryOf(header.info, run));
  return writeOutput(entry, std::move(input), header.info, run);
}

int runQuennix(const std::vector<std::string>& arguments, Platform& platform) {
  Run run{platform, Console(platform.console), loadLocaleSettings(platform.locale)};
  int status = 0;
  try {
    status = runBatch(arguments, run);
  } catch (const std::bad_alloc&) {
    // Any other allocation that fails ends the run the same way.
    status = reportOutOfMemory(run, reinterpret_cast<std::uintptr_t>(&runQuennix));
  }
  flush(run.console);
  return status;
}

}  // namespace quennix
