#include "run/conversion.h"

#include <memory>
#include <new>
#include <optional>

#include "aifc/source_header.h"
#include "aifc/summary.h"
#include "fda/fda_writer.h"
#include "input/read_ahead.h"
#include "log/run_log.h"
#include "output/new_output.h"
#include "progress/counting_sink.h"
#include "run/up_to_date.h"
#include "text/date_time.h"
#include "text/number_text.h"

namespace quennix {
namespace {

// What the conversion would do with the output, trying nothing: puts
// "would make PATH" where the name is free, "would replace PATH" where the
// run would replace what stands there; or the output is refused as the run
// would refuse it, also where an earlier entry of the run would take it.
Outcome wouldConvert(const ListedFile& entry, FileIdentity input, const Run& run, EntryLine& line) {
  OutputPath path = run.outputs.pathOf(entry);
  NameFacts standing = run.platform.fileSystem.outputNameFacts(path.whole());
  // A name an earlier entry has claimed is refused, as its output would refuse it.
  if (!run.outputs.mayTakeName(standing, path, input) || !run.outputs.claimName(path)) return Outcome::createFailed;
  bool free = standing.kind == EntryKind::none;
  line.put(free ? "would make " : "would replace ");
  line.put(displayName(run.platform.fileSystem.consoleName(path.whole())));
  return free ? Outcome::wouldMake : Outcome::wouldReplace;
}

// The head of an output made now with these figures: the clock is read for
// each output, the date text made anew only when the second has changed,
// and the head only when it or the figures have.
const ByteBuffer& headOfNow(const Run& run, const FdaInfo& info, std::uint32_t soundBytes, OutputHeadMemo& memo) {
  LocalDateTime now = run.platform.clock.currentLocalDateTime();
  if (!memo.burnInfo || memo.moment != now) {
    memo.burnInfo = fdaBurnInfo(run.userName, formatDateTime(kDateStampPattern, now, run.locale));
    memo.moment = now;
    memo.head.clear();
  }
  if (memo.head.empty() || memo.info != info || memo.soundBytes != soundBytes) {
    memo.head = fdaHeadBytes(*memo.burnInfo, info, soundBytes);
    memo.info = info;
    memo.soundBytes = soundBytes;
  }
  return memo.head;
}

// Turns the control bytes of `text` from `from` on into "?", as displayName does.
void showControlBytes(std::string& text, std::size_t from) {
  for (std::size_t k = from; k < text.size(); ++k) {
    auto byte = static_cast<unsigned char>(text[k]);
    if (byte < 0x20 || byte == 0x7F) text[k] = '?';
  }
}

}  // namespace

const std::string& summaryOf(std::uint32_t leadWord, std::uint32_t channels, const Extended80& rate,
                             const LocaleSettings& locale, SummaryMemo& memo) {
  bool same = !memo.text.empty() && memo.leadWord == leadWord && memo.channels == channels &&
              memo.sampleRate.negative == rate.negative && memo.sampleRate.exponent == rate.exponent &&
              memo.sampleRate.significand == rate.significand;
  if (!same) memo = SummaryMemo{leadWord, channels, rate, summaryText(leadWord, channels, rate, locale)};
  return memo.text;
}

void appendLogRecord(std::string& out, const FileList& list, std::size_t index, Outcome outcome,
                     const EntryFacts& facts, const Run& run, const FileJob& job) {
  const ListedFile& entry = list[index];
  FileRecord record{index + 1, list.size(), {entry.folder, entry.subfolder, entry.name}, {}, outcome, &facts};
  if (job.makesOutputs) {
    OutputPathPieces output = run.outputs.piecesOf(entry);
    record.output = {output.placed, output.below, output.stem, output.extension};
  }
  try {
    appendFileRecord(out, record);
  } catch (const std::bad_alloc&) {
    out.clear();
  }
}

void countEnded(const Run& run, WorkerState& worker, Outcome outcome) {
  if (run.progress != nullptr && outcome != Outcome::outOfMemory && outcome != Outcome::cancelled) {
    EntryResult result = outcome == Outcome::upToDate ? EntryResult::upToDate
                         : succeeded(outcome)         ? EntryResult::succeeded
                                                      : EntryResult::failed;
    run.progress->end(worker.count, result);
  }
  worker.count = EntryCount{};
}

std::string progressPrefix(const FileList& list, std::size_t index, const Run& run) {
  // As formatText makes "[%d/%d] %s ", piece by piece.
  std::string name = run.platform.fileSystem.consoleName(list[index].shownName());
  std::string prefix;
  prefix.reserve(name.size() + 26);
  prefix += '[';
  prefix += integerText(static_cast<std::int32_t>(index + 1));
  prefix += '/';
  prefix += integerText(static_cast<std::int32_t>(list.size()));
  prefix += "] ";
  std::size_t shownAt = prefix.size();
  prefix += name;
  showControlBytes(prefix, shownAt);
  prefix += ' ';
  return prefix;
}

void EntryLine::put(std::string_view text) {
  if (console != nullptr) {
    print(*console, text);
  } else {
    held += text;
  }
}

std::string displayName(std::string_view consoleName) {
  std::string shown(consoleName);
  showControlBytes(shown, 0);
  return shown;
}

Outcome convertFile(const FileList& list, std::size_t index, const Run& run, WorkerState& worker, EntryLine& line) {
  const ListedFile& entry = list[index];
  line.put(progressPrefix(list, index, run));

  std::unique_ptr<InputFile> input = run.platform.fileSystem.openInput(entry.path());
  if (!input) return Outcome::openFailed;
  // A run that may leave the sound unread (-u, -n) reads the header alone
  // first.
  ReadAhead bytes(*input, run.update || run.dryRun ? kHeadReadAhead : kReadAhead, &worker.readAhead);
  SourceHeader header = readSourceHeader(bytes);
  if (header.outcome == HeaderOutcome::readFailed) return Outcome::readFailed;
  if (header.outcome != HeaderOutcome::accepted) return Outcome::unknownFormat;
  const SourceInfo& source = header.info;
  line.put(summaryOf(source.soundHead.leadWord, source.common.channels, source.common.sampleRate, run.locale,
                     worker.summary));
  std::optional<FdaInfo> info = fdaInfoFor(header.info);
  if (!info) return Outcome::unsupportedRate;
  line.facts.figures = StreamFigures{info->channels, info->sampleSize, info->sampleRate, source.soundByteCount};
  if (run.update && outputUpToDate(entry, *input, *info, header.info.soundByteCount, run.outputs)) {
    return Outcome::upToDate;
  }
  if (run.dryRun) return wouldConvert(entry, input->identity(), run, line);

  std::unique_ptr<NewOutput> output = NewOutput::start(entry, input->identity(), run.outputs);
  if (!output) return Outcome::createFailed;
  const ByteBuffer& head = headOfNow(run, *info, source.soundByteCount, worker.head);
  ByteSink* sink = &output->sink();
  std::optional<CountingSink> counted;
  if (run.progress != nullptr) {
    run.progress->plan(worker.count, head.size() + source.soundByteCount);
    sink = &counted.emplace(*sink, *run.progress, worker.count);
  }
  Outcome written = writeFdaFileWithHead(bytes, source, head, *sink, run.soundMemory, run.stop);
  input.reset();  // closed before the output takes its name
  if (written != Outcome::done) return written;
  return output->name(run.stop);
}

}  // namespace quennix
