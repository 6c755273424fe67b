#include "run/conversion.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <optional>

#include "aifc/source_header.h"
#include "aifc/summary.h"
#include "fda/fda_writer.h"
#include "input/read_ahead.h"
#include "output/delivery.h"
#include "text/date_time.h"
#include "text/format_text.h"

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

// The summary text, made anew only when the figures it shows differ from
// the last input's (every bit of the rate counts).
const std::string& summaryOf(const SourceInfo& info, const LocaleSettings& locale, SummaryMemo& memo) {
  const Extended80& rate = info.common.sampleRate;
  bool same = !memo.text.empty() && memo.leadWord == info.soundHead.leadWord && memo.channels == info.common.channels &&
              memo.sampleRate.negative == rate.negative && memo.sampleRate.exponent == rate.exponent &&
              memo.sampleRate.significand == rate.significand;
  if (!same) memo = SummaryMemo{info.soundHead.leadWord, info.common.channels, rate, summaryText(info, locale)};
  return memo.text;
}

// Whether the run's stop cut a copy short.
struct Stopping {
  const std::atomic<bool>& stop;
  bool cutShort = false;
  bool now() {
    cutShort = cutShort || stop.load();
    return cutShort;
  }
};

// An input read piece by piece while the run is not to stop; a read once it
// is comes back failed.
class StoppableSource : public ByteSource {
 public:
  StoppableSource(ByteSource& inner, Stopping& stop) : inner_(inner), stop_(stop) {}
  std::uint64_t size() const override { return inner_.size(); }
  ReadResult readAt(std::uint64_t offset, std::uint8_t* into, std::size_t count) override {
    ReadResult read;
    while (read.count < count) {
      if (stop_.now()) return ReadResult{read.count, true};
      std::size_t want = std::min(count - read.count, kStopPiece);
      ReadResult piece = inner_.readAt(offset + read.count, into + read.count, want);
      read.count += piece.count;
      if (piece.failed || piece.count < want) return ReadResult{read.count, piece.failed};
    }
    return read;
  }

 private:
  ByteSource& inner_;
  Stopping& stop_;
};

// An output written piece by piece while the run is not to stop; the head
// goes with the first piece, in one call.
class StoppableSink : public ByteSink {
 public:
  StoppableSink(ByteSink& inner, Stopping& stop) : inner_(inner), stop_(stop) {}
  bool write(const std::uint8_t* bytes, std::size_t count) override { return writeBoth(nullptr, 0, bytes, count); }
  bool writeBoth(const std::uint8_t* head, std::size_t headCount, const std::uint8_t* body,
                 std::size_t bodyCount) override {
    std::size_t first = std::min(bodyCount, kStopPiece);
    if (stop_.now() || !inner_.writeBoth(head, headCount, body, first)) return false;
    for (std::size_t done = first; done < bodyCount; done += kStopPiece) {
      if (stop_.now() || !inner_.write(body + done, std::min(bodyCount - done, kStopPiece))) return false;
    }
    return true;
  }

 private:
  ByteSink& inner_;
  Stopping& stop_;
};

FileBurnInfo burnInfoOfNow(Run& run) {
  std::string dateStamp = formatDateTime(kDateStampPattern, run.platform.clock.currentLocalDateTime(), run.locale);
  return fdaBurnInfo(run.userName, dateStamp);
}

// The input is open, read through `bytes`, and its header accepted: the
// output, written from it. The input is closed once the output is filled,
// and `bytes`, which reads it, is not used after that.
EntryOutcome writeOutput(const ListedFile& entry, std::unique_ptr<InputFile> input, ByteSource& bytes,
                         const SourceInfo& source, Run& run) {
  std::optional<FdaInfo> info = fdaInfoFor(source);
  if (!info) return EntryOutcome::unsupportedRate;
  WriteOutcome written = WriteOutcome::done;
  FileIdentity inputIdentity = input->identity();
  bool cutShort = false;
  auto fill = [&](ByteSink& output) {
    if (run.outputs.stop == nullptr) {
      written = writeFdaFile(bytes, source, *info, burnInfoOfNow(run), output, *run.soundMemory);
    } else {
      Stopping stopping{*run.outputs.stop};
      StoppableSource from(bytes, stopping);
      StoppableSink to(output, stopping);
      written = writeFdaFile(from, source, *info, burnInfoOfNow(run), to, *run.soundMemory);
      cutShort = stopping.cutShort;
    }
    input.reset();
    return written == WriteOutcome::done;
  };
  Delivery delivered = deliverOutput(entry, inputIdentity, fill, run.outputs);
  if (delivered == Delivery::fillFailed && cutShort) return EntryOutcome::cancelled;
  switch (delivered) {
    case Delivery::done:
      return EntryOutcome::done;
    case Delivery::createFailed:
      return EntryOutcome::createFailed;
    case Delivery::writeFailed:
      return EntryOutcome::writeFailed;
    case Delivery::cancelled:
      return EntryOutcome::cancelled;
    case Delivery::fillFailed:
      break;
  }
  return outcomeOf(written);
}

}  // namespace

void EntryLine::put(std::string_view text) {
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
  if (!input) return EntryOutcome::openFailed;
  ReadAhead bytes(*input, kReadAhead);
  SourceHeader header = readSourceHeader(bytes);
  if (header.outcome != HeaderOutcome::accepted) return outcomeOf(header.outcome);
  line.put(summaryOf(header.info, run.locale, memo));
  return writeOutput(entry, std::move(input), bytes, header.info, run);
}

}  // namespace quennix
