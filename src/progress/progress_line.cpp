#include "progress/progress_line.h"

#include <algorithm>
#include <chrono>
#include <new>
#include <system_error>
#include <utility>

namespace quennix {
namespace {

constexpr auto kRedrawEvery = std::chrono::milliseconds(100);
constexpr std::uint64_t kSampleEveryMilliseconds = 100;
constexpr std::size_t kAssumedColumns = 80;  // where the terminal does not tell its width
// Console text held back beside the line, at the most; a longer piece of a
// line goes out, and the line waits until that line ends.
constexpr std::size_t kMostHeld = 4096;
constexpr std::string_view kEraseToLineEnd = "\x1b[K";
constexpr std::string_view kErase = "\r\x1b[K";
constexpr std::string_view kBlanks = "                                                                ";

}  // namespace

bool showsProgress(std::optional<bool> asked, const TerminalFacts& facts) {
  if (!facts.errorIsTerminal) return false;
  if (asked) return *asked;
  return !facts.outputIsThatTerminal;
}

ProgressLine::ProgressLine(ErrorTerminal& terminal, const TerminalFacts& facts, Clock& clock, ConsoleStream& console,
                           ProgressSetup setup)
    : terminal_(terminal),
      clock_(clock),
      console_(console),
      setup_(std::move(setup)),
      besideConsole_(facts.outputIsThatTerminal),
      erasesToLineEnd_(facts.erasesToLineEnd) {}

ProgressLine::~ProgressLine() { stop(); }

void ProgressLine::begin() {
  std::lock_guard held(lock_);
  if (begun_ || stopping_) return;
  begun_ = true;
  try {
    // The drawing thread takes no ending from outside: the thread that
    // writes the console does, between its writes.
    EndingsHeld endings(terminal_);
    drawLocked();
    drawer_ = std::thread([this] { redrawUntilStopped(); });
  } catch (const std::system_error&) {
    // No thread to be had: the line is drawn only around console text.
  } catch (const std::bad_alloc&) {
  }
}

void ProgressLine::plan(EntryCount& entry, std::uint64_t bytes) {
  if (entry.sized) {
    planned_.fetch_sub(entry.planned, std::memory_order_relaxed);
  } else {
    entry.sized = true;
    sized_.fetch_add(1, std::memory_order_relaxed);
  }
  entry.planned = bytes;
  planned_.fetch_add(bytes, std::memory_order_relaxed);
}

void ProgressLine::end(EntryCount& entry, EntryResult result) {
  // From now on the entry counts with what it moved.
  if (!entry.sized) sized_.fetch_add(1, std::memory_order_relaxed);
  if (entry.moved >= entry.planned) {
    planned_.fetch_add(entry.moved - entry.planned, std::memory_order_relaxed);
  } else {
    planned_.fetch_sub(entry.planned - entry.moved, std::memory_order_relaxed);
  }
  std::atomic<std::uint64_t>& count = result == EntryResult::succeeded  ? succeeded_
                                      : result == EntryResult::upToDate ? upToDate_
                                                                        : failed_;
  count.fetch_add(1, std::memory_order_relaxed);
  ended_.fetch_add(1, std::memory_order_relaxed);
  entry = EntryCount{};
}

void ProgressLine::stop() {
  {
    std::lock_guard held(lock_);
    stopping_ = true;
  }
  wake_.notify_all();
  if (drawer_.joinable()) drawer_.join();
  std::lock_guard held(lock_);
  EndingsHeld endings(terminal_);
  if (!stopped_) endLocked({});
}

void ProgressLine::finish() {
  {
    std::lock_guard held(lock_);
    if (stopped_) return;
    stopping_ = true;
  }
  wake_.notify_all();
  if (drawer_.joinable()) drawer_.join();
  std::lock_guard held(lock_);
  if (stopped_) return;
  EndingsHeld endings(terminal_);
  std::uint64_t now = clock_.steadyMilliseconds();
  std::uint64_t took = now > setup_.startedAt ? now - setup_.startedAt : 0;
  std::string summary;
  try {
    summary = summaryLine(setup_.total, took, succeeded_.load(), setup_.successWord, upToDate_.load(), failed_.load(),
                          setup_.decimalSeparator) +
              "\r\n";
  } catch (const std::bad_alloc&) {
    // The line is erased all the same.
  }
  endLocked(summary);
}

ProgressCounts ProgressLine::counts() const {
  return ProgressCounts{ended_.load(), succeeded_.load(), upToDate_.load(), failed_.load(),
                        moved_.load(), planned_.load(),   sized_.load()};
}

bool ProgressLine::writeConsole(const char* bytes, std::size_t count) {
  std::lock_guard held(lock_);
  if (!begun_ || stopped_ || !besideConsole_) return console_.write(bytes, count);
  // The text that goes out and the bytes an ending writes change as one.
  EndingsHeld endings(terminal_);
  try {
    return writeBesideLocked(std::string_view(bytes, count));
  } catch (const std::bad_alloc&) {
    // Nothing has gone out yet. Without memory for the line the text goes
    // out as it comes, after what was held back, and the line waits until
    // a line ends.
    eraseLocked();
    bool written = held_.empty() || console_.write(held_.data(), held_.size());
    held_.clear();
    written = console_.write(bytes, count) && written;
    consoleOnLine_ = true;
    setEndingLocked({});
    return written;
  }
}

// Whatever takes memory is had before the first byte goes out, so that a
// failure leaves nothing written; the bytes an ending writes are set before
// the line is drawn again.
bool ProgressLine::writeBesideLocked(std::string_view text) {
  std::size_t lineEnd = text.rfind('\n');
  if (lineEnd == std::string_view::npos) {
    if (consoleOnLine_) return console_.write(text.data(), text.size());
    std::string held = held_ + std::string(text);
    if (held.size() <= kMostHeld) {
      std::string ending = endingFor(held, false);
      held_ = std::move(held);
      setEndingLocked(std::move(ending));
      return true;
    }
    eraseLocked();
    bool written = console_.write(held.data(), held.size());
    held_.clear();
    consoleOnLine_ = true;
    setEndingLocked({});
    return written;
  }
  std::string lines = held_ + std::string(text.substr(0, lineEnd + 1));
  std::string tail(text.substr(lineEnd + 1));
  bool tailGoesOut = tail.size() > kMostHeld;
  std::string ending = endingFor(tail, tailGoesOut);
  eraseLocked();
  bool written = console_.write(lines.data(), lines.size());
  if (tailGoesOut) written = console_.write(tail.data(), tail.size()) && written;
  held_ = tailGoesOut ? std::string() : std::move(tail);
  consoleOnLine_ = tailGoesOut;
  setEndingLocked(std::move(ending));
  if (!consoleOnLine_) {
    try {
      drawLocked();
    } catch (const std::bad_alloc&) {
      // The text is out; the line waits until memory can be had.
    }
  }
  return written;
}

void ProgressLine::redrawUntilStopped() {
  std::unique_lock held(lock_);
  while (!wake_.wait_for(held, kRedrawEvery, [this] { return stopping_; })) {
    try {
      EndingsHeld endings(terminal_);
      drawLocked();
    } catch (const std::bad_alloc&) {
      // The line stays as it was until memory can be had.
    }
  }
}

void ProgressLine::drawLocked() {
  std::uint64_t now = clock_.steadyMilliseconds();
  ProgressFigures figures;
  figures.ended = ended_.load(std::memory_order_relaxed);
  figures.total = setup_.total;
  figures.failed = failed_.load(std::memory_order_relaxed);
  if (setup_.countsBytes) {
    std::uint64_t moved = moved_.load(std::memory_order_relaxed);
    if (!sampledAt_ || now - *sampledAt_ >= kSampleEveryMilliseconds) {
      bytesPerSecond_ = takeSample(rate_, RateSample{now, moved});
      sampledAt_ = now;
    }
    figures.bytes = moved;
    figures.bytesPerSecond = bytesPerSecond_;
    figures.secondsLeft = secondsLeft(bytesLeft(planned_.load(std::memory_order_relaxed), moved,
                                                sized_.load(std::memory_order_relaxed), setup_.total),
                                      bytesPerSecond_);
  }
  std::size_t index = showing_.load(std::memory_order_relaxed);
  if (index != namedIndex_) {
    name_ = index < setup_.total ? setup_.nameOf(index) : std::string();
    namedIndex_ = index;
  }
  if (consoleOnLine_) return;
  std::size_t columns = terminal_.columns();
  std::size_t room = (columns != 0 ? columns : kAssumedColumns);
  room = room > 1 ? room - 1 : 1;
  std::string text = progressText(figures, name_, room, setup_.decimalSeparator);
  if (drawn_ && text == drawnText_ && room == drawnRoom_) return;
  writeTerminal(drawBytes(text, room));
  drawn_ = true;
  drawnText_ = std::move(text);
  drawnRoom_ = room;
  armEndingLocked();
}

// Without taking memory, so that it erases where nothing else can be done.
void ProgressLine::eraseLocked() {
  if (!drawn_) return;
  drawn_ = false;
  if (erasesToLineEnd_) {
    terminal_.write(kErase.data(), kErase.size());
    return;
  }
  terminal_.write("\r", 1);
  for (std::size_t left = drawnRoom_; left > 0;) {
    std::size_t piece = std::min(left, kBlanks.size());
    terminal_.write(kBlanks.data(), piece);
    left -= piece;
  }
  terminal_.write("\r", 1);
}

// While the line may be drawn, an ending erases it first, then writes what
// is held back; while a console line stands unfinished on the terminal
// (`onLine`), nothing is drawn and nothing held, and it writes nothing.
std::string ProgressLine::endingFor(const std::string& held, bool onLine) const {
  return onLine ? std::string() : eraseBytes() + held;
}

void ProgressLine::armEndingLocked() { setEndingLocked(endingFor(held_, consoleOnLine_)); }

// Takes no memory.
void ProgressLine::setEndingLocked(std::string ending) {
  if (ending == armed_) return;
  terminal_.writeWhenEnding(ending);
  armed_ = std::move(ending);
}

void ProgressLine::endLocked(std::string_view after) {
  stopped_ = true;
  eraseLocked();
  if (!held_.empty()) console_.write(held_.data(), held_.size());
  held_.clear();
  if (!after.empty()) terminal_.write(after.data(), after.size());
  setEndingLocked({});
}

std::string ProgressLine::eraseBytes() const {
  if (erasesToLineEnd_) return std::string(kErase);
  std::string blanks = "\r";
  return blanks.append(drawnRoom_, ' ').append("\r");
}

std::string ProgressLine::drawBytes(const std::string& text, std::size_t room) const {
  if (erasesToLineEnd_) return "\r" + text + std::string(kEraseToLineEnd);
  return "\r" + text + std::string(room > text.size() ? room - text.size() : 0, ' ');
}

}  // namespace quennix
