/*
 * Converts one listed AIFF-C file into an FDA file and builds the start of its console line.
 * convertFile puts the "[i/n] name " prefix into an EntryLine and, once readSourceHeader accepts
 * the header, the summary. writeOutput then gives deliverOutput a fill step that runs writeFdaFile
 * into the sink it provides. Each stage's failure maps to an EntryOutcome, and the caller ends the
 * line. The SummaryMemo passed in carries the last summary from one call to the next.
 */
#include "driver/conversion.h"

#include <memory>
#include <optional>

#include "aifc/source_header.h"
#include "aifc/summary.h"
#include "chunky/fda_writer.h"
#include "output/delivery.h"
#include "text/date_time.h"
#include "text/format_text.h"

namespace quennix {
namespace {

// Used only for a header that was not accepted: a failed read stays a read failure, and every
// other refusal counts as an unknown format.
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
    // outOfMemory leaves the switch and reaches the return below, as any value outside the enum
    // would.
    case WriteOutcome::outOfMemory:
      break;
  }
  return EntryOutcome::outOfMemory;
}

// The summary text, made anew only when the figures it shows differ from
// the last input's (every bit of the rate counts).
const std::string& summaryOf(const SourceInfo& info, const LocaleSettings& locale, SummaryMemo& memo) {
  // The memo is reused only when lead word, channels and all three parts of the rate match. An
  // empty memo text never matches, so the first file, and any summary that came out empty, are
  // made again.
  const Extended80& rate = info.common.sampleRate;
  bool same = !memo.text.empty() && memo.leadWord == info.soundHead.leadWord && memo.channels == info.common.channels &&
              memo.sampleRate.negative == rate.negative && memo.sampleRate.exponent == rate.exponent &&
              memo.sampleRate.significand == rate.significand;
  if (!same) memo = SummaryMemo{info.soundHead.leadWord, info.common.channels, rate, summaryText(info, locale)};
  // The reference points into the memo and stays valid only until the memo is next replaced.
  return memo.text;
}

FileBurnInfo burnInfoOfNow(Run& run) {
  // Called inside fill just before writeFdaFile, so each output carries the time its own writing
  // began.
  std::string dateStamp = formatDateTime(kDateStampPattern, run.platform.clock.currentLocalDateTime(), run.locale);
  return fdaBurnInfo(run.userName, dateStamp);
}

// The input is open and its header accepted: the output, written from it.
EntryOutcome writeOutput(const ListedFile& entry, std::unique_ptr<InputFile> input, const SourceInfo& source,
                         Run& run) {
  std::optional<FdaInfo> info = fdaInfoFor(source);
  // An unsupported rate returns before deliverOutput is reached.
  if (!info) return EntryOutcome::unsupportedRate;
  // Read only when delivery reports fillFailed, which comes from a fill that ran and set it.
  WriteOutcome written = WriteOutcome::done;
  FileIdentity inputIdentity = input->identity();
  auto fill = [&](ByteSink& output) {
    written = writeFdaFile(*input, source, *info, burnInfoOfNow(run), output, *run.soundMemory);
    // The input is released inside fill, right after writing, while deliverOutput still holds
    // control.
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
    case Delivery::cancelled:
      return EntryOutcome::cancelled;
    // Only a failed fill needs the writer's own outcome to tell read, write and memory failures
    // apart.
    case Delivery::fillFailed:
      break;
  }
  return outcomeOf(written);
}

}  // namespace

void EntryLine::put(std::string_view text) {
  // With a console attached the text is shown at once; otherwise it builds up in held.
  if (console != nullptr) {
    print(*console, text);
  } else {
    held += text;
  }
}

std::string displayName(std::string_view consoleName) {
  std::string shown(consoleName);
  for (char& c : shown) {
    auto byte = static_cast<unsigned char>(c);
    // Only ASCII control bytes change, and bytes from 0x80 up pass unchanged: "a\tb" gives "a?b".
    if (byte < 0x20 || byte == 0x7F) c = '?';
  }
  return shown;
}

EntryOutcome convertFile(const FileList& list, std::size_t index, Run& run, SummaryMemo& memo, EntryLine& line) {
  const ListedFile& entry = list[index];
  FileSystem& files = run.platform.fileSystem;
  line.put(formatText("[%d/%d] %s ",
                      {static_cast<std::int32_t>(index + 1), static_cast<std::int32_t>(list.size()),
                       std::string_view(displayName(files.consoleName(entry.shownName())))},
                      run.locale));
  std::unique_ptr<InputFile> input = files.openInput(entry.path());
  // Each early return leaves the line with its prefix, or prefix and summary; the caller adds the
  // ending.
  if (!input) return EntryOutcome::openFailed;
  SourceHeader header = readSourceHeader(*input);
  if (header.outcome != HeaderOutcome::accepted) return outcomeOf(header.outcome);
  line.put(summaryOf(header.info, run.locale, memo));
  return writeOutput(entry, std::move(input), header.info, run);
}

}  // namespace quennix
