#include "run/reading.h"

#include <algorithm>
#include <limits>
#include <memory>

#include "aifc/summary.h"
#include "fda/fda_reader.h"
#include "input/read_ahead.h"

namespace quennix {
namespace {

// -t reads a sound in pieces of this size at most.
constexpr std::size_t kTestPiece = std::size_t{1} << 20;

// Column widths of -l's table; a value that is longer pushes the rest of
// its row.
constexpr std::size_t kChannelsWidth = 3;
constexpr std::size_t kBitsWidth = 4;
constexpr std::size_t kRateWidth = 7;
constexpr std::size_t kSecondsWidth = 8;
constexpr std::size_t kBytesWidth = 10;
constexpr std::size_t kDateWidth = 31;  // "September 30, 2026, 12:59:59 PM"
constexpr std::size_t kLoginWidth = 12;
constexpr std::size_t kFiguresWidth = kChannelsWidth + kBitsWidth + kRateWidth + kSecondsWidth + kBytesWidth +
                                      kDateWidth + kLoginWidth + 7;  // with the blanks between them

void right(std::string& row, std::string_view value, std::size_t width) {
  if (value.size() < width) row.append(width - value.size(), ' ');
  row += value;
}

void left(std::string& row, std::string_view value, std::size_t width) {
  row += value;
  if (value.size() < width) row.append(width - value.size(), ' ');
}

// The figure columns of a row, each in its width.
std::string figureColumns(std::string_view channels, std::string_view bits, std::string_view rate,
                          std::string_view seconds, std::string_view bytes, std::string_view date,
                          std::string_view login) {
  std::string row;
  right(row, channels, kChannelsWidth);
  row += ' ';
  right(row, bits, kBitsWidth);
  row += ' ';
  right(row, rate, kRateWidth);
  row += ' ';
  right(row, seconds, kSecondsWidth);
  row += ' ';
  right(row, bytes, kBytesWidth);
  row += "  ";
  left(row, date, kDateWidth);
  row += ' ';
  left(row, login, kLoginWidth);
  return row;
}

std::string tenthsText(std::optional<std::uint64_t> tenths, char decimalSeparator) {
  if (!tenths) return "-";
  std::string text = std::to_string(*tenths / 10);
  if (decimalSeparator != 0) text += decimalSeparator;
  text += static_cast<char>('0' + *tenths % 10);
  return text;
}

// A control byte of a text from the file shown as "?", as in a name.
std::string shown(const std::string& text) { return displayName(text); }

// Reads the sound bytes of a whole head to their last byte, each piece
// counted for the progress line.
Outcome readSound(ByteSource& bytes, const FdaHead& head, const Run& run, WorkerState& worker) {
  std::uint64_t left = head.soundByteCount;
  // Room for the largest piece this sound takes, kept for the next file.
  auto largest = static_cast<std::size_t>(std::min<std::uint64_t>(left, kTestPiece));
  if (worker.pieces.size() < largest) worker.pieces.resize(largest);
  std::uint64_t at = head.soundOffset;
  if (run.progress != nullptr) run.progress->plan(worker.count, left);
  while (left > 0) {
    if (run.stop.requested()) return Outcome::cancelled;
    std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(left, kTestPiece));
    ReadResult read = bytes.readAt(at, worker.pieces.data(), want);
    if (read.failed) return Outcome::readFailed;
    if (read.count < want) return Outcome::damaged;  // shorter than it said when its head was read
    if (run.progress != nullptr) run.progress->move(worker.count, want);
    at += want;
    left -= want;
  }
  return Outcome::ok;
}

Outcome outcomeOf(FdaVerdict verdict) {
  switch (verdict) {
    case FdaVerdict::notFda:
      return Outcome::unknownFormat;
    case FdaVerdict::damaged:
      return Outcome::damaged;
    case FdaVerdict::readFailed:
      return Outcome::readFailed;
    case FdaVerdict::whole:
      break;
  }
  return Outcome::ok;
}

// What the log tells of a file read back: its stored figures where its
// head is whole, and for a damaged one what is wrong.
void noteReading(FdaReading& reading, EntryFacts& facts) {
  if (reading.verdict == FdaVerdict::damaged) facts.reason = std::move(reading.damage);
  if (reading.verdict != FdaVerdict::whole) return;
  const FdaInfo& info = reading.head.info;
  facts.figures = StreamFigures{info.channels, info.sampleSize, info.sampleRate, reading.head.soundByteCount};
}

}  // namespace

Outcome testFile(const FileList& list, std::size_t index, const Run& run, WorkerState& worker, EntryLine& line) {
  line.put(progressPrefix(list, index, run));
  std::unique_ptr<InputFile> input = run.platform.fileSystem.openInput(list[index].path());
  if (!input) return Outcome::openFailed;
  ReadAhead bytes(*input, kReadAhead, &worker.readAhead);
  FdaReading reading = readFdaHead(bytes);
  noteReading(reading, line.facts);
  if (reading.verdict != FdaVerdict::whole) return outcomeOf(reading.verdict);
  const FdaInfo& info = reading.head.info;
  line.put(summaryOf(info.leadWord, info.channels, extendedFromUnsigned(info.sampleRate), run.locale, worker.summary));
  Outcome read = readSound(bytes, reading.head, run, worker);
  if (read == Outcome::damaged) line.facts.reason = "the file ends before the sound data its head tells of";
  return read;
}

Outcome listFile(const FileList& list, std::size_t index, const Run& run, WorkerState& worker, EntryLine& line) {
  std::string name = displayName(run.platform.fileSystem.consoleName(list[index].shownName()));
  Outcome outcome = Outcome::openFailed;
  FdaReading reading;
  if (std::unique_ptr<InputFile> input = run.platform.fileSystem.openInput(list[index].path())) {
    ReadAhead bytes(*input, kHeadReadAhead, &worker.readAhead);  // its head alone
    reading = readFdaHead(bytes);
    outcome = outcomeOf(reading.verdict);
    noteReading(reading, line.facts);
  }
  std::string row;
  if (outcome != Outcome::ok) {
    left(row, consoleEnding(outcome), kFiguresWidth);
  } else {
    const FdaInfo& info = reading.head.info;
    const FileBurnInfo& burn = reading.head.burnInfo;
    ListFigures figures{true, soundTenths(reading.head.soundByteCount, info.channels, info.sampleSize, info.sampleRate),
                        reading.head.soundByteCount};
    row = figureColumns(std::to_string(info.channels), std::to_string(info.sampleSize), std::to_string(info.sampleRate),
                        tenthsText(figures.tenths, run.locale.decimalSeparator), std::to_string(figures.soundBytes),
                        shown(burn.dateStamp), shown(burn.userName));
    if (run.listed != nullptr) (*run.listed)[index] = figures;
  }
  row += ' ';
  row += name;
  line.put(row);
  return outcome;
}

std::optional<std::uint64_t> soundTenths(std::uint32_t soundBytes, std::uint32_t channels, std::uint32_t sampleSize,
                                         std::uint32_t sampleRate) {
  std::uint64_t bytesPerSample = (std::uint64_t{sampleSize} + 7) / 8;
  if (soundBytes == 0 || channels == 0 || bytesPerSample == 0 || sampleRate == 0) return std::nullopt;
  // channels x bytes per sample x rate, where it fits in 64 bits; past
  // that the sound lasts less than a twentieth of a second.
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  std::uint64_t perSecond = channels * bytesPerSample;  // below 2^62
  if (perSecond > kMax / sampleRate) return 0;
  perSecond *= sampleRate;
  std::uint64_t tenthBytes = std::uint64_t{soundBytes} * 10;  // below 2^36
  std::uint64_t tenths = tenthBytes / perSecond;
  std::uint64_t rest = tenthBytes % perSecond;
  return rest >= perSecond - rest ? tenths + 1 : tenths;
}

std::string listHeader() { return figureColumns("ch", "bits", "Hz", "seconds", "bytes", "date", "login") + " name"; }

std::string listTotal(const std::vector<ListFigures>& figures, char decimalSeparator) {
  std::uint64_t tenths = 0;
  std::uint64_t bytes = 0;
  std::size_t whole = 0;
  for (const ListFigures& file : figures) {
    if (!file.whole) continue;
    ++whole;
    tenths += file.tenths.value_or(0);
    bytes += file.soundBytes;
  }
  std::string row;
  left(row, std::to_string(whole) + (whole == 1 ? " file" : " files"), kChannelsWidth + kBitsWidth + kRateWidth + 2);
  row += ' ';
  right(row, tenthsText(tenths, decimalSeparator), kSecondsWidth);
  row += ' ';
  right(row, std::to_string(bytes), kBytesWidth);
  return row;
}

}  // namespace quennix
